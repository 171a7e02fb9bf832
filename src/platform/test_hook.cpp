/*
 * Turns a line of rules into hooks on a FileSystem, so that a chosen file operation can pause,
 * fail, raise a signal or throw. armTestHooks cuts the text into rules and words, gathers a match
 * and an action for each rule, and registers the pair once the rule is read; emulate, host and log
 * words act on the FileSystem as soon as they are met. The action runs later, when a matching
 * operation comes, and its HookAnswer carries the error or signal to apply. A pause gets that
 * answer from another process through two FIFOs, using the same name tables as the rules.
 */
#include "platform/test_hook.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/file_system.h"

namespace bramble {
namespace {

struct Named {
  const char* name;
  int value;
};

// The values come from the platform's headers, so a name keeps its meaning where the numbers
// differ. An error missing here can still be given as a number.
constexpr Named kHostErrors[] = {
    {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EFBIG", EFBIG},   {"EACCES", EACCES},
    {"EPERM", EPERM},   {"EROFS", EROFS},   {"EEXIST", EEXIST}, {"ENOENT", ENOENT}, {"EXDEV", EXDEV},
    {"EMFILE", EMFILE}, {"ENOMEM", ENOMEM}, {"EAGAIN", EAGAIN}, {"EINVAL", EINVAL}, {"ENOTSUP", ENOTSUP},
    {"EBUSY", EBUSY},   {"ENOLCK", ENOLCK}, {"EMLINK", EMLINK},
};

// Without the SIG prefix, which signalNamed strips before it looks here.
constexpr Named kSignals[] = {
    {"KILL", SIGKILL}, {"TERM", SIGTERM}, {"INT", SIGINT},   {"HUP", SIGHUP},
    {"QUIT", SIGQUIT}, {"ABRT", SIGABRT}, {"SEGV", SIGSEGV}, {"BUS", SIGBUS}, {"FPE", SIGFPE},
};

// The exceptions a hook can throw, as the program's own code would: a failed allocation, a
// fault of the program.
[[noreturn]] void throwNamed(std::string_view name) {
  // Any name but bad_alloc ends in logic_error, so callers check exceptionNamed first.
  if (name == "bad_alloc") throw std::bad_alloc();
  throw std::logic_error("thrown by " + std::string(kTestHookVariable));
}

bool exceptionNamed(std::string_view name) { return name == "bad_alloc" || name == "logic_error"; }

// The table is tried first, by exact match, then a plain number: "EIO" gives EIO, "5" gives 5,
// "eio" gives 0. As 0 stands for unknown, the text "0" counts as unknown too.
int numberOrNamed(std::string_view text, const Named* table, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (text == table[i].name) return table[i].value;
  }
  // At most four digits, so the conversion below cannot overflow an int.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos || text.size() > 4) return 0;
  return std::atoi(std::string(text).c_str());
}

// Empty pieces are dropped, so "a;;b;" gives just "a" and "b". The pieces are views into `text`,
// which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find(separator, at);
    if (end == std::string_view::npos) end = text.size();
    if (end > at) parts.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

void complain(const std::string& text) {
  std::string line = "bramble: " + std::string(kTestHookVariable) + ": " + text + "\n";
  if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
    // standard error is gone: nothing more can be said
  }
}

// Writes all of `text` to `fd`.
bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Opening a FIFO can block, and a signal may interrupt it; that is no failure, so the opening is
// tried again.
int openRetrying(const std::string& path, int flags) {
  for (;;) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// Says where the run stands through the FIFO `path`.at and waits for the answer, one line, in the
// FIFO `path`. The test holds both open, so neither opening waits; the read waits for the line.
HookAnswer pauseAt(const std::string& path, const std::string& operation) {
  int report = openRetrying(path + ".at", O_WRONLY);
  if (report < 0 || !writeAll(report, operation + "\n")) {
    // Reported before the close below, which could change errno.
    complain("cannot report to " + path + ".at: " + std::strerror(errno));
    if (report >= 0) ::close(report);
    return {};
  }
  ::close(report);
  int answers = openRetrying(path, O_RDONLY);
  if (answers < 0) {
    complain("cannot read " + path + ": " + std::strerror(errno));
    return {};
  }
  std::string line;
  char c = 0;
  for (;;) {
    // One byte at a time, so that nothing after the line end is taken from the FIFO and lost to
    // the next pause.
    ssize_t n = ::read(answers, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    line += c;
  }
  ::close(answers);
  std::vector<std::string_view> words = split(line, ' ');
  HookAnswer answer;
  if (words.size() == 2 && words[0] == "fail") answer.failWith = hostErrorNamed(words[1]);
  if (words.size() == 2 && words[0] == "signal") answer.signal = signalNamed(words[1]);
  if (words.size() == 2 && words[0] == "throw" && exceptionNamed(words[1])) throwNamed(words[1]);
  // A wrong name leaves both numbers 0: "fail FOO" is reported here, and the operation then goes
  // on as after "go".
  if (!(words.size() == 1 && words[0] == "go") && answer.failWith == 0 && answer.signal == 0) {
    complain("answer not understood: " + line);
  }
  return answer;
}

}  // namespace

int hostErrorNamed(std::string_view name) {
  return numberOrNamed(name, kHostErrors, sizeof kHostErrors / sizeof kHostErrors[0]);
}

int signalNamed(std::string_view name) {
  // "SIGTERM" and "TERM" thus find the same entry.
  if (name.substr(0, 3) == "SIG") name.remove_prefix(3);
  return numberOrNamed(name, kSignals, sizeof kSignals / sizeof kSignals[0]);
}

// Stops at the first word it cannot read; what earlier rules and words have set on `files` by then
// stays set.
bool armTestHooks(FileSystem& files, std::string_view rules, std::string& problem) {
  for (std::string_view rule : split(rules, ';')) {
    OperationMatch match;
    OperationHook hook;
    bool matched = false;
    for (std::string_view word : split(rule, ' ')) {
      const std::size_t equals = word.find('=');
      const std::string_view key = word.substr(0, equals);
      // Only the first "=" separates, so a value may hold more of them; a word without one gets an
      // empty value and is refused below.
      const std::string value(equals == std::string_view::npos ? std::string_view() : word.substr(equals + 1));
      if (value.empty()) {
        problem = "no value in '" + std::string(word) + "'";
        return false;
      }
      if (key == "op") {
        match.kind = value;
      } else if (key == "file") {
        match.file = value;
      } else if (key == "at") {
        match.nth = std::atol(value.c_str());
        // atol gives 0 for text that is no number, so "at=x" is refused here as well.
        if (match.nth < 1) {
          problem = "at=" + value + " is no operation";
          return false;
        }
      } else if (key == "pause") {
        // The hook keeps its own copy of the path, since it runs after this loop has ended.
        hook = [value](const std::string& operation) { return pauseAt(value, operation); };
      } else if (key == "fail") {
        const int hostErrno = hostErrorNamed(value);
        if (hostErrno == 0) {
          problem = "unknown error " + value;
          return false;
        }
        hook = [hostErrno](const std::string&) { return HookAnswer{hostErrno, 0}; };
      } else if (key == "signal") {
        const int signal = signalNamed(value);
        if (signal == 0) {
          problem = "unknown signal " + value;
          return false;
        }
        hook = [signal](const std::string&) { return HookAnswer{0, signal}; };
      } else if (key == "throw") {
        if (!exceptionNamed(value)) {
          problem = "unknown exception " + value;
          return false;
        }
        // The return type is spelled out because the body returns nothing from which to deduce it.
        hook = [value](const std::string&) -> HookAnswer { throwNamed(value); };
      } else if (key == "emulate") {
        // Starts from what is already emulated, so several emulate words add up. An unknown name
        // returns before any of its own word is applied.
        Emulation emulation = files.emulation();
        for (std::string_view lack : split(value, ',')) {
          if (lack == "no-links") {
            emulation.noLinks = true;
          } else if (lack == "no-rename-over") {
            emulation.noRenameOver = true;
          } else if (lack == "free-locks") {
            emulation.locksNeverConflict = true;
          } else if (lack == "no-locks") {
            emulation.noLocks = true;
          } else {
            problem = "nothing to emulate as '" + std::string(lack) + "'";
            return false;
          }
        }
        files.emulate(emulation);
        continue;
      } else if (key == "host") {
        files.pretendHost(value);
        continue;
      } else if (key == "log") {
        // Opened while the rules are read, so a bad path is reported at once; appending keeps what
        // the file already holds.
        const int fd = ::open(value.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
          problem = "cannot write " + value + ": " + std::strerror(errno);
          return false;
        }
        files.copyOperationLogTo(fd);
        continue;
      } else {
        problem = "unknown word '" + std::string(word) + "'";
        return false;
      }
      matched = matched || key == "op" || key == "file" || key == "at";
    }
    // An action without op, file or at is registered with the default match. A rule of only
    // emulate, host or log words has neither hook nor match and is complete as it is.
    if (hook) {
      files.onOperation(std::move(match), std::move(hook));
    } else if (matched) {
      problem = "no pause, fail, signal or throw in '" + std::string(rule) + "'";
      return false;
    }
  }
  return true;
}

}  // namespace bramble
