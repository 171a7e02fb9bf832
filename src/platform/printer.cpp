/*
 * Sends printed bytes to a file or device, or through a pipe to an `lp` process, as makePrinter
 * reads from the environment. Both printers open their target at the first write and share
 * writeToPrinter, whose poll on a non-blocking descriptor bounds each wait. For the spooler,
 * finish closes the pipe before it waits for the process, and the exit status then counts towards
 * the result. A global holds the spooler's pid from start until finish has waited for it, so that
 * a signal handler can end it.
 */
#include "platform/printer.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/environment.h"

extern char** environ;

namespace bramble {
namespace {

constexpr int kDefaultTimeoutMs = 30000;

// The process group of the spooler of the job under way, for a signal handler to end; 0: none.
volatile std::sig_atomic_t g_spoolerGroup = 0;

// Ends the spooler and whatever it started: they have their own process group.
void endSpooler(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
}

// Whole milliseconds left, rounded down and never negative, since poll takes a negative time-out
// as no limit. With 0.4 ms left the result is 0, which waitForSpooler takes as expired.
int remainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

// Reads the group once, so the test and the kill use the same value. The test matters because kill
// with process 0 signals the caller's own group.
void endSpoolerInSignal() {
  const pid_t group = g_spoolerGroup;
  if (group > 0) endSpooler(group);
}

int printerTimeoutMs(const std::optional<std::string>& seconds) {
  if (!seconds || seconds->empty()) return kDefaultTimeoutMs;
  char* end = nullptr;
  const double value = std::strtod(seconds->c_str(), &end);
  // The whole text must be a number above 0: "30s" stops at the s, and the negated comparison also
  // turns away NaN.
  if (end == nullptr || *end != '\0' || !(value > 0)) return kDefaultTimeoutMs;
  // The cap comes before the conversion, so a huge value cannot overflow the int: "1e9" gives
  // 86400000. Adding 0.5 rounds to the nearest millisecond.
  return static_cast<int>(std::min(value, 86400.0) * 1000 + 0.5);
}

ErrorCode writeToPrinter(int fd, std::string_view bytes, int timeoutMs, const std::function<void()>& beforeWait) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (beforeWait) beforeWait();
      pollfd p{fd, POLLOUT, 0};
      // The limit applies to each wait, not to the whole text: accepted bytes or an interrupted
      // poll lead to a new write and, if that would block, to a full timeoutMs again.
      int ready = ::poll(&p, 1, timeoutMs);
      if (ready == 0) return kPrinterTimeout;
      if (ready < 0 && errno != EINTR) return kPrinterNotReady;
      continue;
    }
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT)) return kPrinterOutOfPaper;
    return kPrinterNotReady;
  }
  return kOk;
}

// ---- FilePrinter

FilePrinter::FilePrinter(std::string path, int timeoutMs) : path_(std::move(path)), timeoutMs_(timeoutMs) {
  if (!path_.empty() && path_[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) != nullptr) path_ = std::string(cwd) + "/" + path_;
  }
}

FilePrinter::~FilePrinter() {
  if (fd_ >= 0) ::close(fd_);
}

ErrorCode FilePrinter::write(std::string_view bytes) {
  if (fd_ < 0) {
    // O_NONBLOCK makes a busy device answer EAGAIN rather than block, which lets writeToPrinter
    // apply its time limit; O_APPEND puts each write after what the file already holds.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd_ < 0) return kPrinterNotReady;
  }
  return writeToPrinter(fd_, bytes, timeoutMs_);
}

ErrorCode FilePrinter::finish() {
  if (fd_ < 0) return kOk;
  int result = ::close(fd_);
  fd_ = -1;
  // Some file systems report a full disk or quota only at close, after every write has seemed to
  // succeed.
  if (result != 0 && (errno == ENOSPC || errno == EDQUOT)) return kPrinterOutOfPaper;
  return result == 0 || errno == EINTR ? kOk : kPrinterNotReady;
}

// ---- SpoolerPrinter

SpoolerPrinter::SpoolerPrinter(int timeoutMs, std::function<void()> beforeWait)
    : timeoutMs_(timeoutMs), beforeWait_(std::move(beforeWait)) {}

SpoolerPrinter::~SpoolerPrinter() {
  if (fd_ >= 0 || pid_ > 0) static_cast<void>(finish());  // the spooler must not stay behind; nobody is left to tell
  if (errors_ >= 0) ::close(errors_);
}

void SpoolerPrinter::keepReason(const std::string& own) {
  std::string said = own;
  if (said.empty() && errors_ >= 0) {
    char text[4096];
    // Reads from offset 0 with pread, because the spooler's standard error shares this
    // descriptor's file offset and its writes have moved it past the text.
    ssize_t n = ::pread(errors_, text, sizeof text, 0);
    if (n > 0) said.assign(text, static_cast<std::size_t>(n));
    while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
  }
  if (said.empty()) said = "lp: the print job failed";
  reason_ = said +
            "\nbramble: to print into a file instead, set DEPRINTER to its name (DEPRINTER=printout.txt)\n";
}

ErrorCode SpoolerPrinter::start() {
  failed_ = false;
  timedOut_ = false;
  reason_.clear();
  if (errors_ >= 0) ::close(errors_);
  errors_ = ::memfd_create("lp-errors", MFD_CLOEXEC);
  int pipeFds[2];
  // O_CLOEXEC keeps the write end out of the spooler: if it held a copy, closing fd_ would never
  // give it the end of its input.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return kPrinterNotReady;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A process group of its own, so that it and what it starts can be ended together; the
  // signals as a program expects them, not as this one holds them.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Group 0 gives the child a group numbered like its own pid, which is why endSpooler can pass
  // -pid to kill.
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (errors_ >= 0) {
    posix_spawn_file_actions_adddup2(&actions, errors_, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  char lp[] = "lp";
  char silent[] = "-s";
  char titleFlag[] = "-t";
  char title[] = "bramble";
  char* argv[] = {lp, silent, titleFlag, title, nullptr};
  pid_t pid = -1;
  int result = posix_spawnp(&pid, "lp", &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(pipeFds[0]);
  if (result != 0) {
    ::close(pipeFds[1]);
    keepReason(std::string("lp: the print spooler cannot be started: ") + std::strerror(result));
    return kPrinterNotReady;
  }
  pid_ = pid;
  g_spoolerGroup = pid;
  fd_ = pipeFds[1];
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  return kOk;
}

ErrorCode SpoolerPrinter::write(std::string_view bytes) {
  if (fd_ < 0) {
    if (pid_ > 0) return kPrinterNotReady;  // the job already failed
    if (ErrorCode code = start()) return code;
  }
  std::string text;
  text.reserve(bytes.size() + 16);
  for (char c : bytes) {
    // A CR is held back until the next byte, even across calls, and written only if that byte is
    // no LF: "A\r\nB" comes out as "A\nB", while "A\rB" keeps its CR.
    if (pendingCr_ && c != '\n') text += '\r';
    pendingCr_ = c == '\r';
    if (pendingCr_) continue;
    if (c == '\n' || c == '\f' || c == '\t') {
      text += c;
    } else {
      appendUtf8(text, cp437ToUnicode(static_cast<std::uint8_t>(c)));
    }
  }
  ErrorCode code = writeToPrinter(fd_, text, timeoutMs_, beforeWait_);
  // A failed write closes the pipe but leaves pid_ set, so further writes are refused until finish
  // has waited for the spooler.
  if (code != kOk) {
    ::close(fd_);
    fd_ = -1;
    failed_ = true;
    if (code == kPrinterTimeout) {
      timedOut_ = true;
      endSpooler(pid_);  // it takes nothing more: no wait for its end
    }
  }
  return code;
}

ErrorCode SpoolerPrinter::finish() {
  ErrorCode code = kOk;
  if (fd_ >= 0) {
    // A CR held back at the end of the job has no next byte to settle it, so it goes out now.
    if (pendingCr_) code = writeToPrinter(fd_, "\r", timeoutMs_, beforeWait_);
    if (code == kPrinterTimeout) {
      timedOut_ = true;
      endSpooler(pid_);
    }
    ::close(fd_);
    fd_ = -1;
  }
  pendingCr_ = false;
  if (pid_ > 0) {
    int status = 0;
    if (waitForSpooler(status) != kOk) timedOut_ = true;
    pid_ = -1;
    g_spoolerGroup = 0;
    if (timedOut_) {
      code = kPrinterTimeout;
      keepReason("lp: the print spooler did not answer within " + std::to_string((timeoutMs_ + 999) / 1000) +
                 " seconds and was ended (DEPRINTER_TIMEOUT sets the limit in seconds)");
    } else {
      if (code == kOk && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) code = kPrinterNotReady;
      // The failed write already returned its own code, so failed_ only makes sure that the reason
      // is kept, even when the spooler exits with 0.
      if (code != kOk || failed_) keepReason("");
    }
  }
  return code;
}

ErrorCode SpoolerPrinter::waitForSpooler(int& status) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_);
  // A descriptor that becomes readable when the spooler ends; without one, a look every 20 ms.
  const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  bool shown = false;
  ErrorCode code = kOk;
  for (;;) {
    // Asked before the first poll, so that a spooler already gone costs no wait and no call of
    // beforeWait_.
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_ || (done < 0 && errno != EINTR)) break;
    const int left = remainingMs(deadline);
    if (left == 0) {
      endSpooler(pid_);
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      code = kPrinterTimeout;
      break;
    }
    if (!shown && beforeWait_) beforeWait_();
    shown = true;
    pollfd p{ended, POLLIN, 0};
    if (ended >= 0) {
      ::poll(&p, 1, left);
    } else {
      ::poll(nullptr, 0, std::min(left, 20));
    }
  }
  if (ended >= 0) ::close(ended);
  return code;
}

std::unique_ptr<Printer> makePrinter(const Environment& env, std::function<void()> beforeWait) {
  const int timeoutMs = printerTimeoutMs(env.get("DEPRINTER_TIMEOUT"));
  auto name = env.get("DEPRINTER");
  if (name && !name->empty()) return std::make_unique<FilePrinter>(*name, timeoutMs);
  return std::make_unique<SpoolerPrinter>(timeoutMs, std::move(beforeWait));
}

}  // namespace bramble
