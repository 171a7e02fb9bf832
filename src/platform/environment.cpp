/*
 * Reads variables and local time from the host and keeps one byte in a small state file. The path
 * of that file is settled once, when the store is built from an environment, and reads and writes
 * then share it. A read falls back to 0, while a write makes the directories, fills a neighbouring
 * file and renames it into place.
 */
#include "platform/environment.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace bramble {

std::optional<std::string> ProcessEnvironment::get(std::string_view name) const {
  // getenv needs a terminating null, which a string_view does not promise, hence the copy.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> MapEnvironment::get(std::string_view name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

DateTime SystemClock::now() const {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  // The C library counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

FileStateStore::FileStateStore(const Environment& env) {
  auto state = env.get("XDG_STATE_HOME");
  if (state && !state->empty() && (*state)[0] == '/') {
    path_ = *state + "/bramble/keypad";
  } else {
    auto home = env.get("HOME");
    path_ = (home && !home->empty() ? *home : std::string(".")) + "/.local/state/bramble/keypad";
  }
}

std::uint8_t FileStateStore::readKeypadFlag() const {
  int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::uint8_t value = 0;
  if (::read(fd, &value, 1) != 1) value = 0;
  ::close(fd);
  return value;
}

namespace {
// Creates each missing directory on the way to `dir`.
void makeDirectories(const std::string& dir) {
  // For "/a/b" this makes "/a" and then, with no slash left, "/a/b" itself. Failures of mkdir are
  // passed over, as a directory that exists is one of them.
  for (std::size_t slash = dir.find('/', 1); ; slash = dir.find('/', slash + 1)) {
    std::string part = dir.substr(0, slash);
    ::mkdir(part.c_str(), 0700);
    if (slash == std::string::npos) break;
  }
}
}  // namespace

bool FileStateStore::writeKeypadFlag(std::uint8_t value) {
  makeDirectories(path_.substr(0, path_.rfind('/')));
  // Written beside the file and renamed over it, so a reader never sees a half-written byte.
  // A new file only, never through a symlink; one a killed run left goes first.
  std::string temporary = path_ + ".new";
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(temporary.c_str(), flags, 0600);
  if (fd < 0 && errno == EEXIST && ::unlink(temporary.c_str()) == 0) fd = ::open(temporary.c_str(), flags, 0600);
  if (fd < 0) return false;
  bool ok = ::write(fd, &value, 1) == 1;
  // close stands first so that the descriptor is released even after a failed write.
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temporary.c_str(), path_.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

}  // namespace bramble
