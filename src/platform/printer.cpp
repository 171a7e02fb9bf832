/*
 * Sends printed bytes to a named file or device, or to an `lp` child process. Both printers open
 * their target on the first write of a job, push the bytes through `writeToPrinter` on a
 * non-blocking descriptor, and go back to the unopened state in `finish`, so one object can serve
 * several jobs. The spooler path also turns CP437 into UTF-8 and CR LF into LF, and collects the
 * child's error output to explain a failed job.
 */
#include "platform/printer.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/cp437.h"
#include "platform/environment.h"

extern char** environ;

namespace bramble {

// The time limit starts afresh at each poll, so a slow device that keeps accepting bytes may take
// far longer than `timeoutMs` in total. Empty `bytes` returns kOk without touching `fd`.
ErrorCode writeToPrinter(int fd, std::string_view bytes, int timeoutMs) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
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
  // The file is opened only at the first write, when the working directory may have changed, so a
  // relative path is made absolute now. If getcwd fails, the path stays relative.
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
    // O_NONBLOCK makes a busy device answer EAGAIN, which leads to the timed poll instead of an
    // unlimited wait. O_APPEND lets a later job add to the earlier ones.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd_ < 0) return kPrinterNotReady;
  }
  return writeToPrinter(fd_, bytes, timeoutMs_);
}

ErrorCode FilePrinter::finish() {
  if (fd_ < 0) return kOk;
  // Closing can be the first call to report that space ran out, so its result counts as part of
  // the job.
  int result = ::close(fd_);
  fd_ = -1;
  if (result != 0 && (errno == ENOSPC || errno == EDQUOT)) return kPrinterOutOfPaper;
  return result == 0 || errno == EINTR ? kOk : kPrinterNotReady;
}

// ---- SpoolerPrinter

SpoolerPrinter::SpoolerPrinter(int timeoutMs) : timeoutMs_(timeoutMs) {}

SpoolerPrinter::~SpoolerPrinter() {
  // `finish` must run before `errors_` is closed, because it may still read the spooler's messages
  // from there.
  if (fd_ >= 0 || pid_ > 0) finish();
  if (errors_ >= 0) ::close(errors_);
}

void SpoolerPrinter::keepReason(const std::string& own) {
  std::string said = own;
  if (said.empty() && errors_ >= 0) {
    char text[4096];
    // The child writes through a duplicate of this descriptor and so moves the shared file offset;
    // reading at offset 0 finds the text from its start.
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
  reason_.clear();
  if (errors_ >= 0) ::close(errors_);
  // A memory file takes the error output without a reader, so `lp` cannot stall on it as it could
  // on a full pipe. If this fails, the output goes to /dev/null.
  errors_ = ::memfd_create("lp-errors", MFD_CLOEXEC);
  int pipeFds[2];
  // Without O_CLOEXEC the child would inherit the write end of its own input and never see it end.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return kPrinterNotReady;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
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
  int result = posix_spawnp(&pid, "lp", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[0]);
  if (result != 0) {
    ::close(pipeFds[1]);
    keepReason(std::string("lp: the print spooler cannot be started: ") + std::strerror(result));
    return kPrinterNotReady;
  }
  pid_ = pid;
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
    // A CR is held back until the next byte is known, even across calls: "A\r" followed by "\nB"
    // gives "A\nB", while "A\rB" keeps its CR.
    if (pendingCr_ && c != '\n') text += '\r';
    pendingCr_ = c == '\r';
    if (pendingCr_) continue;
    if (c == '\n' || c == '\f' || c == '\t') {
      text += c;
    } else {
      appendUtf8(text, cp437ToUnicode(static_cast<std::uint8_t>(c)));
    }
  }
  ErrorCode code = writeToPrinter(fd_, text, timeoutMs_);
  if (code != kOk) {
    ::close(fd_);
    fd_ = -1;
    // `lp` may still exit with 0 after a shortened text, so `finish` needs this flag to record a
    // reason.
    failed_ = true;
  }
  return code;
}

ErrorCode SpoolerPrinter::finish() {
  ErrorCode code = kOk;
  if (fd_ >= 0) {
    if (pendingCr_) code = writeToPrinter(fd_, "\r", timeoutMs_);
    ::close(fd_);
    fd_ = -1;
  }
  pendingCr_ = false;
  if (pid_ > 0) {
    int status = 0;
    // The pipe is closed by now; otherwise `lp` would go on waiting for input and this wait would
    // not end.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (code == kOk && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) code = kPrinterNotReady;
    if (code != kOk || failed_) keepReason("");
  }
  return code;
}

std::unique_ptr<Printer> makePrinter(const Environment& env, int timeoutMs) {
  auto name = env.get("DEPRINTER");
  if (name && !name->empty()) return std::make_unique<FilePrinter>(*name, timeoutMs);
  return std::make_unique<SpoolerPrinter>(timeoutMs);
}

}  // namespace bramble
