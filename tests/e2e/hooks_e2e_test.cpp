// The test hook of the built program: a run stopped at a chosen file operation until the test
// lets it go on, fail there, or end there by a signal.
#include <gtest/gtest.h>

#include <csignal>
#include <future>

#include "data_file_builder.h"
#include "harness.h"
#include "test_platform.h"

namespace bramble::e2e {
namespace {

using fixture::TempDir;

// PURGE has to change these bytes, which the first test asserts; if it left them alone, comparing
// with the original would prove nothing.
std::string dataFile() {
  fixture::DataFileSpec spec;
  spec.records = fixture::numberedRecords(40, {3, 7});
  return fixture::buildDataFile(spec);
}

// Runs `PURGE X` in `dir` and blocks until the program has ended, so a test that has to answer a
// pause starts it on another thread. Empty `rules` serve as the plain run.
Outcome purge(const TempDir& dir, const std::string& rules) {
  return bramble({{"PURGE", "X"}, {{"BRAMBLE_TEST_HOOK", rules}}, "", dir.path()});
}

// A name such as X.$00 marks the new file that the rewrite builds beside X.DE.
bool hasWorkFile(const TempDir& dir) {
  for (const auto& [name, bytes] : fixture::filesIn(dir)) {
    if (name.find(".$") != std::string::npos) return true;
  }
  return false;
}

TEST(TestHook, HoldsARunAtTheChosenOperationUntilTheTestLetsItGoOn) {
  const std::string original = dataFile();
  std::string purged;
  {
    TempDir clean;
    fixture::writeHostFile(clean.file("X.DE"), original);
    ASSERT_EQ(purge(clean, "").status, 0);
    purged = fixture::readHostFile(clean.file("X.DE"));
    ASSERT_NE(purged, original);
  }
  TempDir dir;
  TempDir control;  // the FIFOs, apart from the files the run sees
  fixture::writeHostFile(dir.file("X.DE"), original);
  PausePoint pause(control.path());
  // `run` is declared after `dir` and `pause`, which the lambda holds by reference: when an
  // assertion leaves the test early, the future is destroyed first and waits for its thread, so
  // both are still there.
  auto run = std::async(std::launch::async, [&] { return purge(dir, "op=write at=1 " + pause.rule()); });
  const std::string at = pause.reached();
  ASSERT_NE(at.find("write "), std::string::npos) << at;
  // Stopped inside the rewrite: the original as it was, the new file begun beside it.
  EXPECT_EQ(fixture::readHostFile(dir.file("X.DE")), original);
  EXPECT_TRUE(hasWorkFile(dir));
  pause.answer("go");
  Outcome done = run.get();
  EXPECT_EQ(done.status, 0) << done;
  EXPECT_EQ(fixture::filesIn(dir), (std::map<std::string, std::string>{{"X.DE", purged}}));
}

// One PausePoint serves the three runs in turn, since each is answered and has ended before the
// next starts. A failed write ends in status 1; the signals give 128 + 15 = 143 and 128 + 9 = 137.
TEST(TestHook, MakesTheOperationFailOrTheRunEndBySignalThere) {
  const std::string original = dataFile();
  TempDir control;
  PausePoint pause(control.path());
  struct Case {
    std::string answer;
    int status;
  } cases[] = {{"fail EIO", 1}, {"signal TERM", 128 + SIGTERM}, {"signal KILL", 128 + SIGKILL}};
  for (const Case& c : cases) {
    TempDir dir;
    fixture::writeHostFile(dir.file("X.DE"), original);
    auto run = std::async(std::launch::async, [&] { return purge(dir, "op=write at=1 " + pause.rule()); });
    ASSERT_NE(pause.reached(), "") << c.answer;
    pause.answer(c.answer);
    Outcome done = run.get();
    EXPECT_EQ(done.status, c.status) << c.answer << "\n" << done.out << done.err;
    // SIGKILL leaves the program no chance to clean up, so the original survives only if it was
    // not touched before this write.
    EXPECT_EQ(fixture::readHostFile(dir.file("X.DE")), original) << c.answer;
    if (c.answer == "fail EIO") {
      EXPECT_NE(done.out.find("X.DE has not been changed.\nDevice I/O Error!"), std::string::npos) << done.out;
    }
  }
  // Without a pause: the rule's own action.
  TempDir dir;
  fixture::writeHostFile(dir.file("X.DE"), original);
  EXPECT_EQ(purge(dir, "op=write at=1 signal=KILL").status, 128 + SIGKILL);
  EXPECT_EQ(fixture::readHostFile(dir.file("X.DE")), original);
}

TEST(TestHook, RulesThatCannotBeReadStopTheRunBeforeItBegins) {
  TempDir dir;
  fixture::writeHostFile(dir.file("X.DE"), dataFile());
  Outcome run = purge(dir, "op=write at=first fail=EIO");
  EXPECT_EQ(run.status, 2) << run;
  EXPECT_EQ(run.err, "bramble: BRAMBLE_TEST_HOOK: at=first is no operation\n");
  EXPECT_EQ(run.out, "");
}

TEST(TestHook, LogsEveryOperationOfARunAsItHappens) {
  TempDir dir;
  TempDir control;
  fixture::writeHostFile(dir.file("X.DE"), dataFile());
  const std::string log = control.file("ops.log");
  EXPECT_EQ(purge(dir, "log=" + log + "; op=sync signal=KILL").status, 128 + SIGKILL);
  const std::string lines = fixture::readHostFile(log);
  EXPECT_EQ(lines.rfind("open X.DE\n", 0), 0u) << lines;
  EXPECT_NE(lines.find("\nsync "), std::string::npos) << lines;
  // The search starts at size - 2 to pass over the final newline: in "open X.DE\nsync Y\n", 17
  // bytes, it starts at 15, finds the newline at 9 and compares from 10. The sync at which the run
  // was killed is thus the last line logged.
  EXPECT_EQ(lines.substr(lines.rfind('\n', lines.size() - 2) + 1, 5), "sync ") << lines;
}

}  // namespace
}  // namespace bramble::e2e
