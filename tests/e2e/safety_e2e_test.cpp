// What the built program does to the user's files when it is killed, when names are
// symlinks or FIFOs, when two runs meet, and which permissions a rewritten file keeps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <set>
#include <sstream>

#include "data_file_builder.h"
#include "history_builder.h"
#include "harness.h"
#include "test_platform.h"

namespace bramble::e2e {
namespace {

using fixture::DataFileSpec;
using fixture::TempDir;
using Files = std::map<std::string, std::string>;

// The test's directory becomes the program's working directory, so the bare names in `args`, such
// as X or DEHIST.SYS, are looked up there. The run gets no input, and `env` carries the rule for
// the test hook where a test needs one.
Outcome runIn(const TempDir& dir, std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
  return bramble({std::move(args), std::move(env), "", dir.path()});
}

// A data file of 16,000 records of 1,000 bytes with format codes: large enough for a kill to
// fall into the writing.
std::string largeDataFile() {
  DataFileSpec spec;
  spec.recLength = 1000;
  spec.formatCodes = true;
  // Records 5 and 10000 are marked deleted, so a purge really has something to drop and its result
  // differs from the original. The tests tell the two apart by their bytes.
  spec.records = fixture::numberedRecords(16000, {5, 10000});
  spec.verifiedCount = 15000;
  spec.verifyPosition = 15000;
  return fixture::buildDataFile(spec);
}

// The sample history repeated to at least `records` records.
std::string longHistory(std::size_t records) {
  std::vector<fixture::HistoryEntry> entries;
  // Whole copies of the sample are appended, so the result can overshoot: a sample of 7 entries
  // asked for 20 records would give 21. The loop relies on the sample not being empty.
  const std::vector<fixture::HistoryEntry> sample = fixture::sampleHistory();
  while (entries.size() < records) entries.insert(entries.end(), sample.begin(), sample.end());
  return fixture::buildHistory(entries);
}

// Each line holds 906 to 910 characters before its CR LF, more than the record length of 900 that
// the CONVERT case asks for. The 16,000 lines come to about 14.6 MB.
std::string largeText() {
  std::string text;
  for (int i = 0; i < 16000; ++i) text += "LINE " + std::to_string(i) + std::string(900, '.') + "\r\n";
  return text;
}

// `original` is a function rather than a string, so listing the cases costs nothing and the many
// megabytes are built only by the test that uses them.
struct KillCase {
  std::vector<std::string> args;
  std::string file;                          // the file the task replaces
  std::function<std::string()> original;     // its bytes
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KillCase. Without it a failing parameter would be shown as a dump of raw bytes.
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.args[0]; }

// Rewrites of files large enough for a kill or a signal to fall into the writing.
std::vector<KillCase> largeRewrites() {
  // Each task here replaces a file under its own name. CONVERT is therefore given a text already
  // called X.DE, which makes its input and its output the same name.
  return {{{"CHGLEN", "X", "900"}, "X.DE", largeDataFile},
          {{"PURGE", "X"}, "X.DE", largeDataFile},
          {{"CONVERT", "X.DE", "900"}, "X.DE", largeText},
          {{"PURGOS", "", "123199"}, "DEHIST.SYS", [] { return longHistory(150000); }}};
}

// The file operations of a clean run of `c`, and the files it leaves.
std::vector<std::string> operationsOf(const KillCase& c, const std::string& original, Files& finished) {
  TempDir dir;
  // The log goes to a second directory, because everything found in `dir` is taken as the outcome
  // of the run and later compared name by name.
  TempDir control;
  fixture::writeHostFile(dir.file(c.file), original);
  EXPECT_EQ(runIn(dir, c.args, {{"BRAMBLE_TEST_HOOK", "log=" + control.file("ops")}}).status, 0) << c.args[0];
  finished = fixture::filesIn(dir);
  std::vector<std::string> operations;
  std::istringstream lines(fixture::readHostFile(control.file("ops")));
  // One line stands for one operation, so the entry at index i is the operation that the hook
  // counts as i + 1.
  for (std::string line; std::getline(lines, line);) operations.push_back(line);
  return operations;
}

class KilledRuns : public testing::TestWithParam<KillCase> {};

// A clean run first gives the list of operations and the expected files. Then, for each chosen
// step, a fresh directory gets the original, the task is killed at that step, and the directory is
// inspected. Where the name still holds the original, the task is run again and must end exactly
// as the clean run did.
TEST_P(KilledRuns, TheNameHoldsTheOriginalOrTheResultAndTheNextRunFinishes) {
  const KillCase& c = GetParam();
  const std::string original = c.original();
  Files finished;
  const std::vector<std::string> operations = operationsOf(c, original, finished);
  // Killed at steps spread over the whole run, the writing of its large file among them.
  std::set<std::size_t> steps;
  // Steps count from 1. With 100 operations this gives 1, 7, 13 and so on up to 94; with fewer
  // than 16 operations some values coincide and the set drops the repeats.
  for (std::size_t i = 0; i < 16; ++i) steps.insert(1 + i * operations.size() / 16);
  int caughtWriting = 0;
  for (std::size_t step : steps) {
    TempDir dir;
    fixture::writeHostFile(dir.file(c.file), original);
    // With neither op= nor file= in the rule, the step counts operations of every kind, which is
    // the numbering of the log. This relies on the task doing the same operations in the same
    // order each time.
    Outcome run = runIn(dir, c.args, {{"BRAMBLE_TEST_HOOK", "at=" + std::to_string(step) + " signal=KILL"}});
    const std::string where = "killed before " + operations[step - 1];
    EXPECT_EQ(run.status, 128 + SIGKILL) << where << run;
    Files after = fixture::filesIn(dir);
    // If the name is missing, the lookup adds it with empty contents, which match neither version,
    // so a vanished file fails the next check as a torn one does.
    const std::string& named = after[c.file];
    // Compared inside EXPECT_TRUE, not with EXPECT_EQ, so that a failure does not print megabytes
    // of data.
    EXPECT_TRUE(named == original || named == finished[c.file]) << where << ": a torn " << c.file;
    bool originalKept = false;
    for (const auto& [name, bytes] : after) {
      originalKept = originalKept || bytes == original;
      // A name with ".$" marks a work file. One holding the complete original or the complete
      // result does not count, since only a partial one proves that the kill fell into the
      // writing.
      if (name.find(".$") != std::string::npos && bytes != original && bytes != finished[c.file]) ++caughtWriting;
    }
    // A clean run that leaves more than the rewritten file has kept a backup. Only then must the
    // original bytes survive somewhere at every step; otherwise they may go once the result has
    // taken the name.
    const bool keepsBackup = finished.size() > 1;
    EXPECT_TRUE(originalKept || !keepsBackup) << where << ": the original is gone";
    // Once the name holds the result the task is done. Another run would start from that result,
    // so its files could not be measured against `finished`.
    if (named != original) continue;
    // The user runs the task again: it finishes the job and clears what the killed run left.
    const Outcome rerun = runIn(dir, c.args);
    EXPECT_EQ(rerun.status, 0) << where << ", run again" << rerun;
    // The whole directory is compared, so a leftover work file or a wrong backup fails here too.
    EXPECT_EQ(fixture::filesIn(dir), finished) << where;
  }
  std::cout << c.args[0] << ": " << operations.size() << " operations, " << steps.size() << " runs killed, "
            << caughtWriting << " of them with a work file half written\n";
  // Without this the test could pass with every kill falling before or after the writing, and
  // prove nothing about torn files.
  EXPECT_GT(caughtWriting, 0);
}

// The task name becomes the last part of the test name. GoogleTest requires these to be unique and
// made of letters, digits and underscores, so a second case for the same task would need another
// naming rule.
INSTANTIATE_TEST_SUITE_P(LargeFiles, KilledRuns, testing::ValuesIn(largeRewrites()),
                         [](const testing::TestParamInfo<KillCase>& task) { return task.param.args[0]; });

// Unlike SIGKILL, SIGTERM can be caught, so more is asked here: the program must also remove its
// work file before it ends with 128 + 15 = 143.
TEST(TerminatedRuns, ASignalWhileARewriteWritesLeavesTheOriginalAndNoWorkFile) {
  for (const KillCase& c : largeRewrites()) {
    const std::string original = c.original();
    TempDir dir;
    fixture::writeHostFile(dir.file(c.file), original);
    // Terminated once its work file has begun to fill: well inside the rewrite.
    Outcome run = runIn(dir, c.args, {{"BRAMBLE_TEST_HOOK", "op=write file=" + c.file + ".$* at=3 signal=TERM"}});
    EXPECT_EQ(run.status, 128 + SIGTERM) << c.args[0] << run;
    Files after = fixture::filesIn(dir);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : after) names.push_back(name);
    EXPECT_EQ(names, std::vector<std::string>{c.file}) << c.args[0];  // no work file, no backup
    EXPECT_TRUE(after[c.file] == original) << c.args[0] << ": " << c.file << " is not the original";
  }
}

TEST(Names, SymlinksAreNeverWrittenThrough) {
  TempDir dir;
  fixture::writeHostFile(dir.file("precious"), "the user's own");
  fixture::writeHostFile(dir.file("DEHIST.SYS"), fixture::buildHistory(fixture::sampleHistory()));
  fixture::writeHostFile(dir.file("X.DE"), fixture::buildDataFile(DataFileSpec{}));
  fixture::writeHostFile(dir.file("IN.TXT"), "LINE\r\n");
  ASSERT_EQ(::symlink("precious", dir.file("ZJDTAREL.SYS").c_str()), 0);
  ASSERT_EQ(::symlink("precious", dir.file("ZJSRTREL.SYS").c_str()), 0);
  // These two links dangle, as their target does not exist. A check that follows links would find
  // the names free, yet SELECT and CONVERT must report them as taken.
  ASSERT_EQ(::symlink("made-through-a-link", dir.file("Y.DE").c_str()), 0);
  ASSERT_EQ(::symlink("made-through-a-link", dir.file("IN.DE").c_str()), 0);

  Outcome listos = runIn(dir, {"LISTOS", "", "1", "010180", "123179"},
                         {{"DEUSERID", "rel"}, {"DEPRINTER", dir.file("report.prn")}});
  EXPECT_EQ(listos.status, 0) << listos;
  EXPECT_NE(fixture::readHostFile(dir.file("report.prn")).find("GRAND"), std::string::npos);
  Outcome select = runIn(dir, {"SELECT", "X", "Y", "1", "1"});
  EXPECT_EQ(select.status, 1) << select;
  EXPECT_EQ(select.out, "Y.DE already exists on the disk!\nTask Canceled!\n");
  Outcome convert = runIn(dir, {"CONVERT", "IN.TXT", "20"});
  EXPECT_EQ(convert.status, 1) << convert;
  EXPECT_EQ(convert.out, "IN.DE already exists on the disk!\nTask Canceled!\n");

  EXPECT_EQ(fixture::readHostFile(dir.file("precious")), "the user's own");
  EXPECT_FALSE(fixture::readHostFile(dir.file("made-through-a-link")).size() > 0);
  struct stat st;
  for (const char* link : {"ZJDTAREL.SYS", "ZJSRTREL.SYS", "Y.DE", "IN.DE"}) {
    // lstat looks at the link itself; stat would follow it and fail on the dangling ones. The
    // links must still be links, not replaced by regular files.
    EXPECT_EQ(::lstat(dir.file(link).c_str(), &st), 0) << link;
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
  }
}

// Opening a FIFO for reading normally blocks until a writer comes, and none ever does here. Each
// task must therefore notice the file type and give its usual refusal.
TEST(Names, AFifoIsRefusedWithoutWaitingAndNeverDeleted) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("X.DE").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(dir.file("DEHIST.SYS").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(dir.file("X.FMT").c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> args;
    std::string transcript;
  } cases[] = {
      {{"PURGE", "X"}, "X.DE is empty or not a valid Data Entry file!\nTask Canceled!\n"},
      {{"CHGLEN", "X", "20"}, "X.DE is empty or not a valid Data Entry file!\nTask Canceled!\n"},
      {{"CONVERT", "X.DE", "20"}, "Path/file access error!\nTask Canceled!\n"},
      {{"LISTOS", "", "1", "010180", "123199"}, "Path/file access error!\nTask Canceled!\n"},
      {{"PURGOS", "", "123199"}, "Path/file access error!\nTask Canceled!\n"},
      {{"SHOWOS", ""}, "Path/file access error!\nTask Canceled!\n"},
      {{"CONVFMT"}, "X.FMT has not been changed.\nPath/file access error!\nTask Canceled!\n"},
  };
  for (const Case& c : cases) {
    Outcome run = runIn(dir, c.args);  // a wait on the FIFO would run into the harness's time limit
    EXPECT_EQ(run.status, 1) << c.args[0];
    EXPECT_EQ(run.out, c.transcript) << c.args[0];
  }
  Outcome status = runIn(dir, {"STATUS"});
  EXPECT_EQ(status.status, 0) << status;
  struct stat st;
  for (const char* fifo : {"X.DE", "DEHIST.SYS", "X.FMT"}) {
    EXPECT_EQ(::lstat(dir.file(fifo).c_str(), &st), 0) << fifo;
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << fifo;
  }
  // The three FIFOs and nothing else: a refused task leaves no work file or backup.
  EXPECT_EQ(fixture::filesIn(dir).size(), 3u);
}

TEST(ConcurrentRuns, TwoListosRunsOfOneOperatorShareNothingButTheHistory) {
  const std::string history = longHistory(20000);
  TempDir dir;
  TempDir control;
  fixture::writeHostFile(dir.file("DEHIST.SYS"), history);
  // The printout of a run with nothing beside it is the yardstick for both concurrent runs. The
  // size check keeps an empty or cut-off report from serving as one.
  std::string alone;
  {
    TempDir single;
    fixture::writeHostFile(single.file("DEHIST.SYS"), history);
    const Outcome run = runIn(single, {"LISTOS", "", "2", "010180", "123179"}, {{"DEPRINTER", single.file("r.prn")}});
    ASSERT_EQ(run.status, 0) << run;
    alone = fixture::readHostFile(single.file("r.prn"));
    ASSERT_GT(alone.size(), 1000000u);
  }
  // Printouts go to `control`, so that `dir` can be checked at the end for holding the history
  // alone.
  auto listos = [&](const std::string& printout, const std::string& hook) {
    return runIn(dir, {"LISTOS", "", "2", "010180", "123179"},
                 {{"DEUSERID", "ANN"}, {"DEPRINTER", control.file(printout)}, {"BRAMBLE_TEST_HOOK", hook}});
  };
  // The first run stopped half way through reading the history; the second, of the same
  // operator, runs from start to end meanwhile.
  PausePoint pause(control.path());
  // std::launch::async matters: a deferred call would not start until get(), and the wait for the
  // pause would be in vain. The rule stops the run at its second read of the history.
  auto first = std::async(std::launch::async, [&] { return listos("a.prn", "op=read file=DEHIST.SYS at=2 " + pause.rule()); });
  ASSERT_NE(pause.reached(), "");
  const Outcome second = listos("b.prn", "");
  EXPECT_EQ(second.status, 0) << "the second run" << second;
  // The answer has to come before get(), since the first run stays paused until it is given.
  pause.answer("go");
  const Outcome paused = first.get();
  EXPECT_EQ(paused.status, 0) << "the paused run" << paused;
  EXPECT_EQ(fixture::readHostFile(control.file("a.prn")), alone);
  EXPECT_EQ(fixture::readHostFile(control.file("b.prn")), alone);
  EXPECT_EQ(fixture::filesIn(dir), (Files{{"DEHIST.SYS", history}}));  // neither leaves a file
}

// A rewriting task and the file whose permissions it must pass on.
struct PermissionCase {
  std::vector<std::string> args;
  std::string file;
  mode_t mode;
};

// None of these modes is 0644, what a new file usually gets under umask 022. That umask would also
// cut 0664 to 0644, so a mode merely requested at creation would show up.
const PermissionCase kPermissionCases[] = {
    {{"CHGLEN", "X", "40"}, "X.DE", 0640},
    {{"INSERT", "X"}, "X.DE", 0664},
    {{"PURGE", "X"}, "X.DE", 0640},
    {{"CONVERT", "X.TXT", "20"}, "X.TXT", 0604},
    {{"PURGOS", "", "123191"}, "DEHIST.SYS", 0660},
};

// Runs the task on its file with the case's mode (given to `owner`:`group` unless `owner` is
// -1) and returns the status of the file that took its place.
struct stat rewritten(const PermissionCase& c, uid_t owner, gid_t group) {
  TempDir dir;
  // For CONVERT only the text is written, because an X.DE already present would make the task
  // refuse.
  if (c.file == "X.TXT") {
    fixture::writeHostFile(dir.file("X.TXT"), "LINE\r\n");
  } else {
    fixture::writeHostFile(dir.file("X.DE"), fixture::buildDataFile(DataFileSpec{}));
  }
  fixture::writeHostFile(dir.file("DEHIST.SYS"), fixture::buildHistory(fixture::sampleHistory()));
  EXPECT_EQ(::chmod(dir.file(c.file).c_str(), c.mode), 0);
  if (owner != static_cast<uid_t>(-1)) {
    EXPECT_EQ(::chown(dir.file(c.file).c_str(), owner, group), 0);
  }
  Outcome run = runIn(dir, c.args);
  EXPECT_EQ(run.status, 0) << c.args[0] << run.out;
  // CONVERT leaves its result under another name, so the mode of X.TXT has to turn up on X.DE.
  const std::string result = c.file == "X.TXT" ? "X.DE" : c.file;
  // Zeroed, so that if stat fails the caller compares against mode 0, which no case uses.
  struct stat st {};
  EXPECT_EQ(::stat(dir.file(result).c_str(), &st), 0) << c.args[0];
  return st;
}

TEST(Permissions, ARewrittenFileKeepsItsMode) {
  for (const PermissionCase& c : kPermissionCases) {
    // The mask drops the file type bits: 0100640 becomes 0640. The two -1 values leave owner and
    // group as they are.
    EXPECT_EQ(rewritten(c, static_cast<uid_t>(-1), static_cast<gid_t>(-1)).st_mode & 07777, c.mode) << c.args[0];
  }
}

TEST(Permissions, RunAsRootARewrittenFileKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
  for (const PermissionCase& c : kPermissionCases) {
    // Plain numbers do for chown, no such accounts need exist. Both differ from root's 0, which a
    // file newly made by this run would normally carry as its owner.
    struct stat st = rewritten(c, 4242, 4343);
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.args[0];
    EXPECT_EQ(st.st_uid, 4242u) << c.args[0];
    EXPECT_EQ(st.st_gid, 4343u) << c.args[0];
  }
}

TEST(Drives, AWorkingDirectoryOutsideDriveCIsListedAndReturnedTo) {
  TempDir root;
  TempDir work;
  fixture::writeHostFile(work.file("X.DE"), fixture::buildDataFile(DataFileSpec{}));
  // Drive C points at an empty directory while X.DE lies only in the working directory, so a line
  // starting with X shows that the latter was listed.
  Outcome status = bramble({{"STATUS"}, {{"DEDRIVE_C", root.path()}}, "", work.path()});
  EXPECT_EQ(status.status, 0) << status;
  EXPECT_NE(status.out.find("\nX      "), std::string::npos) << status.out;
}

}  // namespace
}  // namespace bramble::e2e
