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

#include "data_file_builder.h"
#include "history_builder.h"
#include "harness.h"
#include "test_platform.h"

namespace bramble::e2e {
namespace {

using fixture::DataFileSpec;
using fixture::TempDir;
using Files = std::map<std::string, std::string>;

Outcome runIn(const TempDir& dir, std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
  return bramble({std::move(args), std::move(env), "", dir.path()});
}

// A data file of 16,000 records of 1,000 bytes with format codes: large enough for a kill to
// fall into the writing.
std::string largeDataFile() {
  DataFileSpec spec;
  spec.recLength = 1000;
  spec.formatCodes = true;
  spec.records = fixture::numberedRecords(16000, {5, 10000});
  spec.verifiedCount = 15000;
  spec.verifyPosition = 15000;
  return fixture::buildDataFile(spec);
}

// The sample history repeated to at least `records` records.
std::string longHistory(std::size_t records) {
  // Whole copies of the sample are appended, so the result may pass `records` by less than one
  // sample; the sample must hold at least one entry for the loop to end.
  std::vector<fixture::HistoryEntry> entries;
  const std::vector<fixture::HistoryEntry> sample = fixture::sampleHistory();
  while (entries.size() < records) entries.insert(entries.end(), sample.begin(), sample.end());
  return fixture::buildHistory(entries);
}

std::string largeText() {
  std::string text;
  for (int i = 0; i < 16000; ++i) text += "LINE " + std::to_string(i) + std::string(900, '.') + "\r\n";
  return text;
}

// One task and the input it starts from. `original` is a function, so the megabytes are built when
// a test calls it and not while the parameter list is registered.
struct KillCase {
  std::vector<std::string> args;
  std::string file;                          // the file the task replaces
  std::function<std::string()> original;     // its bytes
};

// GoogleTest finds this by argument-dependent lookup and prints the task's name in place of a byte
// dump of the struct.
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.args[0]; }

// Rewrites of files large enough for a kill or a signal to fall into the writing.
std::vector<KillCase> largeRewrites() {
  return {{{"CHGLEN", "X", "900"}, "X.DE", largeDataFile},
          {{"PURGE", "X"}, "X.DE", largeDataFile},
          {{"CONVERT", "X.DE", "900"}, "X.DE", largeText},
          {{"PURGOS", "", "123199"}, "DEHIST.SYS", [] { return longHistory(150000); }}};
}

class KilledRuns : public testing::TestWithParam<KillCase> {};

// First a whole run gives the finished directory and its duration; then the task is started afresh
// for each moment, killed, and its directory examined. SIGKILL cannot be caught, so the program
// has no chance to clean up: what is on the disk at that instant is all that counts.
TEST_P(KilledRuns, TheNameHoldsTheOriginalOrTheResultAndTheNextRunFinishes) {
  const KillCase& c = GetParam();
  const std::string original = c.original();
  Files finished;
  int cleanMs = 0;
  {
    TempDir dir;
    fixture::writeHostFile(dir.file(c.file), original);
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(runIn(dir, c.args).status, 0);
    cleanMs = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    finished = fixture::filesIn(dir);
  }
  int killed = 0;
  int caughtWriting = 0;  // a work file was left: the kill fell into the writing
  std::set<int> moments;  // spread over the time of a whole run
  // With a clean run of 158 ms the step is 160 / 16 = 10, giving 1, 11, 21 and so on up to 151 ms.
  // The set drops equal moments: at 6 ms the 16 values shrink to 1 to 8.
  for (int i = 0; i < 16; ++i) moments.insert(1 + i * (cleanMs + 2) / 16);
  for (int ms : moments) {
    TempDir dir;
    fixture::writeHostFile(dir.file(c.file), original);
    Outcome run = runPiped(BRAMBLE_BINARY, {c.args, {}, "", dir.path()}, ms);  // SIGKILL when the time is up
    const std::string where = "killed after " + std::to_string(ms) + " ms";
    Files after = fixture::filesIn(dir);
    // A killed run reports 128 + 9 = 137; one that is done before its time is up keeps its own
    // status and is not counted.
    if (run.status == 128 + SIGKILL) ++killed;
    // operator[] adds an empty entry when the name is missing, so a vanished file fails the check
    // below like a torn one.
    const std::string& named = after[c.file];
    EXPECT_TRUE(named == original || named == finished[c.file]) << where << ": a torn " << c.file;
    bool originalKept = false;
    for (const auto& [name, bytes] : after) {
      originalKept = originalKept || bytes == original;
      if (name.find(".$") != std::string::npos) ++caughtWriting;
    }
    // A clean run that leaves a second file has made a backup, so the original's bytes must then
    // exist under some name at every moment. Without a backup the original rightly goes once the
    // result has taken its name.
    const bool keepsBackup = finished.size() > 1;
    EXPECT_TRUE(originalKept || !keepsBackup) << where << ": the original is gone";
    // Where the result is already in place, another run would start from changed data and could
    // not be compared with `finished`.
    if (named != original) continue;
    // The user runs the task again: it finishes the job and clears what the killed run left.
    EXPECT_EQ(runIn(dir, c.args).status, 0) << where;
    EXPECT_EQ(fixture::filesIn(dir), finished) << where;
  }
  std::cout << c.args[0] << ": clean run " << cleanMs << " ms, " << killed << " runs killed, " << caughtWriting
            << " of them while writing\n";
  // Without these two checks the test could pass with no kill landing inside a rewrite, and so
  // prove nothing.
  EXPECT_GT(killed, 5);
  EXPECT_GT(caughtWriting, 0);
}

// The task's name becomes part of the test name, which GoogleTest requires to be unique, so a
// second case for the same task would need another way of naming.
INSTANTIATE_TEST_SUITE_P(LargeFiles, KilledRuns, testing::ValuesIn(largeRewrites()),
                         [](const testing::TestParamInfo<KillCase>& task) { return task.param.args[0]; });

TEST(TerminatedRuns, ASignalWhileARewriteWritesLeavesTheOriginalAndNoWorkFile) {
  for (const KillCase& c : largeRewrites()) {
    const std::string original = c.original();
    TempDir dir;
    fixture::writeHostFile(dir.file(c.file), original);
    // Terminated once its work file has begun to fill: well inside the rewrite.
    Streams streams;
    // Decides when the run is signalled. A work file is known by the ".$" in its name; an empty
    // one does not count, since nothing has been written to it yet.
    streams.signalWhen = [&] {
      for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        std::error_code ignored;
        if (entry.path().filename().string().find(".$") != std::string::npos && entry.file_size(ignored) > 0) {
          return true;
        }
      }
      return false;
    };
    // The time limit ends a run with SIGKILL, status 137, so a run that was never signalled cannot
    // pass for the expected 128 + 15 = 143.
    Outcome run = runPiped(BRAMBLE_BINARY, {c.args, {}, "", dir.path()}, 20000, streams);
    EXPECT_EQ(run.status, 128 + SIGTERM) << c.args[0] << run.out;
    Files after = fixture::filesIn(dir);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : after) names.push_back(name);
    EXPECT_EQ(names, std::vector<std::string>{c.file}) << c.args[0];  // no work file, no backup
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes of data on a failure.
    EXPECT_TRUE(after[c.file] == original) << c.args[0] << ": " << c.file << " is not the original";
  }
}

TEST(Names, SymlinksAreNeverWrittenThrough) {
  TempDir dir;
  fixture::writeHostFile(dir.file("precious"), "the user's own");
  fixture::writeHostFile(dir.file("DEHIST.SYS"), fixture::buildHistory(fixture::sampleHistory()));
  fixture::writeHostFile(dir.file("X.DE"), fixture::buildDataFile(DataFileSpec{}));
  fixture::writeHostFile(dir.file("IN.TXT"), "LINE\r\n");
  // The REL in these names matches the user id `rel` given to LISTOS below. The listing must
  // succeed all the same and leave both the links and their target as they are.
  ASSERT_EQ(::symlink("precious", dir.file("ZJDTAREL.SYS").c_str()), 0);
  ASSERT_EQ(::symlink("precious", dir.file("ZJSRTREL.SYS").c_str()), 0);
  // These two links point to a name that does not exist, so a check that follows links would take
  // Y.DE and IN.DE to be free. The refusals expected below show that the link itself counts as a
  // file.
  ASSERT_EQ(::symlink("made-through-a-link", dir.file("Y.DE").c_str()), 0);
  ASSERT_EQ(::symlink("made-through-a-link", dir.file("IN.DE").c_str()), 0);

  Outcome listos = runIn(dir, {"LISTOS", "", "1", "010180", "123179"},
                         {{"DEUSERID", "rel"}, {"DEPRINTER", dir.file("report.prn")}});
  EXPECT_EQ(listos.status, 0) << listos.out;
  EXPECT_NE(fixture::readHostFile(dir.file("report.prn")).find("GRAND"), std::string::npos);
  Outcome select = runIn(dir, {"SELECT", "X", "Y", "1", "1"});
  EXPECT_EQ(select.status, 1);
  EXPECT_EQ(select.out, "Y.DE already exists on the disk!\nTask Canceled!\n");
  Outcome convert = runIn(dir, {"CONVERT", "IN.TXT", "20"});
  EXPECT_EQ(convert.status, 1);
  EXPECT_EQ(convert.out, "IN.DE already exists on the disk!\nTask Canceled!\n");

  EXPECT_EQ(fixture::readHostFile(dir.file("precious")), "the user's own");
  EXPECT_FALSE(fixture::readHostFile(dir.file("made-through-a-link")).size() > 0);
  struct stat st;
  for (const char* link : {"ZJDTAREL.SYS", "ZJSRTREL.SYS", "Y.DE", "IN.DE"}) {
    EXPECT_EQ(::lstat(dir.file(link).c_str(), &st), 0) << link;
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
  }
}

TEST(Names, AFifoIsRefusedWithoutWaitingAndNeverDeleted) {
  TempDir dir;
  // Opening a FIFO for reading normally blocks until some process opens it for writing, and none
  // does here, so a plain open would hang the run.
  ASSERT_EQ(::mkfifo(dir.file("X.DE").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(dir.file("DEHIST.SYS").c_str(), 0600), 0);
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
  };
  for (const Case& c : cases) {
    Outcome run = runIn(dir, c.args);  // a wait on the FIFO would run into the harness's time limit
    EXPECT_EQ(run.status, 1) << c.args[0];
    EXPECT_EQ(run.out, c.transcript) << c.args[0];
  }
  Outcome status = runIn(dir, {"STATUS"});
  EXPECT_EQ(status.status, 0);
  struct stat st;
  for (const char* fifo : {"X.DE", "DEHIST.SYS"}) {
    EXPECT_EQ(::lstat(dir.file(fifo).c_str(), &st), 0) << fifo;
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << fifo;
  }
  // Just the two FIFOs are left, so no refused task leaves a work file or an output behind.
  EXPECT_EQ(fixture::filesIn(dir).size(), 2u);
}

TEST(ConcurrentRuns, EachRunHasItsOwnWorkFiles) {
  const std::string history = longHistory(20000);
  TempDir dir;
  fixture::writeHostFile(dir.file("DEHIST.SYS"), history);
  fixture::writeHostFile(dir.file("X.DE"), largeDataFile());
  std::string alone;
  {
    TempDir single;
    fixture::writeHostFile(single.file("DEHIST.SYS"), history);
    ASSERT_EQ(runIn(single, {"LISTOS", "", "2", "010180", "123179"}, {{"DEPRINTER", single.file("r.prn")}}).status, 0);
    alone = fixture::readHostFile(single.file("r.prn"));
    ASSERT_GT(alone.size(), 1000000u);
  }
  // Both listings use the same user id, so the id alone cannot keep their work files apart; only
  // the printouts differ in name.
  auto listos = [&](const std::string& printout) {
    return runIn(dir, {"LISTOS", "", "2", "010180", "123179"},
                 {{"DEUSERID", "ANN"}, {"DEPRINTER", dir.file(printout)}});
  };
  auto purge = [&] { return runIn(dir, {"PURGE", "X"}); };
  // std::launch::async starts a thread at once; the default policy may put the call off until
  // get(), and then the runs would follow one another and not meet.
  auto a = std::async(std::launch::async, listos, "a.prn");
  auto b = std::async(std::launch::async, listos, "b.prn");
  auto c = std::async(std::launch::async, purge);
  auto d = std::async(std::launch::async, purge);
  EXPECT_EQ(a.get().status, 0);
  EXPECT_EQ(b.get().status, 0);
  EXPECT_EQ(c.get().status, 0);
  EXPECT_EQ(d.get().status, 0);
  EXPECT_EQ(fixture::readHostFile(dir.file("a.prn")), alone);
  EXPECT_EQ(fixture::readHostFile(dir.file("b.prn")), alone);
  // Both purges made the same file; no work file of either is left.
  Files after = fixture::filesIn(dir);
  EXPECT_EQ(after.size(), 4u);  // DEHIST.SYS, X.DE and the two printouts
  // The reference is a single purge: a purge that starts from the other's result must change
  // nothing more.
  TempDir once;
  fixture::writeHostFile(once.file("X.DE"), largeDataFile());
  ASSERT_EQ(runIn(once, {"PURGE", "X"}).status, 0);
  EXPECT_EQ(after["X.DE"], fixture::readHostFile(once.file("X.DE")));
}

// A rewriting task and the file whose permissions it must pass on.
struct PermissionCase {
  std::vector<std::string> args;
  std::string file;
  mode_t mode;
};

// The modes differ from the usual 0644, so a file made anew with default permissions would be
// noticed. 0444 has no write bit, and INSERT must still succeed and pass it on.
const PermissionCase kPermissionCases[] = {
    {{"CHGLEN", "X", "40"}, "X.DE", 0640},
    {{"INSERT", "X"}, "X.DE", 0444},
    {{"PURGE", "X"}, "X.DE", 0640},
    {{"CONVERT", "X.TXT", "20"}, "X.TXT", 0604},
    {{"PURGOS", "", "123191"}, "DEHIST.SYS", 0660},
};

// Runs the task on its file with the case's mode (given to `owner`:`group` unless `owner` is
// -1) and returns the status of the file that took its place.
struct stat rewritten(const PermissionCase& c, uid_t owner, gid_t group) {
  TempDir dir;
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
  // CONVERT reads X.TXT and writes X.DE, so there the mode has to pass to a file of another name.
  const std::string result = c.file == "X.TXT" ? "X.DE" : c.file;
  struct stat st {};
  EXPECT_EQ(::stat(dir.file(result).c_str(), &st), 0) << c.args[0];
  return st;
}

TEST(Permissions, ARewrittenFileKeepsItsMode) {
  for (const PermissionCase& c : kPermissionCases) {
    // st_mode also holds the file type: a regular file of mode 0640 reads 0100640, and the mask
    // leaves 0640.
    EXPECT_EQ(rewritten(c, static_cast<uid_t>(-1), static_cast<gid_t>(-1)).st_mode & 07777, c.mode) << c.args[0];
  }
}

TEST(Permissions, RunAsRootARewrittenFileKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
  for (const PermissionCase& c : kPermissionCases) {
    // chown takes bare numbers, so these ids need no entry in the user database; as they differ, a
    // swap of owner and group would show.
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
  // `root` is empty, so the X in the listing can come only from the working directory, which lies
  // outside the directory given for drive C.
  Outcome status = bramble({{"STATUS"}, {{"DEDRIVE_C", root.path()}}, "", work.path()});
  EXPECT_EQ(status.status, 0) << status.out;
  EXPECT_NE(status.out.find("\nX      "), std::string::npos) << status.out;
}

}  // namespace
}  // namespace bramble::e2e
