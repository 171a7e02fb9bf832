// Replacing a file: permissions kept, work files private and cleaned up, and every rewriting
// task recovering from a failure at each file operation and at a spread of byte positions.
#include "frame/rewrite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <fstream>
#include <iostream>

#include "data_file_builder.h"
#include "fault_injection.h"
#include "frame/context.h"
#include "frame/task_files.h"
#include "format_builder.h"
#include "history_builder.h"
#include "test_platform.h"

namespace bramble::fixture {

// A case shows as its command line in test names and messages.
void PrintTo(const RecoveryCase& c, std::ostream* os) { *os << c.tail; }

namespace {

// Gives the result of the write back as the result of the whole callback, so a failed write
// reaches rewriteFile as a failure of the new content.
ErrorCode writeText(File& file, const std::string& text) { return file.write(text.data(), text.size()); }

// Looks at the name itself and does not follow a symlink, which the work file test needs to see
// that its link is still one. If the name is missing, the failure is recorded and a zeroed
// structure comes back, so later checks on it fail too.
struct stat statOf(const TestPlatform& p, const std::string& name) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.dir.file(name).c_str(), &st), 0) << name;
  return st;
}

// Rewrites `plan.original` as a task does the file it holds, with `text` as the new content
// (or `failure` when writing it fails).
ErrorCode rewrite(TestPlatform& p, const RewritePlan& plan, const std::string& text, ErrorCode failure = kOk) {
  Context ctx(p.services());
  File original;
  if (ErrorCode code = p.files->open(plan.original, OpenMode::kRead, original)) return code;
  return rewriteFile(ctx, plan, original, [&](File& f) {
    ErrorCode code = writeText(f, text);
    return failure != kOk ? failure : code;
  });
}

// The owner a run that is over gives its work names: a process of this host that has ended.
std::string ownerOfEndedRun(const FileSystem& files) {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::string mine = files.runOwner();
  return mine.substr(0, mine.find('~')) + "~" + std::to_string(child) + "~1";
}

TEST(RewriteFile, TheNewFileTakesThePermissionsOfTheOriginal) {
  for (mode_t mode : {0640u, 0444u, 0600u}) {
    TestPlatform p(FilesOn::kHost);  // permissions are the host's
    p.writeFile("X.DE", "old");
    ::chmod(p.dir.file("X.DE").c_str(), mode);
    ASSERT_EQ(rewrite(p, {"X.DE", "", "X.BAK"}, "new"), kOk);
    EXPECT_EQ(p.readFile("X.DE"), "new");
    EXPECT_EQ(p.readFile("X.BAK"), "old");
    struct stat made = statOf(p, "X.DE");
    EXPECT_EQ(made.st_mode & 07777, mode);
    EXPECT_EQ(made.st_nlink, 1u);  // the backup is a file of its own
  }
}

TEST(RewriteFile, RunAsRootTheNewFileKeepsTheOwnerAndGroupOfTheOriginal) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
  for (mode_t mode : {0640u, 0444u, 0600u}) {
    TestPlatform p(FilesOn::kHost);  // owners are the host's
    p.writeFile("X.DE", "old");
    ASSERT_EQ(::chmod(p.dir.file("X.DE").c_str(), mode), 0);
    ASSERT_EQ(::chown(p.dir.file("X.DE").c_str(), 1234, 4321), 0);
    ASSERT_EQ(rewrite(p, {"X.DE", "", "X.BAK"}, "new"), kOk);
    struct stat made = statOf(p, "X.DE");
    EXPECT_EQ(made.st_uid, 1234u) << std::oct << mode;
    EXPECT_EQ(made.st_gid, 4321u) << std::oct << mode;
    EXPECT_EQ(made.st_mode & 07777, mode);
  }
}

TEST(RewriteFile, OnFailureTheOriginalAndAnOldBackupStayAndNothingIsAdded) {
  TestPlatform p;
  p.writeFile("X.DE", "old");
  p.writeFile("X.BAK", "older");
  EXPECT_EQ(rewrite(p, {"X.DE", "", "X.BAK"}, "half", kDiskFull), kDiskFull);
  EXPECT_EQ(filesIn(p), (std::map<std::string, std::string>{{"X.BAK", "older"}, {"X.DE", "old"}}));
}

TEST(RewriteFile, ANewNameIsNeverTakenFromWhatIsThere) {
  TestPlatform p(FilesOn::kHost);  // symlinks are the host's
  p.writeFile("X.TXT", "text");
  ASSERT_EQ(::symlink("nowhere", p.dir.file("X.DE").c_str()), 0);
  EXPECT_EQ(rewrite(p, {"X.TXT", "X.DE", "X.BAK"}, "data"), kFileAlreadyExists);
  EXPECT_EQ(p.readFile("X.TXT"), "text");
  EXPECT_FALSE(p.fileExists("X.BAK"));
  EXPECT_FALSE(p.fileExists("nowhere"));

  ASSERT_EQ(::unlink(p.dir.file("X.DE").c_str()), 0);
  ASSERT_EQ(rewrite(p, {"X.TXT", "X.DE", "X.BAK"}, "data"), kOk);
  EXPECT_EQ(filesIn(p), (std::map<std::string, std::string>{{"X.BAK", "text"}, {"X.DE", "data"}}));
}

TEST(RewriteFile, NothingRetainedLeavesOnlyTheBackup) {
  TestPlatform p;
  p.writeFile("DEHIST.SYS", "history");
  p.writeFile("DEHIST.BAK", "older");
  ASSERT_EQ(rewrite(p, {"DEHIST.SYS", "", "DEHIST.BAK", true}, ""), kOk);
  EXPECT_EQ(filesIn(p), (std::map<std::string, std::string>{{"DEHIST.BAK", "history"}}));
}

TEST(RewriteFile, AFileChangedByAnotherProgramMeanwhileIsLeftAsThatProgramLeftIt) {
  for (const char* backup : {"X.BAK", ""}) {
    TestPlatform p;
    p.writeFile("X.DE", "old");
    Context ctx(p.services());
    File original;
    ASSERT_EQ(p.files->open("X.DE", OpenMode::kRead, original), kOk);
    EXPECT_EQ(rewriteFile(ctx, {"X.DE", "", backup}, original, [&](File& f) {
                // records appended by the entry program while the task works
                p.writeFile("X.DE", p.readFile("X.DE") + "more");
                return writeText(f, "new");
              }),
              kChangedDuringRun);
    EXPECT_EQ(filesIn(p), (std::map<std::string, std::string>{{"X.DE", "oldmore"}})) << backup;
  }
}

TEST(RewriteFile, ASymlinkLeadsToTheRewrittenFileWhichStaysInItsDirectory) {
  TestPlatform p(FilesOn::kHost);  // symlinks are the host's
  ASSERT_EQ(::mkdir(p.dir.file("real").c_str(), 0755), 0);
  p.writeFile("real/PAY.DE", "old");
  ASSERT_EQ(::symlink("real/PAY.DE", p.dir.file("X.DE").c_str()), 0);
  ASSERT_EQ(rewrite(p, {"X.DE", "", "X.BAK"}, "new"), kOk);
  EXPECT_TRUE(S_ISLNK(statOf(p, "X.DE").st_mode));
  EXPECT_EQ(p.readFile("X.DE"), "new");
  EXPECT_EQ(filesIn(p, "real"), (std::map<std::string, std::string>{{"PAY.BAK", "old"}, {"PAY.DE", "new"}}));
}

TEST(RewriteFile, WithoutLinksOrRenamingOverANameTheBackupIsStillInPlaceFirst) {
  struct Case {
    Emulation emulation;
    std::string what;
  } cases[] = {{{true, false, false}, "no links"},
               {{false, true, false}, "no renaming over a name"},
               {{true, true, false}, "neither"}};
  for (const Case& c : cases) {
    for (const char* backup : {"X.BAK", ""}) {
      TestPlatform p;
      p.writeFile("X.DE", "old");
      p.writeFile("X.BAK", "older");
      p.files->emulate(c.emulation);
      p.files->keepOperationLog();
      ASSERT_EQ(rewrite(p, {"X.DE", "", backup}, "new"), kOk) << c.what;
      std::map<std::string, std::string> wanted = {{"X.DE", "new"}, {"X.BAK", *backup ? "old" : "older"}};
      EXPECT_EQ(filesIn(p), wanted) << c.what << " " << backup;
      std::string log;
      for (const std::string& line : p.files->operationLog()) log += line + "\n";
      // the original under its backup name before the new file takes its name
      if (*backup) {
        EXPECT_LT(log.find(" X.BAK\n"), log.find("+" + p.files->runOwner() + " X.DE\n")) << c.what << "\n" << log;
      }
      // and the directory made durable after the last name moved
      std::size_t lastMove = 0;
      for (const char* move : {"\nrename ", "\nreplace ", "\nremove "}) {
        if (log.rfind(move) != std::string::npos) lastMove = std::max(lastMove, log.rfind(move));
      }
      EXPECT_GT(log.find("\nsync-directory X.DE\n", lastMove), lastMove) << log;
    }
  }
}

TEST(WorkFiles, ArePrivateToTheRunAndOnlyWhatEndedRunsLeftGoes) {
  TestPlatform p(FilesOn::kHost);  // a symlink, and a second run on the host's disk
  p.writeFile("X.DE", "old");
  FileSystem other(DriveMap::fromEnvironment(p.env));
  WorkFile running(other);  // a run going on at the same time
  ASSERT_EQ(running.create("X.DE"), kOk);
  const std::string runningName = running.name();
  EXPECT_EQ(runningName, "X.DE.$00-" + other.runOwner());
  const std::string ended = ownerOfEndedRun(*p.files);
  p.writeFile("X.DE.$05-" + ended, "left by a killed run");
  p.writeFile("X.DE.$06+" + ended, "finished by a killed run");
  p.writeFile("X.DE.$07=" + ended, "old");                      // the original's second name
  p.writeFile("X.DE.$08-PC2~123~456", "another machine's run");  // perhaps still going there
  p.writeFile("X.DE.$09", "not a work file of ours");
  ASSERT_EQ(::symlink("precious", p.dir.file("X.DE.$01-" + ended).c_str()), 0);
  Context ctx(p.services());
  File original;
  ASSERT_EQ(openTaskFile(ctx, "X.DE", FileUse::kChange, original), kOk);  // as a task holds it
  ASSERT_EQ(rewriteFile(ctx, {"X.DE", "", ""}, original, [&](File& f) { return writeText(f, "new"); }), kOk);
  EXPECT_EQ(filesIn(p), (std::map<std::string, std::string>{{"X.DE", "new"},
                                                               {runningName, ""},
                                                               {"X.DE.$01-" + ended, ""},
                                                               {"X.DE.$08-PC2~123~456", "another machine's run"},
                                                               {"X.DE.$09", "not a work file of ours"}}));
  EXPECT_FALSE(p.fileExists("precious"));  // nothing written through the symlink
  const std::string screen = p.screenText();
  EXPECT_NE(screen.find("X.DE.$08-PC2~123~456 belongs to a run on PC2 and is left as it is."), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("X.DE.$09 is no work file of this program and is left as it is."), std::string::npos);
  EXPECT_NE(screen.find("X.DE.$01-" + ended + " is no work file"), std::string::npos);
  EXPECT_EQ(screen.find(runningName), std::string::npos);  // a run going on here is no leftover
}

TEST(WorkFiles, GoWhenTheirRunEnds) {
  TestPlatform p(FilesOn::kHost);  // permissions are the host's
  {
    WorkFile work(*p.files);
    ASSERT_EQ(work.create("ZJDTAABC", "ZJDTAABC.SYS"), kOk);
    EXPECT_EQ(work.name(), "ZJDTAABC.SYS");
    EXPECT_TRUE(p.fileExists("ZJDTAABC.SYS"));
    EXPECT_EQ(statOf(p, "ZJDTAABC.SYS").st_mode & 077, 0u);  // readable by its owner only
    WorkFile second(*p.files);
    ASSERT_EQ(second.create("ZJDTAABC", "ZJDTAABC.SYS"), kOk);
    EXPECT_EQ(second.name(), "ZJDTAABC.$00-" + p.files->runOwner());
  }
  EXPECT_EQ(filesIn(p), (std::map<std::string, std::string>{}));
}

TEST(WorkFiles, AFileAStoppedRunLeftBetweenItsRenamesIsPutInPlaceByTheNextRun) {
  TestPlatform p;
  const std::string ended = ownerOfEndedRun(*p.files);
  // Stopped with the original moved to its backup, on a file system without links.
  p.writeFile("X.BAK", "old");
  p.writeFile("X.DE.$00+" + ended, "new");
  Context ctx(p.services());
  File file;
  EXPECT_EQ(openTaskFile(ctx, "X.DE", FileUse::kChange, file), kCompletedFromStoppedRun);
  EXPECT_EQ(filesIn(p), (std::map<std::string, std::string>{{"X.BAK", "old"}, {"X.DE", "new"}}));

  // Stopped with the original aside, the new file not yet finished: the original comes back.
  TestPlatform q;
  q.writeFile("X.DE.$00=" + ended, "old");
  q.writeFile("X.DE.$00-" + ended, "ne");
  Context qctx(q.services());
  EXPECT_EQ(openTaskFile(qctx, "X.DE", FileUse::kChange, file), kCompletedFromStoppedRun);
  EXPECT_EQ(filesIn(q), (std::map<std::string, std::string>{{"X.DE", "old"}}));

  // A run still going is never taken for a stopped one.
  TestPlatform r;
  r.writeFile("X.BAK", "old");
  r.writeFile("X.DE.$00+" + r.files->runOwner(), "new");
  Context rctx(r.services());
  EXPECT_EQ(openTaskFile(rctx, "X.DE", FileUse::kChange, file), kFileNotFound);
  EXPECT_EQ(filesIn(r).size(), 2u);
}

// ---- every rewriting task, failing and run again

std::string menuFile() {
  // Every seventh record from the first starts a group, which makes 129 group records and 771
  // commands in the 900.
  DataFileSpec spec;
  for (int i = 0; i < 900; ++i) spec.records.push_back(Record{i % 7 == 0 ? "O GROUP" : "COMMAND", "01"});
  return buildDataFile(spec);
}

// The 3000 lines come to 94,890 bytes, which leaves room for faults at many different positions in
// the file.
std::string textFile() {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "LINE " + std::to_string(i) + " OF THE IMPORTED TEXT\r\n";
  return text;
}

std::string oldFormat(const std::string& wanted) {
  for (const auto& [name, bytes] : sampleOldFormats()) {
    if (name == wanted) return bytes;
  }
  // A misspelt name is recorded as a failure and gives an empty file, so the other tasks in the
  // list can still be built.
  ADD_FAILURE() << "no sample format " << wanted;
  return "";
}

// The files are captured by value, since the returned function outlives the argument and is called
// again for each new platform that needs the same starting state.
std::function<void(TestPlatform&)> withFiles(std::map<std::string, std::string> files) {
  return [files](TestPlatform& p) {
    for (const auto& [name, bytes] : files) p.writeFile(name, bytes);
  };
}

// The list serves both the order test and the recovery test, so a task added here is checked by
// both. Some rows start with an older backup, which a failed run must leave as it was, and others
// without one, where a failed run must not add any.
std::vector<RecoveryCase> rewritingTasks() {
  const std::string history = buildHistory(sampleHistory());
  return {
      {"PURGE X", withFiles({{"X.DE", pieceDataFile(true, false)}})},
      {"PURGE X", withFiles({{"X.DE", pieceDataFile(false, true)}})},
      {"MENUSPC MENU", withFiles({{"MENU.DE", menuFile()}}), true},
      {"CONVERT X.TXT 60", withFiles({{"X.TXT", textFile()}, {"X.BAK", "an older backup"}})},
      {"CONVERT X.DAT 998 Y", withFiles({{"X.DAT", pieceDataFile(false, false)}})},
      {"CONVERT X.DE 40", withFiles({{"X.DE", textFile()}})},
      {"CHGLEN X 500", withFiles({{"X.DE", pieceDataFile(true, true)}, {"X.BAK", "an older backup"}})},
      {"CHGLEN X 1020", withFiles({{"X.DE", pieceDataFile(false, false)}})},
      {"INSERT X", withFiles({{"X.DE", pieceDataFile(true, false)}})},
      {"REMOVE X", withFiles({{"X.DE", pieceDataFile(false, true)}})},
      {"CONVFMT", withFiles({{"STOCK.FMT", oldFormat("SUSP6.FMT")}})},
      {"CONVFMT", withFiles({{"ORDERS.FMT", oldFormat("OLDEST.FMT")}})},
      {"MERGE SRC TGT", withFiles({{"SRC.FMT", formatBytes(sampleClaimsFormat())},
                                   {"TGT.FMT", formatBytes(samplePayrollFormat())}})},
      {"PURGOS \"\" 123199", withFiles({{"DEHIST.SYS", history}, {"DEHIST.BAK", "an older backup"}})},
      {"PURGOS \"\" 123179", withFiles({{"DEHIST.SYS", history}})},  // nothing retained
  };
}

// ---- the order of the steps, from the file operations of each task

// The parts of an operation log line: what, then the names.
std::vector<std::string> wordsOf(const std::string& line) {
  // Words are split at each single blank, so a name that holds a blank would fall into two words.
  // An empty line would give no words at all, and the callers read the first one without checking.
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    std::size_t end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

TEST(RewriteOrder, TheNewFileIsDurableBeforeAnyNameMovesAndTheBackupBeforeTheNewFile) {
  for (const RecoveryCase& c : rewritingTasks()) {
    TestPlatform p;
    c.setUp(p);
    p.files->keepOperationLog();
    ASSERT_EQ(p.run(c.tail), 0) << c.tail << "\n" << p.screenText();
    const std::vector<std::string>& log = p.files->operationLog();
    std::string shown;
    for (const std::string& line : log) shown += "  " + line + "\n";
    auto workName = [](const std::string& name) { return name.find(".$") != std::string::npos; };
    // Each work file of the task, from its creation to the next one's.
    int rewrites = 0;
    for (std::size_t first = 0; first < log.size(); ++first) {
      const std::vector<std::string> created = wordsOf(log[first]);
      if (created[0] != "create" || !workName(created[1])) continue;
      ++rewrites;
      std::string work = created[1];
      std::size_t end = first + 1;
      while (end < log.size() && log[end].rfind("create ", 0) != 0) ++end;
      long synced = -1;
      long placed = -1;    // the work file takes its name
      long backedUp = -1;  // the original, or a second name of it, takes its backup name
      long lastMove = -1;
      long directorySynced = -1;
      for (std::size_t i = first + 1; i < end; ++i) {
        const std::vector<std::string> op = wordsOf(log[i]);
        const long at = static_cast<long>(i);
        const bool moves = op[0] == "rename" || op[0] == "replace" || op[0] == "link";
        if (op[0] == "sync" && op[1] == work) synced = at;
        if (op[0] == "sync-directory") directorySynced = at;
        EXPECT_FALSE(op[0] == "write" && op[1] == work && synced >= 0) << c.tail << ": written after the sync\n" << shown;
        EXPECT_FALSE(moves && synced < 0) << c.tail << ": " << log[i] << " before the new file is synced\n" << shown;
        // (a name of the run's own may go after it: what a power cut brings back the next run clears)
        if (moves || (op[0] == "remove" && !workName(op[1]))) lastMove = at;
        if (moves && op[1] == work && workName(op[2])) {
          work = op[2];  // the name that says it is complete
        } else if ((moves && op[1] == work) || (op[0] == "remove" && op[1] == work)) {
          placed = at;
        }
        const bool toBackup = moves && op.size() > 2 && op[2].size() > 4 && op[2].substr(op[2].size() - 4) == ".BAK";
        if (toBackup && backedUp < 0) backedUp = at;
      }
      EXPECT_GE(synced, 0) << c.tail << ": " << work << " is never synced\n" << shown;
      EXPECT_GE(placed, 0) << c.tail << ": " << work << " never takes a name\n" << shown;
      // A file rewritten in place has its backup before the new content takes its name.
      const bool keepsBackup = c.tail.rfind("CHGLEN", 0) == 0 || c.tail.rfind("INSERT", 0) == 0 ||
                               c.tail.rfind("REMOVE", 0) == 0 || c.tail.rfind("MERGE", 0) == 0 ||
                               c.tail.rfind("CONVERT X.DE", 0) == 0 || c.tail == "PURGOS \"\" 123199";
      if (keepsBackup) {
        EXPECT_GE(backedUp, 0) << c.tail << ": no backup\n" << shown;
        EXPECT_LT(backedUp, placed) << c.tail << ": the new file has the name before the backup\n" << shown;
      }
      EXPECT_GT(directorySynced, lastMove) << c.tail << ": the directory is not synced after the last move\n" << shown;
    }
    EXPECT_GE(rewrites, 1) << c.tail << "\n" << shown;
  }
}

// ---- names built under a directory, with either separator

TEST(PathForms, EitherSeparatorKeepsEveryNameInTheFilesDirectory) {
  DataFileSpec small;
  small.records = numberedRecords(3, {2});
  const std::string data = buildDataFile(small);
  const std::map<std::string, std::string> files = {
      {"X.DE", data}, {"MENU.DE", menuFile()}, {"IN.TXT", "ONE\r\nTWO\r\n"},
      {"STOCK.FMT", oldFormat("SUSP6.FMT")}, {"SRC.FMT", formatBytes(sampleClaimsFormat())},
      {"TGT.FMT", formatBytes(samplePayrollFormat())}, {"DEHIST.SYS", buildHistory(sampleHistory())}};
  struct Case {
    std::string tail;  // "|" stands for the separator; with a "." in the path no ".DE" is added
    std::vector<std::string> made;  // the files the run adds in sub.d
    std::string setting = "";  // DEHSTDIR or DEFMTDIR
    std::string value = "";
  } cases[] = {
      {"CHGLEN sub.d|X.DE 20", {"X.BAK"}},
      {"INSERT sub.d|X.DE", {"X.BAK"}},
      {"CONVERT sub.d|IN.TXT 20", {"IN.BAK", "IN.DE"}},
      {"PURGE sub.d|X.DE", {}},
      {"MENUSPC sub.d|MENU.DE", {}},
      {"SELECT sub.d|X.DE sub.d|Y.DE 1 3", {"Y.DE"}},
      {"CONVFMT .|sub.d", {}},
      {"MERGE SRC TGT", {"TGT.BAK"}, "DEFMTDIR", "|sub.d"},
      {"PURGOS .|sub.d 123199", {"DEHIST.BAK"}},
      {"PURGOS \"\" 123199", {"DEHIST.BAK"}, "DEHSTDIR", "|sub.d"},
      {"PURGOS |sub.d 123199", {"DEHIST.BAK"}, "DEHSTDIR", "|elsewhere"},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> results[2];
    for (int form = 0; form < 2; ++form) {
      auto withSeparator = [&](std::string text) {
        for (char& ch : text) {
          if (ch == '|') ch = form == 0 ? '\\' : '/';
        }
        return text;
      };
      const std::string tail = withSeparator(c.tail);
      TestPlatform p;
      p.makeDirectory("sub.d");
      for (const auto& [name, bytes] : files) p.writeFile("sub.d/" + name, bytes);
      p.writeFile("sub.BAK", "the user's own");
      if (!c.setting.empty()) p.env.set(c.setting, withSeparator(c.value));
      EXPECT_EQ(p.run(tail), 0) << tail << "\n" << p.screenText();
      EXPECT_EQ(filesIn(p), (std::map<std::string, std::string>{{"sub.BAK", "the user's own"}, {"sub.d", ""}}))
          << tail;
      results[form] = filesIn(p, "sub.d");
      std::map<std::string, std::string> made = results[form];
      for (const auto& [name, bytes] : files) made.erase(name);
      std::vector<std::string> names;
      for (const auto& [name, bytes] : made) names.push_back(name);
      EXPECT_EQ(names, c.made) << tail;
    }
    EXPECT_EQ(results[0], results[1]) << c.tail;
  }
}

class Recovery : public testing::TestWithParam<RecoveryCase> {};

// The problems are compared with an empty list rather than counted, so that a failure prints their
// texts. At least 21 runs must really fail: with fewer, the faults would hardly be reaching the
// task and the other checks would prove little.
TEST_P(Recovery, AFailedRunChangesNothingAndTheNextRunFinishesTheJob) {
  const RecoveryCase& c = GetParam();
  RecoveryRuns runs = recoverFromEachFailure(c);
  EXPECT_EQ(runs.problems, std::vector<std::string>{});
  EXPECT_EQ(runs.lostOriginals, 0);
  EXPECT_GT(runs.failed, 20);
  std::cout << c.tail << ": " << runs.runs << " runs with a fault, " << runs.failed << " failed, "
            << runs.lostOriginals << " lost an original\n";
}

std::string caseName(const testing::TestParamInfo<RecoveryCase>& task) {
  std::string name = std::to_string(task.index) + "_" + task.param.tail;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryRewritingTask, Recovery, testing::ValuesIn(rewritingTasks()), caseName);

// The same where the file system has no hard links and will not rename over a name, as some
// network servers.
std::vector<RecoveryCase> withoutLinksOrRenamingOver() {
  std::vector<RecoveryCase> cases = rewritingTasks();
  for (RecoveryCase& c : cases) {
    c.setUp = [setUp = c.setUp](TestPlatform& p) {
      setUp(p);
      p.files->emulate({true, true, false});
    };
    c.olderBackupMayGo = true;
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(WithoutLinksOrRenamingOver, Recovery, testing::ValuesIn(withoutLinksOrRenamingOver()),
                         caseName);

}  // namespace
}  // namespace bramble::fixture
