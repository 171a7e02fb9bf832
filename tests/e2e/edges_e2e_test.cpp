// The edges of a Unix process: closed standard descriptors, crashes, a removed working
// directory, a spooler that never answers.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "data_file_builder.h"
#include "harness.h"
#include "history_builder.h"
#include "process_fixtures.h"
#include "test_platform.h"

namespace bramble::e2e {
namespace {

using fixture::TempDir;

// `command` run by the shell in `dir`, with the built bramble as "$B" (the shell closes and
// redirects the descriptors as a user's shell does).
Outcome shell(const TempDir& dir, const std::string& command, std::map<std::string, std::string> env = {}) {
  env["B"] = BRAMBLE_BINARY;
  return runPiped("/bin/sh", {{"-c", command}, env, "", dir.path()});
}

// True once process `pid` has ended (gone, or a zombie left for its new parent to reap);
// false when it is still running after `timeoutMs` (a hang, not a slow machine).
bool processEnded(pid_t pid, int timeoutMs = 30000) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;  // gone already
  pollfd p{fd, POLLIN, 0};
  const int ready = ::poll(&p, 1, timeoutMs);  // readable once the process has ended
  ::close(fd);
  return ready == 1;
}

TEST(ClosedDescriptors, NoFileTakesThePlaceOfAStandardStream) {
  for (const char* closed : {"<&-", ">&-", "2>&-", "<&- >&- 2>&-"}) {
    TempDir dir;
    const std::string history = fixture::buildHistory(fixture::sampleHistory());
    fixture::writeHostFile(dir.file("DEHIST.SYS"), history);
    Outcome run = shell(dir, std::string("\"$B\" LISTOS . 1 010101 010101 ") + closed, {{"DEPRINTER", "r.prn"}});
    EXPECT_EQ(fixture::readHostFile(dir.file("DEHIST.SYS")), history) << closed;
    EXPECT_EQ(run.status, 1) << closed;  // nothing was selected

    // The output's first record is a record, not the screen's title.
    const fixture::DataFileSpec spec = finished(3, "KVB ");
    fixture::writeHostFile(dir.file("F01.DE"), fixture::buildDataFile(spec));
    run = shell(dir, std::string("\"$B\" PROCESS OUT '*' ") + closed);
    EXPECT_EQ(run.status, 0) << closed << run.err;
    EXPECT_EQ(fixture::readHostFile(dir.file("OUT")), outputOf(spec) + "\x1a") << closed;
  }
}

TEST(ClosedDescriptors, AClosedKeyboardAnswersNoPrompt) {
  TempDir dir;
  // Processed in an earlier run: a script is asked nothing and gets the Part's behaviour,
  // but a file not verified under a "W" rule is asked about, and the end of the keys skips it.
  fixture::DataFileSpec spec = finished(3, "K   ");
  spec.verifyRule = 'W';
  const std::string before = fixture::buildDataFile(spec);
  fixture::writeHostFile(dir.file("F01.DE"), before);
  Outcome run = shell(dir, "\"$B\" PROCESS OUT F01 <&-");
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_EQ(fixture::readHostFile(dir.file("F01.DE")), before);
  EXPECT_FALSE(exists(dir.file("OUT"))) << fixture::readHostFile(dir.file("OUT"));
}

TEST(WorkingDirectory, ARemovedOneIsAnErrorAndNothingHappensElsewhere) {
  TempDir dir;
  ::mkdir(dir.file("gone").c_str(), 0755);
  for (const char* task : {"STATUS", "CONVERT IN.TXT 80", "PURGE X"}) {
    Outcome run = shell(dir, std::string("cd gone && rmdir ../gone && exec \"$B\" ") + task);
    EXPECT_EQ(run.status, 1) << task;
    EXPECT_EQ(run.out, "") << task;  // no listing of another directory, no task begun
    EXPECT_EQ(run.err, "bramble: the working directory no longer exists; change to one that does and run again\n")
        << task;
    ::mkdir(dir.file("gone").c_str(), 0755);
  }
}

TEST(WorkingDirectory, OneRemovedDuringARunIsNotTakenForTheRoot) {
  TempDir dir;
  const std::string work = dir.file("gone");
  ::mkdir(work.c_str(), 0755);
  fixture::writeHostFile(work + "/ZQXGONE.TXT", "A LINE\r\nANOTHER\r\n");
  PausePoint pause(dir.path());
  Streams streams;
  // CONVERT stops before it makes its work file; meanwhile its directory goes
  std::thread remover([&] {
    if (pause.reached().empty()) return;
    ::unlink((work + "/ZQXGONE.TXT").c_str());
    ::rmdir(work.c_str());
    pause.answer("go");
  });
  Outcome run = bramble({{"CONVERT", "ZQXGONE.TXT", "40"}, {{"BRAMBLE_TEST_HOOK", "op=create " + pause.rule() + "; log=" + dir.file("ops")}}, "", work});
  remover.join();
  EXPECT_EQ(run.status, 1) << run;
  // The work file could not be made: nothing was written anywhere (a work file made at the root
  // would have been written, then removed when the run failed).
  const std::string ops = fixture::readHostFile(dir.file("ops"));
  EXPECT_EQ(ops.find("\nwrite "), std::string::npos) << ops;
  bool madeAtTheRoot = false;
  for (const auto& entry : std::filesystem::directory_iterator("/")) {
    if (entry.path().filename().string().rfind("ZQXGONE", 0) != 0) continue;
    madeAtTheRoot = true;
    std::filesystem::remove(entry.path());
  }
  EXPECT_FALSE(madeAtTheRoot);
}

// ---- crashes

#ifdef BRAMBLE_SANITIZERS
constexpr bool kOwnCrashHandlers = false;
#else
constexpr bool kOwnCrashHandlers = true;
#endif

TEST(Crashes, TheTerminalIsGivenBackAndTheRunEndsAsTheCrashWould) {
  struct Case {
    const char* answer;  // what the run does at the paused file operation
    int status;
    const char* stderrHas;
  } cases[] = {
      {"signal SEGV", 128 + SIGSEGV, ""},
      {"signal ABRT", 128 + SIGABRT, ""},
      {"signal BUS", 128 + SIGBUS, ""},
      {"signal FPE", 128 + SIGFPE, ""},
      {"throw bad_alloc", 1, "bramble: out of memory; the task was stopped"},
      {"throw logic_error", 1, "bramble: the program stopped on an internal error: thrown by BRAMBLE_TEST_HOOK"},
  };
  for (const Case& c : cases) {
    const bool signalled = c.status > 128;
    if (signalled && !kOwnCrashHandlers) continue;
    TempDir dir;
    fixture::writeHostFile(dir.file("F01.DE"), fixture::buildDataFile(finished(3)));
    PausePoint pause(dir.path());
    PtySession term(BRAMBLE_BINARY, {{"PURGE", "F01"}, {{"BRAMBLE_TEST_HOOK", "op=open " + pause.rule()}}, "", dir.path()});
    ASSERT_NE(pause.reached(), "") << c.answer;
    EXPECT_FALSE(term.inLineMode()) << c.answer;
    pause.answer(c.answer);
    EXPECT_EQ(term.waitForExit(), c.status) << c.answer;
    EXPECT_TRUE(term.inLineMode()) << c.answer;
    EXPECT_NE(term.written().find(c.stderrHas), std::string::npos) << c.answer;
    // the Alt key as the terminal sent it before the program asked for Esc
    EXPECT_NE(term.written().rfind("\x1b[?1036l"), std::string::npos) << c.answer;
    EXPECT_EQ(fixture::readHostFile(dir.file("F01.DE")), fixture::buildDataFile(finished(3))) << c.answer;
  }
  if (!kOwnCrashHandlers) GTEST_SKIP() << "the sanitizers report crashes from their own handlers";
}

// ---- a spooler that never answers

struct HungSpooler {
  explicit HungSpooler(const TempDir& where) : dir(where) {
    // It reads nothing and never ends; the shell and its child both say who they are.
    fixture::writeHostFile(dir.file("bin/lp"), "#!/bin/sh\necho $$ > \"" + dir.file("lp.pid") + "\"\nsleep 600 &\necho $! > \"" +
                                                   dir.file("sleep.pid") + "\"\nwait\n");
    ::chmod(dir.file("bin/lp").c_str(), 0755);
  }
  std::map<std::string, std::string> env(const std::string& timeout) const {
    return {{"PATH", dir.file("bin") + ":/usr/bin:/bin"}, {"DEPRINTER_TIMEOUT", timeout}};
  }
  // Both processes of the stand-in have ended.
  bool ended() const {
    for (const char* name : {"lp.pid", "sleep.pid"}) {
      const pid_t pid = std::atoi(fixture::readHostFile(dir.file(name)).c_str());
      if (pid <= 0 || !processEnded(pid)) return false;
    }
    return true;
  }
  bool started() const { return !fixture::readHostFile(dir.file("sleep.pid")).empty(); }
  const TempDir& dir;
};

void writeDataFiles(const TempDir& dir) {
  for (const char* name : {"A.DE", "B.DE"}) fixture::writeHostFile(dir.file(name), fixture::buildDataFile(finished(3)));
}

TEST(HungSpooler, TheTimeLimitEndsItWithError24) {
  TempDir dir;
  ::mkdir(dir.file("bin").c_str(), 0755);
  writeDataFiles(dir);
  HungSpooler lp(dir);
  Outcome run = runPiped(BRAMBLE_BINARY, {{"STATUS", ".", "PRINT"}, lp.env("1"), "", dir.path()});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_NE(run.out.find("Your printer has timed out!\nTask Canceled!\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nA "), std::string::npos) << run.out;  // the listing is whole
  EXPECT_NE(run.err.find("lp: the print spooler did not answer within 1 seconds and was ended"), std::string::npos)
      << run.err;
  EXPECT_TRUE(lp.ended());
}

TEST(HungSpooler, ASignalEndsItAndKeepsTheTranscript) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    TempDir dir;
    ::mkdir(dir.file("bin").c_str(), 0755);
    writeDataFiles(dir);
    HungSpooler lp(dir);
    Streams streams;
    streams.outputFile = dir.file("transcript");
    streams.signal = sig;
    // the run waits for the spooler with the listing made
    streams.signalWhen = [&] { return lp.started() && fixture::readHostFile(dir.file("transcript")).find("B ") != std::string::npos; };
    Outcome run = runPiped(BRAMBLE_BINARY, {{"STATUS", ".", "PRINT"}, lp.env("600"), "", dir.path()}, 60000, streams);
    EXPECT_EQ(run.status, 128 + sig) << run;
    const std::string transcript = fixture::readHostFile(dir.file("transcript"));
    EXPECT_NE(transcript.find("\nA "), std::string::npos) << sig << transcript;
    EXPECT_TRUE(lp.ended()) << sig;
  }
}

}  // namespace
}  // namespace bramble::e2e
