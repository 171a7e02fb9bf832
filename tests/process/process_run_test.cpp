// The run of PROCESS and DELETE on the in-process platform: what reaches the output, what is
// marked, what is refused or asked about, and what is deleted.
#include "process/process_run.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cerrno>
#include <functional>

#include "frame/context.h"
#include "frame/dispatch.h"
#include "frame/messages.h"
#include "frame/task_files.h"
#include "process/selection.h"
#include "process_support.h"
#include "reformat_assembler.h"

namespace bramble::fixture {
namespace {

constexpr float kToday = 261223;  // the test platform's clock
constexpr Key kEnter = Key::character(13);
constexpr Key kEsc = Key::character(27);

DataFileSpec keyed(int records = 12, std::vector<int> deleted = {3, 8}) {
  DataFileSpec spec;
  spec.formatCodes = true;
  spec.records = numberedRecords(records, deleted);
  spec.fileStatus = "KV  ";
  return spec;
}

// A keyed file with `status` and the verification and balancing rules of its status block.
DataFileSpec withRules(const std::string& status, char verifyRule, char balanceRule) {
  DataFileSpec spec = keyed();
  spec.fileStatus = status;
  if (status[3] == 'P') spec.processedDate = 261201;
  spec.verifyRule = verifyRule;
  spec.balanceRule = balanceRule;
  return spec;
}

TEST(ProcessRun, CopiesTheActiveRecordsAndMarksTheFile) {
  for (bool crLf : {false, true}) {
    TestPlatform t;
    DataFileSpec spec = keyed();
    spec.crLf = crLf;
    const std::string before = buildDataFile(spec);
    t.writeFile("PAY.DE", before);
    EXPECT_EQ(t.run("PROCESS OUT PAY"), 0) << t.screenText();
    // the data of each active record, its format code left behind, then one byte 26
    const std::string out = t.readFile("OUT");
    EXPECT_EQ(out, outputOf(spec, 80, crLf) + "\x1a") << crLf;
    EXPECT_EQ(out.size(), 10u * (crLf ? 82 : 80) + 1);
    // only the status and the processed date of the source change
    EXPECT_EQ(t.readFile("PAY.DE"), markedAs(before, "KV P", kToday));
    EXPECT_EQ(t.row(1), "Select files for Processing");
    EXPECT_EQ(t.row(20), "PAY");
    EXPECT_EQ(t.row(22), "Processed Files:  1          Records:  10          Rec Len:  80");
  }
}

TEST(ProcessRun, OutputOfSeveralPiecesIsTheSameAsAtOnce) {
  TestPlatform t;
  DataFileSpec big = keyed(700, {1, 350, 700});  // 55,920 bytes of output: four pieces
  DataFileSpec small = keyed(3, {});
  t.writeFile("PAYA.DE", buildDataFile(big));
  t.writeFile("PAYB.DE", buildDataFile(small));
  EXPECT_EQ(t.run("PROCESS OUT PAY*"), 0);
  EXPECT_EQ(t.readFile("OUT"), outputOf(big, 80, false) + outputOf(small, 80, false) + "\x1a");
  EXPECT_EQ(t.row(20), "PAYA  PAYB");
  EXPECT_EQ(t.row(22), "Processed Files:  2          Records:  700         Rec Len:  80");
}

// Slots of record and line end whose run ends exactly at the staging buffer's end (16,384), one
// byte before it, and one or two bytes after it, where a full check that forgot the line end
// would let the last slot run over.
TEST(ProcessRun, RecordSlotsAtTheEndOfTheStagingBuffer) {
  struct Case {
    int recLength;
    bool crLf;
    int records;
  } cases[] = {
      {62, true, 600},    // 256 slots of 64: exactly at the end
      {125, true, 300},   // 129 slots of 127: one byte before it
      {111, true, 400},   // 145 slots of 113: one byte after it
      {4, true, 6000},    // 2,731 slots of 6: two bytes after it
      {64, false, 600},   // the same without CR LF
      {127, false, 300},
      {113, false, 400},
  };
  for (const Case& c : cases) {
    for (bool formatCodes : {false, true}) {
      TestPlatform t;
      DataFileSpec spec = keyed(c.records, {5});
      spec.recLength = c.recLength;
      spec.crLf = c.crLf;
      spec.formatCodes = formatCodes;
      for (Record& record : spec.records) record.data = record.data.substr(0, static_cast<std::size_t>(c.recLength));
      t.writeFile("X.DE", buildDataFile(spec));
      EXPECT_EQ(t.run("PROCESS OUT X"), 0) << c.recLength;
      EXPECT_EQ(t.readFile("OUT"), outputOf(spec, c.recLength, c.crLf) + "\x1a")
          << c.recLength << (c.crLf ? " with CR LF" : "") << (formatCodes ? " with format codes" : "");
    }
  }
}

TEST(ProcessRun, AWriteThatFailsPartWayLosesNoRecordAndTheNextFileFollowsThem) {
  TestPlatform t;
  MessageRow messages(t);
  // Each of the first two gives more output than one piece of the output file.
  const DataFileSpec a = keyed(4000, {7});
  DataFileSpec b = keyed(4000, {});
  for (Record& record : b.records) record.data.replace(0, 6, "SECOND");
  const DataFileSpec c = keyed(3, {});
  t.writeFile("PAYA.DE", buildDataFile(a));
  t.writeFile("PAYB.DE", buildDataFile(b));
  t.writeFile("PAYC.DE", buildDataFile(c));
  t.files->failAfterBytes(400000, ENOSPC);  // once, within the second file's records
  EXPECT_EQ(t.run("PROCESS OUT PAY*"), 1);
  EXPECT_EQ(messages.texts, std::vector<std::string>{messageText(kDiskFull, "PAYB", {}, MessageMode::kProcess)});
  EXPECT_EQ(t.readFile("PAYB.DE"), buildDataFile(b));  // not marked
  EXPECT_EQ(t.readFile("PAYC.DE"), markedAs(buildDataFile(c), "KV P", kToday));
  // The first file's records, those of the second that were read before the failure, whole,
  // then the third's.
  const std::string out = t.readFile("OUT");
  const std::string first = outputOf(a, 80, false);
  const std::string third = outputOf(c, 80, false) + "\x1a";
  ASSERT_GT(out.size(), first.size() + third.size());
  EXPECT_EQ(out.substr(0, first.size()), first);
  EXPECT_EQ(out.substr(out.size() - third.size()), third);
  const std::string second = out.substr(first.size(), out.size() - first.size() - third.size());
  EXPECT_GT(second.size(), 400000 - first.size());
  EXPECT_EQ(second.size() % 80, 0u);
  EXPECT_EQ(second, outputOf(b, 80, false).substr(0, second.size()));
}

TEST(ProcessRun, TheFirstFileFixesTheOutputFormLaterOnesAreFittedToIt) {
  TestPlatform t;
  DataFileSpec first = keyed(4, {});
  first.crLf = true;
  first.recLength = 50;
  DataFileSpec shorter = keyed(3, {});
  shorter.recLength = 20;  // padded with blanks, never with its format code
  DataFileSpec longer = keyed(2, {});
  longer.recLength = 120;
  longer.crLf = true;
  for (auto& record : longer.records) record.data = std::string(120, 'L');
  t.writeFile("F1.DE", buildDataFile(first));
  t.writeFile("F2.DE", buildDataFile(shorter));
  t.writeFile("F3.DE", buildDataFile(longer));
  EXPECT_EQ(t.run("PROCESS OUT F?"), 0);
  EXPECT_EQ(t.readFile("OUT"),
            outputOf(first, 50, true) + outputOf(shorter, 50, true) + outputOf(longer, 50, true) + "\x1a");
}

TEST(ProcessRun, TheEndByteOnlyFollowsRecords) {
  // nothing prepared: no output file at all
  TestPlatform none;
  none.writeFile("PAY.DE", buildDataFile(keyed()));
  EXPECT_EQ(none.run("PROCESS OUT PAY XXXX"), 1);
  EXPECT_FALSE(none.fileExists("OUT"));
  EXPECT_EQ(none.run("PROCESS OUT NONE"), 1);
  EXPECT_FALSE(none.fileExists("OUT"));

  // prepared but nothing written: an empty file; the file is counted and marked all the same
  TestPlatform empty;
  DataFileSpec deleted = keyed(3, {1, 2, 3});
  const std::string before = buildDataFile(deleted);
  empty.writeFile("GONE.DE", before);
  EXPECT_EQ(empty.run("PROCESS OUT GONE"), 0);
  EXPECT_TRUE(empty.fileExists("OUT"));
  EXPECT_EQ(empty.readFile("OUT"), "");
  EXPECT_EQ(empty.readFile("GONE.DE"), markedAs(before, "KV P", kToday));
  EXPECT_EQ(empty.row(22), "Processed Files:  1          Records:  0           Rec Len:  80");
}

TEST(ProcessRun, AStatusBlockWhoseCountsDoNotFitIsRefusedBeforeAnyCopy) {
  TestPlatform t;
  MessageRow messages(t);
  std::string bytes = buildDataFile(keyed(3, {}));
  // the block claims 40 records where the file has room for 3
  writeInt16(reinterpret_cast<std::uint8_t*>(bytes.data()) + bytes.size() - kStatusBlockSize +
                 status_field::kNextRecord,
             41);
  t.writeFile("PAY.DE", bytes);
  EXPECT_EQ(t.run("PROCESS OUT PAY"), 1);
  EXPECT_EQ(messages.texts, std::vector<std::string>{"PAY.DE is empty or not a valid Data Entry file!"});
  EXPECT_FALSE(t.fileExists("OUT"));
  EXPECT_EQ(t.readFile("PAY.DE"), bytes);
}

TEST(ProcessRun, AFileWithoutStatusBlockPassesEverySelectionAndStaysUnmarked) {
  TestPlatform t;
  DataFileSpec older = keyed(5, {2});
  older.statusBlock = false;
  older.crLf = true;
  const std::string before = buildDataFile(older);
  t.writeFile("OLD.DE", before);
  EXPECT_EQ(t.run("PROCESS OUT OLD XXXP 1"), 0) << t.screenText();  // "Unknown " format: copied
  EXPECT_EQ(t.readFile("OUT"), outputOf(older, 80, true) + "\x1a");
  EXPECT_EQ(t.readFile("OLD.DE"), before);
}

TEST(ProcessRun, RefusalsByStatusAndRequirements) {
  struct Case {
    std::string status;
    char verifyRule;
    char balanceRule;
    std::string selection;
    std::string message;  // "" when the file is processed
  } cases[] = {
      {"K   ", 'R', ' ', "", "PAY Verification is Required for this file!   File not processed."},
      {"KV  ", 'R', 'R', "", "PAY Balancing is Required for this file!   File not processed."},
      {"KVB ", 'R', 'R', "", ""},
      {"KVBP", ' ', ' ', "XXXX", "PAY has a status of (KVBP).  File not processed."},
      {"KVBP", ' ', ' ', "   X", "PAY has a status of (KVBP).  File not processed."},
      {"KVB ", ' ', ' ', "   P", "PAY has a status of (KVB ).  File not processed."},
      {"KVBP", ' ', ' ', "K  P", ""},  // processed before: told, and processed again
      {"K B ", ' ', ' ', "KX", ""},
  };
  for (const Case& c : cases) {
    TestPlatform t;
    MessageRow messages(t);
    const DataFileSpec spec = withRules(c.status, c.verifyRule, c.balanceRule);
    const std::string before = buildDataFile(spec);
    t.writeFile("PAY.DE", before);
    const int status = t.run("PROCESS OUT PAY \"" + c.selection + "\"");
    if (c.message.empty()) {
      EXPECT_EQ(status, 0) << c.status << c.selection;
      const std::vector<std::string> told =
          c.status[3] == 'P' ? std::vector<std::string>{"PAY was processed on 261201.   Processed again."}
                             : std::vector<std::string>{};
      EXPECT_EQ(messages.texts, told) << c.status << c.selection;
      EXPECT_EQ(t.readFile("PAY.DE"), markedAs(before, c.status.substr(0, 3) + "P", kToday));
      continue;
    }
    EXPECT_EQ(status, 1) << c.message;
    EXPECT_EQ(messages.texts, std::vector<std::string>{c.message});
    EXPECT_EQ(t.readFile("PAY.DE"), before) << c.message;
    EXPECT_FALSE(t.fileExists("OUT")) << c.message;
    EXPECT_EQ(t.row(20), "") << "a refused file is not listed";
  }
}

TEST(ProcessRun, SelectionsOnTheCommandLineAreCheckedBeforeAnyFile) {
  const std::string badStatus = "Invalid Status entry!   Key (KVBP), X's, or blanks in the appropriate columns.";
  const std::string badDate = "Invalid Thru Date entry!   Key date in YYMMDD format or leave blank.";
  struct Case {
    std::string tail;
    std::string message;
  } cases[] = {
      {"PROCESS OUT PAY KZ", badStatus},
      {"PROCESS OUT PAY KVQ", badStatus},
      {"DELETE PAY KVBPX", badStatus},
      {"DELETE PAY \"\" 12/31/26", badDate},
      {"DELETE PAY KVBP 26123A", badDate},
  };
  for (const Case& c : cases) {
    TestPlatform t;
    const std::string before = buildDataFile(withRules("KVBP", ' ', ' '));
    t.writeFile("PAY.DE", before);
    EXPECT_EQ(t.run(c.tail), 1) << c.tail;
    EXPECT_EQ(t.row(4), c.message) << c.tail;
    EXPECT_EQ(filesIn(t), (std::map<std::string, std::string>{{"PAY.DE", before}})) << c.tail;
  }
}

TEST(ProcessRun, WantedVerificationAndBalancingAreAskedAbout) {
  struct Case {
    std::string status;
    char verifyRule;
    char balanceRule;
    std::vector<Key> answers;
    std::vector<std::string> prompts;
    bool processed;
  } cases[] = {
      {"K   ", 'W', ' ', {kEnter}, {"  PAY not Verified!   ESC to Skip file, Enter to Process it."}, true},
      {"K   ", 'W', ' ', {kEsc}, {"  PAY not Verified!   ESC to Skip file, Enter to Process it."}, false},
      {"K   ", 'W', 'W', {Key::character('x'), kEnter, kEnter},
       {"  PAY not Verified!   ESC to Skip file, Enter to Process it.",
        "  PAY not Balanced!   ESC to Skip file, Enter to Process it."}, true},
      {"KV  ", 'W', 'W', {kEsc}, {"  PAY not Balanced!   ESC to Skip file, Enter to Process it."}, false},
      {"KVB ", 'W', 'W', {}, {}, true},
      {"K   ", 'W', ' ', {}, {"  PAY not Verified!   ESC to Skip file, Enter to Process it."}, false},  // no keys: skipped
  };
  for (const Case& c : cases) {
    TestPlatform t;
    MessageRow messages(t);
    const DataFileSpec spec = withRules(c.status, c.verifyRule, c.balanceRule);
    const std::string before = buildDataFile(spec);
    t.writeFile("PAY.DE", before);
    for (Key key : c.answers) t.keyboard.push(key);
    EXPECT_EQ(t.run("PROCESS OUT PAY"), c.processed ? 0 : 1) << c.status;
    // a skipped file is named in the log of the run, in place of the prompt
    std::vector<std::string> shown = c.prompts;
    const std::string skipped = c.processed ? "" : shown.back().substr(2, shown.back().find("   ESC") - 2) + "   File not processed.";
    if (!c.processed) shown.push_back(skipped);
    EXPECT_EQ(messages.texts, shown) << c.status;
    EXPECT_EQ(t.row(25), skipped) << "the prompt is erased";
    if (c.processed) {
      EXPECT_EQ(t.readFile("OUT"), outputOf(spec, 80, false) + "\x1a");
      EXPECT_EQ(t.readFile("PAY.DE"), markedAs(before, c.status.substr(0, 3) + "P", kToday));
    } else {
      EXPECT_FALSE(t.fileExists("OUT"));
      EXPECT_EQ(t.readFile("PAY.DE"), before);
    }
  }
}

TEST(ProcessRun, AFileSelectedTwiceIsAskedAboutTheSecondTime) {
  for (Key answer : {kEsc, kEnter}) {
    TestPlatform t;
    MessageRow messages(t);
    DataFileSpec spec = keyed();
    t.writeFile("PAY.DE", buildDataFile(spec));
    t.keyboard.type("PAY\r");
    t.keyboard.type("PAY\r");
    t.keyboard.push(answer);
    EXPECT_EQ(t.run("PROCESS OUT"), answer == kEsc ? 1 : 0);
    std::vector<std::string> shown{"  PAY already Processed!   ESC to Skip file, Enter to Process it."};
    if (answer == kEsc) shown.push_back("PAY already Processed!   File not processed.");
    EXPECT_EQ(messages.texts, shown);
    const std::string once = outputOf(spec, 80, false);
    EXPECT_EQ(t.readFile("OUT"), (answer == kEsc ? once : once + once) + "\x1a");
    EXPECT_EQ(t.row(18).substr(0, 20), answer == kEsc ? "Processed Files:  1 " : "Processed Files:  2 ");
  }
}

TEST(ProcessRun, TheRecordsAreOnTheDiskBeforeTheMarkAndTheMarkIsMadeDurable) {
  TestPlatform t;
  t.writeFile("PAY.DE", buildDataFile(keyed()));
  t.files->keepOperationLog();
  EXPECT_EQ(t.run("PROCESS OUT PAY"), 0);
  const std::vector<std::string>& log = t.files->operationLog();
  auto first = [&](const std::string& op) { return std::find(log.begin(), log.end(), op) - log.begin(); };
  const long outputSynced = first("sync OUT"), marked = first("write PAY.DE"), markSynced = first("sync PAY.DE");
  ASSERT_LT(marked, static_cast<long>(log.size())) << testing::PrintToString(log);
  EXPECT_LT(outputSynced, marked) << "the records written, then synced, then the file marked";
  EXPECT_LT(marked, markSynced) << testing::PrintToString(log);
}

// An older file of 80-byte records too large for one read piece: a copy of it can stop part
// way, once its first piece is staged, when the read of its second piece fails.
DataFileSpec twoPieces() {
  DataFileSpec spec;
  spec.statusBlock = false;
  spec.records.assign(4000, Record{std::string(80, 'A'), ""});
  return spec;
}
constexpr std::size_t kFirstPieceRecords = 256 * 1024 / 80;

// The reads of `name` that its check does, before a task reads a record of it.
int readsOfTheCheck(const std::string& name, const std::string& bytes) {
  TestPlatform t;
  t.writeFile(name, bytes);
  Context ctx(t.services());
  t.files->keepOperationLog();
  File held;
  EXPECT_TRUE(checkDataFile(ctx, name, FileUse::kRead, held));
  const std::vector<std::string>& log = t.files->operationLog();
  return static_cast<int>(std::count(log.begin(), log.end(), "read " + name));
}

// The number of file operations `action` does up to the read of the second piece of `name`
// after its last opening, by the check that the copy reads through, counted on a platform whose
// log is kept for it; 0 when there is no such read.
long untilSecondPieceOf(TestPlatform& dry, const std::string& name, const std::function<void()>& action) {
  const int checkReads = readsOfTheCheck(name, dry.readFile(name));
  dry.files->keepOperationLog();
  const std::size_t start = dry.files->operationLog().size();
  action();
  const std::vector<std::string>& log = dry.files->operationLog();
  std::size_t opened = log.size();
  for (std::size_t i = start; i < log.size(); ++i) {
    if (log[i] == "open " + name) opened = i;
  }
  int reads = 0;
  for (std::size_t i = opened; i < log.size(); ++i) {
    if (log[i] == "read " + name && ++reads == checkReads + 2) return static_cast<long>(i - start + 1);
  }
  return 0;
}

// One task in which BIG.DE, an older file of two read pieces, is handled by processOneFile.
struct BigFileTask {
  TestPlatform t;
  Context ctx{t.services()};
  ProcessTask task;

  BigFileTask() {
    startUp(ctx);
    ctx.params.commandWord = "PROCESS";
    ctx.processMode = true;
    t.writeFile("BIG.DE", buildDataFile(twoPieces()));
    startRun(ctx, task, "OUT.");
  }
  /// Handles BIG.DE, the `failAt`-th file operation from now failing (0: none).
  void handle(long failAt = 0) {
    if (failAt != 0) t.files->failOperation(failAt, EIO);
    processOneFile(ctx, task, "BIG.DE", "BIG");
  }
};

// Where the reads of BIG.DE's second piece fall in its first and second handling, each failing.
std::vector<long> secondPieceReads(int handlings) {
  std::vector<long> failAt;
  for (int n = 0; n < handlings; ++n) {
    BigFileTask dry;
    for (long earlier : failAt) dry.handle(earlier);
    failAt.push_back(untilSecondPieceOf(dry.t, "BIG.DE", [&] { dry.handle(); }));
    EXPECT_GT(failAt.back(), 0);
  }
  return failAt;
}

TEST(ProcessRun, AFileThatFailedIsNotTakenForAProcessedOne) {
  const std::vector<long> failAt = secondPieceReads(2);
  BigFileTask run;
  MessageRow messages(run.t);
  run.handle(failAt[0]);
  EXPECT_TRUE(run.task.fileFailed);
  run.handle(failAt[1]);  // no question whether to take it again: it was never handled
  EXPECT_TRUE(run.task.fileFailed);
  const std::string ioError = messageText(kDeviceIoError, "BIG", {}, MessageMode::kProcess);
  // the message again where a question would have been
  EXPECT_EQ(messages.texts, std::vector<std::string>{ioError});
  EXPECT_EQ(run.task.run.filesHandled, 0);
  // what was copied before each failure stays in the output
  EXPECT_EQ(run.t.readFile("OUT"), std::string(2 * kFirstPieceRecords * 80, 'A'));
}

TEST(ProcessRun, ACopyStoppedByAReadErrorWritesOutWhatItStaged) {
  const long failAt = secondPieceReads(1).front();
  BigFileTask run;
  MessageRow messages(run.t);
  run.handle(failAt);
  EXPECT_TRUE(run.task.fileFailed);
  // in the output file at once, not left for a later file's records to take along
  const std::string staged(kFirstPieceRecords * 80, 'A');
  EXPECT_EQ(run.t.readFile("OUT"), staged);
  // so an end of the task that cannot write its byte 26 loses none of them
  run.t.files->failOperation(1, ENOSPC);
  finishRun(run.ctx, run.task);
  EXPECT_EQ(run.t.readFile("OUT"), staged);
  EXPECT_EQ(messages.texts, (std::vector<std::string>{messageText(kDeviceIoError, "BIG", {}, MessageMode::kProcess),
                                                      messageText(kDiskFull, "OUT.", {}, MessageMode::kProcess)}));
}

TEST(ProcessRun, AThousandNamesAtMost) {
  TestPlatform t;
  Context ctx(t.services());
  startUp(ctx);
  ctx.params.commandWord = "PROCESS";
  ctx.processMode = true;
  t.writeFile("PAY.DE", buildDataFile(keyed(2, {1})));
  ProcessTask task;
  startRun(ctx, task, "OUT.");
  // the same file again and again, each time confirmed at the prompt
  for (std::size_t i = 0; i < kMaxHandledNames; ++i) {
    if (i > 0) t.keyboard.push(kEnter);
    processOneFile(ctx, task, "PAY.DE", "PAY");
  }
  ASSERT_EQ(task.run.filesHandled, 1000);
  EXPECT_FALSE(task.fileFailed);
  MessageRow messages(t);
  processOneFile(ctx, task, "PAY.DE", "PAY");
  EXPECT_EQ(messages.texts, std::vector<std::string>{"Error # 9 in statement # 0!"});
  EXPECT_EQ(task.run.filesHandled, 1000);
  EXPECT_TRUE(task.fileFailed);
  finishRun(ctx, task);
  EXPECT_EQ(t.readFile("OUT").size(), 1000u * 80 + 1);
}

// Format T: reformat 3 writes "R:" and the first 11 characters of each record into output
// records of 20; the record numbered `failing` runs into a WRITE without an operand.
std::string formatT(const std::string& failing = "9999") {
  ReformatLevel level;
  level.formatCode = "01";
  level.fields = {{"NUMBER", 4, 8}};
  level.reformats = {"**R3 20", "IF NUMBER = '" + failing + "' THEN WRITE", "WRITE 'R:', *RECORD(1, 11); RECADV"};
  ReformatFormatSpec spec;
  spec.levels = {level};
  return formatBytes(reformatFormat(spec));
}

// What format T makes of the active records of `spec`.
std::string reformattedByT(const DataFileSpec& spec) {
  std::string out;
  for (const Record& record : spec.records) {
    if (record.data[0] != kDeletedMark) out += ("R:" + record.data.substr(0, 11) + std::string(20, ' ')).substr(0, 20);
  }
  return out;
}

TEST(ProcessRun, AFileWithAFormatIsReformattedOneWithoutIsCopied) {
  TestPlatform t;
  MessageRow messages(t);
  t.writeFile("T.FMT", formatT());
  DataFileSpec named = keyed();
  named.formatName = "T";
  DataFileSpec plain = keyed(4, {});
  plain.formatCodes = false;
  const std::string namedBytes = buildDataFile(named);
  const std::string plainBytes = buildDataFile(plain);
  t.writeFile("PAYA.DE", namedBytes);
  t.writeFile("PAYB.DE", plainBytes);
  EXPECT_EQ(t.run("PROCESS OUT PAY* \"\" 3"), 0) << t.screenText();
  EXPECT_EQ(messages.texts, std::vector<std::string>{"PAYB records longer than 20!   Cut to 20."});
  // the reformat fixed the output records at 20 characters; the copied file is cut to them
  EXPECT_EQ(t.readFile("OUT"), reformattedByT(named) + outputOf(plain, 20, false) + "\x1a");
  EXPECT_EQ(t.readFile("PAYA.DE"), markedAs(namedBytes, "KV P", kToday));
  EXPECT_EQ(t.readFile("PAYB.DE"), markedAs(plainBytes, "KV P", kToday));
  EXPECT_EQ(t.row(22), "Processed Files:  2          Records:  14          Rec Len:  20");
}

TEST(ProcessRun, TheLastFileGivesItsRecordsBeforeTheEndByteHoweverItStopped) {
  DataFileSpec first = keyed(4, {});
  first.formatCodes = false;
  DataFileSpec cancelled = keyed(6, {});
  cancelled.formatName = "T";
  struct Case {
    const char* what;
    std::string bytes;
    bool readFails;  // the read of its second piece fails
    std::vector<std::string> records;  // what reaches the output of it, in the first file's form
    std::string message;
    int filesHandled;  // a cancelled file counts, a failed one does not
  } cases[] = {
      {"cancelled at its third record", buildDataFile(cancelled), false, {"R:RECORD 0001", "R:RECORD 0002"},
       "Reformat Syntax Error!  This file cancelled.", 2},
      {"stopped by a read error", buildDataFile(twoPieces()), true,
       std::vector<std::string>(kFirstPieceRecords, std::string(80, 'A')), "Device I/O Error!  Diskette may be bad.", 1},
  };
  for (const Case& c : cases) {
    auto setUp = [&](TestPlatform& t) {
      t.writeFile("T.FMT", formatT("0003"));
      t.writeFile("PAYA.DE", buildDataFile(first));
      t.writeFile("PAYB.DE", c.bytes);
    };
    const std::string tail = "PROCESS OUT PAY* \"\" 3";
    long failAt = 0;
    if (c.readFails) {
      TestPlatform dry;
      setUp(dry);
      failAt = untilSecondPieceOf(dry, "PAYB.DE", [&] { dry.run(tail); });
      ASSERT_GT(failAt, 0) << c.what;
    }
    TestPlatform t;
    MessageRow messages(t);
    setUp(t);
    if (failAt != 0) t.files->failOperation(failAt, EIO);
    EXPECT_EQ(t.run(tail), 1) << c.what;
    std::string expected = outputOf(first, 80, false);
    for (const std::string& record : c.records) expected += (record + std::string(80, ' ')).substr(0, 80);
    EXPECT_EQ(t.readFile("OUT"), expected + "\x1a") << c.what;
    EXPECT_EQ(t.readFile("PAYB.DE"), c.bytes) << c.what << ": not marked";
    ASSERT_FALSE(messages.texts.empty()) << c.what;
    EXPECT_EQ(messages.texts.front(), c.message) << c.what;
    EXPECT_EQ(t.row(22).substr(0, 20), "Processed Files:  " + std::to_string(c.filesHandled) + " ") << c.what;
  }
}

TEST(ProcessRun, AnOutputNameIsNeededAndMustBeFree) {
  TestPlatform t;
  t.writeFile("PAY.DE", buildDataFile(keyed()));
  EXPECT_EQ(t.run("PROCESS"), 1);
  EXPECT_EQ(t.row(4), "Missing or invalid command parameters!");
  EXPECT_EQ(t.readFile("PAY.DE"), buildDataFile(keyed()));
  EXPECT_EQ(t.run("PROCESS OUT* PAY"), 1);
  EXPECT_FALSE(t.fileExists("OUT*"));
  t.writeFile("OUT.TXT", "kept");
  EXPECT_EQ(t.run("PROCESS OUT.TXT PAY"), 1);
  EXPECT_EQ(t.readFile("OUT.TXT"), "kept");
  EXPECT_EQ(outputFileName("OUT."), "OUT");
  EXPECT_EQ(outputFileName("SUB\\OUT.DAT"), "SUB\\OUT.DAT");
  EXPECT_EQ(outputFileName("..\\OUT."), "..\\OUT");
}

TEST(ProcessRun, AReformatSelectionOtherThanBlankOrOneToNineIsRefusedOnceAtTheStart) {
  // "12" would otherwise pass for reformat 1; without a file name the screen does not come up
  for (std::string files : {"PAY*", "\"\""}) {
    for (const char* selection : {"0", "A", "12"}) {
      TestPlatform t;
      t.writeFile("T.FMT", formatT());
      DataFileSpec named = keyed();
      named.formatName = "T";
      t.writeFile("PAYA.DE", buildDataFile(named));
      t.writeFile("PAYB.DE", buildDataFile(keyed()));
      EXPECT_EQ(t.run("PROCESS OUT " + files + " \"\" " + selection), 1) << selection;
      const std::string screen = t.screenText();
      const std::string message = "Invalid Reformat entry!   Key 1-9 or leave it blank for no reformatting.";
      EXPECT_NE(screen.find(message), std::string::npos) << screen;
      EXPECT_EQ(screen.find(message), screen.rfind(message)) << screen;
      EXPECT_EQ(screen.find("Select files"), std::string::npos) << screen;
      EXPECT_FALSE(t.fileExists("OUT")) << selection;
      EXPECT_EQ(t.readFile("PAYA.DE"), buildDataFile(named)) << selection;
    }
  }
  EXPECT_TRUE(validReformatSelection(""));
  EXPECT_TRUE(validReformatSelection("  "));
  EXPECT_TRUE(validReformatSelection("9"));
  EXPECT_FALSE(validReformatSelection(" 1"));
}

TEST(DeleteRun, TheThruDateKeepsFilesProcessedAfterIt) {
  struct Case {
    std::string thru;
    float processed;
    bool deleted;
  } cases[] = {
      {"910315", 910316, false}, {"910315", 910315, true}, {"910315", 0, true},
      {"000105", 991231, true},  {"991231", 105, false},   // across the turn of the century
      {"", 261218, true},        {"  1231", 911231, false},  // a short date compares by its digits
  };
  for (const Case& c : cases) {
    TestPlatform t;
    MessageRow messages(t);
    DataFileSpec spec = keyed();
    spec.fileStatus = "KVBP";
    spec.processedDate = c.processed;
    t.writeFile("PAY.DE", buildDataFile(spec));
    const int status = t.run("DELETE PAY \"\" \"" + c.thru + "\"");
    EXPECT_EQ(t.fileExists("PAY.DE"), !c.deleted) << c.thru << " " << c.processed;
    EXPECT_EQ(status, c.deleted ? 0 : 1);
    if (c.deleted) {
      EXPECT_EQ(t.row(22), "Deleted Files:  1");
      EXPECT_EQ(t.row(20), "PAY");
    } else {
      EXPECT_EQ(messages.texts, std::vector<std::string>{"PAY was processed on " +
                                                         std::to_string(static_cast<long>(c.processed)) +
                                                         ".   File not deleted."});
    }
  }
}

TEST(DeleteRun, DeletesOnlyWhatPassedTheStatusSelection) {
  TestPlatform t;
  DataFileSpec done = keyed();
  done.fileStatus = "KVBP";
  DataFileSpec open = keyed();
  DataFileSpec older = keyed();
  older.statusBlock = false;
  t.writeFile("A1.DE", buildDataFile(done));
  t.writeFile("A2.DE", buildDataFile(open));
  t.writeFile("A3.DE", buildDataFile(older));
  t.writeFile("A4.DE", "not a data file");
  t.writeFile("A5.TXT", buildDataFile(done));
  MessageRow messages(t);
  EXPECT_EQ(t.run("DELETE A? \"   P\""), 1);
  EXPECT_FALSE(t.fileExists("A1.DE"));
  EXPECT_TRUE(t.fileExists("A2.DE"));
  EXPECT_TRUE(t.fileExists("A3.DE"));  // no status to show: only a blank selection deletes it
  EXPECT_TRUE(t.fileExists("A4.DE"));
  EXPECT_TRUE(t.fileExists("A5.TXT"));
  EXPECT_EQ(messages.texts, (std::vector<std::string>{"A2 has a status of (KV  ).  File not deleted.",
                                                      "A3 has a status of (    ).  File not deleted.",
                                                      "A4.DE is empty or not a valid Data Entry file!"}));
  EXPECT_EQ(t.row(1), "Select files for Deleting");
  EXPECT_EQ(t.row(20), "A1");
  EXPECT_EQ(t.row(22), "Deleted Files:  1");
  // under a blank selection it goes with the rest
  EXPECT_EQ(t.run("DELETE A?"), 1);
  EXPECT_FALSE(t.fileExists("A3.DE"));
  EXPECT_TRUE(t.fileExists("A4.DE"));
}

}  // namespace
}  // namespace bramble::fixture
