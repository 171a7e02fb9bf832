#include "platform/file_system.h"

#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <utility>

#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "platform/environment.h"

namespace bramble {
namespace {

std::string joinHost(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string parentOf(const std::string& host) {
  std::size_t slash = host.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host.substr(0, slash);
}

// `path` is `root` or lies below it.
bool isUnder(const std::string& path, const std::string& root) {
  if (root == "/") return !path.empty() && path[0] == '/';
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

std::string normaliseRoot(const std::string& value) {
  if (value.empty()) return value;
  char real[PATH_MAX];
  if (::realpath(value.c_str(), real) != nullptr) return real;
  std::string out = value;
  if (out[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) != nullptr) out = joinHost(cwd, out);
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// A component that exists under another letter case is found; else the name stays. `name`
// is in the DOS character set; host names are UTF-8 (see cp437FromHost).
std::string lookUp(const std::string& dir, std::string_view name) {
  const std::string host = hostFromCp437(name);
  std::string exact = joinHost(dir, host);
  struct stat st;
  if (::lstat(exact.c_str(), &st) == 0 || errno != ENOENT) return host;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return host;
  std::string best;
  while (dirent* entry = ::readdir(d)) {
    std::string_view candidate = entry->d_name;
    bool same = equalsIgnoringCase(candidate, name) || equalsIgnoringCase(cp437FromHost(candidate), name);
    if (same && (best.empty() || candidate < best)) best = candidate;
  }
  ::closedir(d);
  return best.empty() ? host : best;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The components of a DOS or host path, without empty ones.
std::vector<std::string_view> componentsOf(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = pos;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    if (end > pos) parts.push_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return parts;
}

}  // namespace

ErrorCode errorFromErrno(int hostErrno, ErrorCode missing) {
  switch (hostErrno) {
    case 0: return kOk;
    case ENOENT: return missing;
    case ENOTDIR: return kPathNotFound;
    case EACCES: case EPERM: case EROFS: return kPermissionDenied;
    case ENOSPC: case EDQUOT: case EFBIG: return kDiskFull;
    case EIO: return kDeviceIoError;
    case EMFILE: case ENFILE: return kTooManyFiles;
    case EEXIST: return kFileAlreadyExists;
    case EXDEV: return kRenameAcrossDisks;
    case ENAMETOOLONG: return kBadFileNameLong;
    case ENOMEM: return kOutOfMemory;
    default: return kPathFileAccess;
  }
}

DriveMap DriveMap::fromEnvironment(const Environment& env) {
  DriveMap map;
  map.roots[2] = "/";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    auto value = env.get(std::string("DEDRIVE_") + letter);
    if (value && !value->empty()) map.roots[static_cast<std::size_t>(letter - 'A')] = normaliseRoot(*value);
  }
  return map;
}

// ---- File

File::File(File&& other) noexcept
    : fs_(other.fs_), fd_(other.fd_), writable_(other.writable_), openedSize_(other.openedSize_),
      identity_(other.identity_), name_(std::move(other.name_)) {
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fs_ = other.fs_;
    fd_ = other.fd_;
    writable_ = other.writable_;
    openedSize_ = other.openedSize_;
    identity_ = other.identity_;
    name_ = std::move(other.name_);
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

FileIdentity identityFrom(const struct stat& st) {
  FileIdentity id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  id.links = static_cast<unsigned>(st.st_nlink);
  return id;
}

// The identity of `path` (relative to `dirFd`; an empty path with AT_EMPTY_PATH: `dirFd` itself)
// as the file system has it now: a network file system asks its server rather than its cache.
int freshIdentity(int dirFd, const char* path, int flags, FileIdentity& id) {
  struct statx sx {};
  if (::statx(dirFd, path, flags | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &sx) != 0) return errno;
  id.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);  // as stat gives it
  id.inode = sx.stx_ino;
  id.size = static_cast<std::int64_t>(sx.stx_size);
  id.modifiedNs = static_cast<std::int64_t>(sx.stx_mtime.tv_sec) * 1000000000 + sx.stx_mtime.tv_nsec;
  id.links = sx.stx_nlink;
  return 0;
}

std::string groupName(gid_t gid) {
  if (const struct group* g = ::getgrgid(gid)) return g->gr_name;
  return std::to_string(gid);
}

// Copies the extended attributes that move with a file's content (the user's own and the ACL)
// from `from` to `to`, as far as the file system takes them.
void copyExtendedAttributes(int from, int to) {
  ssize_t size = ::flistxattr(from, nullptr, 0);
  if (size <= 0) return;
  std::string names(static_cast<std::size_t>(size), '\0');
  size = ::flistxattr(from, names.data(), names.size());
  if (size <= 0) return;
  names.resize(static_cast<std::size_t>(size));
  for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    const char* name = names.c_str() + at;
    const std::string_view n = name;
    if (n.rfind("user.", 0) != 0 && n != "system.posix_acl_access") continue;
    ssize_t length = ::fgetxattr(from, name, nullptr, 0);
    if (length < 0) continue;
    std::string value(static_cast<std::size_t>(length), '\0');
    length = ::fgetxattr(from, name, value.data(), value.size());
    if (length < 0) continue;
    if (::fsetxattr(to, name, value.data(), static_cast<std::size_t>(length), 0) != 0) {
      // a file system without extended attributes, or without this one: the file goes without
    }
  }
}

// Reads up to `count` bytes at `offset`, or at the file position when `offset` is negative.
ErrorCode readBytes(int fd, std::int64_t offset, char* out, std::size_t count, std::size_t& got) {
  got = 0;
  while (got < count) {
    ssize_t n = offset < 0 ? ::read(fd, out + got, count - got)
                           : ::pread(fd, out + got, count - got,
                                     static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errorFromErrno(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return kOk;
}

// Writes all `count` bytes at `offset`, or at the file position when `offset` is negative.
ErrorCode writeBytes(FileSystem& fs, int fd, std::int64_t offset, const char* in, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    std::size_t piece = count - done;
    if (int e = fs.limitWrite(piece)) return errorFromErrno(e);
    ssize_t n = offset < 0 ? ::write(fd, in + done, piece)
                           : ::pwrite(fd, in + done, piece,
                                      static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errorFromErrno(errno);
    if (n == 0) return kDiskFull;
    done += static_cast<std::size_t>(n);
  }
  return kOk;
}

}  // namespace

ErrorCode File::read(void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  if (int e = fs_->nextOperation("read", name_)) return errorFromErrno(e);
  return readBytes(fd_, -1, static_cast<char*>(buffer), count, got);
}

ErrorCode File::readAt(std::int64_t offset, void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  if (int e = fs_->nextOperation("read", name_)) return errorFromErrno(e);
  return readBytes(fd_, offset, static_cast<char*>(buffer), count, got);
}

ErrorCode File::write(const void* buffer, std::size_t count) {
  if (int e = fs_->nextOperation("write", name_)) return errorFromErrno(e);
  return writeBytes(*fs_, fd_, -1, static_cast<const char*>(buffer), count);
}

ErrorCode File::writeAt(std::int64_t offset, const void* buffer, std::size_t count) {
  if (int e = fs_->nextOperation("write", name_)) return errorFromErrno(e);
  return writeBytes(*fs_, fd_, offset, static_cast<const char*>(buffer), count);
}

ErrorCode File::seek(std::int64_t offset) {
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return errorFromErrno(errno);
  return kOk;
}

ErrorCode File::size(std::int64_t& bytes) {
  if (int e = fs_->nextOperation("size", name_)) return errorFromErrno(e);
  if (openedSize_ >= 0) {
    bytes = std::exchange(openedSize_, -1);
    return kOk;
  }
  struct stat st;
  if (::fstat(fd_, &st) != 0) return errorFromErrno(errno);
  bytes = st.st_size;
  return kOk;
}

ErrorCode File::truncate(std::int64_t bytes) {
  if (int e = fs_->nextOperation("truncate", name_)) return errorFromErrno(e);
  if (::ftruncate(fd_, static_cast<off_t>(bytes)) != 0) return errorFromErrno(errno);
  return kOk;
}

ErrorCode File::sync() {
  if (int e = fs_->nextOperation("sync", name_)) return errorFromErrno(e);
  if (::fsync(fd_) != 0 && errno != EINVAL) return errorFromErrno(errno);
  return kOk;
}

ErrorCode File::takeAttributesOf(const File& original, AttributesTaken& taken) {
  if (int e = fs_->nextOperation("attributes", name_, original.name_)) return errorFromErrno(e);
  taken = AttributesTaken{};
  struct stat old;
  if (::fstat(original.fd_, &old) != 0) return errorFromErrno(errno);
  // Only root may give a file away; anyone may pass it to a group of their own.
  uid_t owner = ::geteuid() == 0 ? old.st_uid : static_cast<uid_t>(-1);
  if (::fchown(fd_, owner, old.st_gid) != 0) {
    struct stat now;
    if (::fstat(fd_, &now) == 0 && now.st_gid != old.st_gid) {
      taken.groupKept = false;
      taken.wantedGroup = groupName(old.st_gid);
      taken.givenGroup = groupName(now.st_gid);
    }
  }
  copyExtendedAttributes(original.fd_, fd_);
  if (::fchmod(fd_, old.st_mode & 07777) != 0) return errorFromErrno(errno);
  return kOk;
}

ErrorCode File::lock(Lock lock) {
  if (lock == Lock::kNone || fs_->emulation_.locksNeverConflict) return kOk;
  struct flock region {};
  region.l_type = lock == Lock::kShared ? F_RDLCK : F_WRLCK;
  region.l_whence = SEEK_SET;
  region.l_start = 0;
  region.l_len = 0;  // the whole file, however it grows
  region.l_pid = 0;
  const int result = fs_->emulation_.noLocks ? (errno = ENOLCK, -1) : ::fcntl(fd_, F_OFD_SETLK, &region);
  if (result == 0) return kOk;
  if (errno == EAGAIN || errno == EACCES) return kFileInUse;
  if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) {
    fs_->unlockedNoticeDue_ = fs_->unlockedNoticeDue_ || !fs_->unlockedNoticeGiven_;
    if (fs_->unlockedName_.empty()) fs_->unlockedName_ = name_;
    return kOk;
  }
  return errorFromErrno(errno);
}

void File::startWriteback(std::int64_t offset, std::int64_t length) {
  if (fd_ >= 0) ::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

ErrorCode File::close() {
  if (fd_ < 0) return kOk;
  int injected = writable_ ? fs_->nextOperation("close", name_) : 0;
  int result = ::close(fd_);
  int closeErrno = errno;
  fd_ = -1;
  if (injected != 0) return errorFromErrno(injected);
  if (result != 0 && closeErrno != EINTR) return errorFromErrno(closeErrno);
  return kOk;
}

// ---- FileSystem

FileSystem::FileSystem(DriveMap drives) : drives_(std::move(drives)) {
  std::string cwd = hostWorkingDirectory();
  std::size_t best = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string& root = drives_.root(letter);
    if (!root.empty() && isUnder(cwd, root) && root.size() > best) {
      best = root.size();
      currentDrive_ = letter;
    }
  }
  if (best == 0) outsideDirectory_ = cwd;
}

std::string FileSystem::hostWorkingDirectory() const {
  // A working directory removed while the program runs stays the one it was, so that names in
  // it are not found rather than found (or made) somewhere else.
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) != nullptr) workingDirectory_ = cwd;
  return workingDirectory_;
}

std::string FileSystem::driveDirectory(char drive) const {
  if (drive == currentDrive_) return hostWorkingDirectory();
  const std::string& dir = driveDirectories_[static_cast<std::size_t>(drive - 'A')];
  return dir.empty() ? drives_.root(drive) : dir;
}

std::string FileSystem::currentDirectory(char drive) const {
  if (drive == 0) drive = currentDrive_;
  std::string out(1, drive);
  out += ':';
  const std::string& root = drives_.root(drive);
  if (root.empty()) return out + "\\";
  std::string host = driveDirectory(drive);
  std::string rest;
  if (isUnder(host, root)) {
    rest = host.substr(root == "/" ? 0 : root.size());
  } else {
    rest = host;
  }
  if (rest.empty()) rest = "/";
  std::replace(rest.begin(), rest.end(), '/', '\\');
  return out + cp437FromHost(rest);
}

ErrorCode FileSystem::resolve(std::string_view dosPath, std::string& hostPath) const {
  // A path is mostly written as the host names it: one look at the whole of it saves a look
  // at each of its components.
  if (ErrorCode code = hostPathOf(dosPath, false, hostPath)) return code;
  struct stat st;
  if (::lstat(hostPath.c_str(), &st) == 0) return kOk;
  return hostPathOf(dosPath, true, hostPath);
}

ErrorCode FileSystem::hostPathOf(std::string_view dosPath, bool findCase, std::string& hostPath) const {
  char letter = driveLetterOf(dosPath);
  std::string_view rest = letter != 0 ? dosPath.substr(2) : dosPath;
  if (letter == 0) letter = currentDrive_;
  const std::string& root = drives_.root(letter);
  if (root.empty()) return kDeviceUnavailable;
  std::vector<std::string_view> components = componentsOf(rest);
  std::string host;
  std::string floor = root;
  std::size_t from = 0;
  const bool outside = !outsideDirectory_.empty() && letter == currentDrive_;
  if (!rest.empty() && isSeparator(rest[0])) {
    host = root;
    // The working directory outside the drive's root is named by its host path, as the current
    // directory shows it.
    std::vector<std::string_view> start = componentsOf(outsideDirectory_);
    if (outside && start.size() <= components.size() &&
        std::equal(start.begin(), start.end(), components.begin(), equalsIgnoringCase)) {
      host = floor = outsideDirectory_;
      from = start.size();
    }
  } else {
    host = driveDirectory(letter);
    if (!isUnder(host, root)) floor = outside && isUnder(host, outsideDirectory_) ? outsideDirectory_ : host;
  }
  for (std::size_t i = from; i < components.size(); ++i) {
    std::string_view component = components[i];
    if (component == "..") {
      if (host != floor) host = parentOf(host);
    } else if (!component.empty() && component != ".") {
      host = joinHost(host, findCase ? lookUp(host, component) : hostFromCp437(component));
    }
  }
  hostPath = host;
  return kOk;
}

ErrorCode FileSystem::missingError(const std::string& hostPath) const {
  struct stat st;
  std::string parent = parentOf(hostPath);
  if (::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kFileNotFound;
  return kPathNotFound;
}

ErrorCode FileSystem::changeDirectory(std::string_view dosPath) {
  if (int e = nextOperation("chdir", dosPath)) return errorFromErrno(e, kPathNotFound);
  std::string host;
  if (ErrorCode code = resolve(dosPath, host)) return code;
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return errorFromErrno(errno, kPathNotFound);
  if (!S_ISDIR(st.st_mode)) return kPathNotFound;
  char letter = driveLetterOf(dosPath);
  if (letter == 0 || letter == currentDrive_) {
    if (::chdir(host.c_str()) != 0) return errorFromErrno(errno, kPathNotFound);
  } else {
    driveDirectories_[static_cast<std::size_t>(letter - 'A')] = host;
  }
  return kOk;
}

ErrorCode FileSystem::selectDrive(char drive) {
  if (drive < 'A' || drive > 'Z' || drives_.root(drive).empty()) return kDeviceUnavailable;
  if (drive == currentDrive_) return kOk;
  std::string target = driveDirectory(drive);
  std::string leaving = hostWorkingDirectory();
  if (::chdir(target.c_str()) != 0) return errorFromErrno(errno, kPathNotFound);
  driveDirectories_[static_cast<std::size_t>(currentDrive_ - 'A')] = leaving;
  currentDrive_ = drive;
  return kOk;
}

namespace {

// Opens `host` with `flags`; anything but a regular file is refused (unless `anyKind`): a FIFO
// or device is not opened at all where it can be seen first, and never waited on.
ErrorCode openHost(const std::string& host, int flags, mode_t permissions, bool anyKind, int& fd,
                   struct stat* opened = nullptr) {
  fd = -1;
  struct stat seen;
  if (!anyKind && (flags & O_CREAT) == 0 && ::stat(host.c_str(), &seen) == 0 && !S_ISREG(seen.st_mode)) {
    return kNotRegularFile;
  }
  fd = ::open(host.c_str(), flags | (anyKind ? 0 : O_NONBLOCK), permissions);
  if (fd < 0) return errorFromErrno(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || (!anyKind && !S_ISREG(st.st_mode)) || S_ISDIR(st.st_mode)) {
    ::close(fd);
    fd = -1;
    return kNotRegularFile;
  }
  if (!anyKind) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (opened != nullptr) *opened = st;
  return kOk;
}

}  // namespace

ErrorCode FileSystem::open(std::string_view dosPath, OpenMode mode, File& file, Lock lock) {
  file = File();
  if (int e = nextOperation(mode == OpenMode::kCreateNew ? "create" : "open", dosPath)) return errorFromErrno(e);
  // A file that is there is opened by its name as written, and only a name that does not open
  // is looked up; a name that creates a file is looked up first, so that it never makes a
  // second file beside one of another letter case.
  const bool creates = mode != OpenMode::kRead && mode != OpenMode::kReadWrite;
  std::string host;
  if (ErrorCode code = creates ? resolve(dosPath, host) : hostPathOf(dosPath, false, host)) return code;
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kRead: flags |= O_RDONLY; break;
    case OpenMode::kReadWrite: flags |= O_RDWR; break;
    case OpenMode::kCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
    case OpenMode::kAppend: flags |= O_WRONLY | O_APPEND | O_CREAT; break;
  }
  int fd = -1;
  struct stat st {};
  const bool anyKind = mode == OpenMode::kAppend;
  ErrorCode code = openHost(host, flags, 0666, anyKind, fd, &st);
  if (code == kFileNotFound && !creates) {
    std::string found;
    if (ErrorCode lookedUp = hostPathOf(dosPath, true, found)) return lookedUp;
    if (found != host) {
      host = std::move(found);
      code = openHost(host, flags, 0666, anyKind, fd, &st);
    }
  }
  if (code != kOk) return code == kFileNotFound ? missingError(host) : code;
  file.fs_ = this;
  file.fd_ = fd;
  file.writable_ = mode != OpenMode::kRead;
  // what this run writes changes the size, so only a file opened for reading keeps it
  file.openedSize_ = mode == OpenMode::kRead ? st.st_size : -1;
  if (freshIdentity(fd, "", AT_EMPTY_PATH, file.identity_) != 0) file.identity_ = identityFrom(st);
  file.name_ = dosPath;
  if (ErrorCode locked = file.lock(lock)) {
    file = File();
    return locked;
  }
  return kOk;
}

ErrorCode FileSystem::createWorkFile(std::string_view dosPath, File& file) {
  file = File();
  if (int e = nextOperation("create", dosPath)) return errorFromErrno(e);
  std::string host;
  if (ErrorCode code = resolve(dosPath, host)) return code;
  int fd = -1;
  struct stat st {};
  ErrorCode code = openHost(host, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600, false, fd, &st);
  if (code != kOk) return code == kFileNotFound ? missingError(host) : code;
  file.fs_ = this;
  file.fd_ = fd;
  file.writable_ = true;
  file.identity_ = identityFrom(st);
  file.name_ = dosPath;
  // Held from the first moment: once it takes the name of the file it replaces, the name is
  // held too, until the run ends.
  return file.lock(Lock::kExclusive);
}

ErrorCode FileSystem::identityOf(std::string_view dosPath, FileIdentity& identity) {
  if (int e = nextOperation("stat", dosPath)) return errorFromErrno(e);
  std::string host;
  if (ErrorCode code = resolve(dosPath, host)) return code;
  if (int e = freshIdentity(AT_FDCWD, host.c_str(), 0, identity)) {
    return e == ENOENT ? missingError(host) : errorFromErrno(e);
  }
  return kOk;
}

ErrorCode FileSystem::linkTarget(std::string_view dosPath, std::string& target) {
  target = dosPath;
  std::string host;
  if (ErrorCode code = resolve(dosPath, host)) return code;
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return kOk;
  char real[PATH_MAX];
  if (::realpath(host.c_str(), real) == nullptr) return errno == ENOENT ? kFileNotFound : errorFromErrno(errno);
  // The drive whose root holds the file, the longest root first.
  const std::string path = real;
  char best = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string& root = drives_.root(letter);
    if (!root.empty() && isUnder(path, root) && (best == 0 || root.size() > drives_.root(best).size())) best = letter;
  }
  if (best == 0) return kPathFileAccess;
  std::string rest = path.substr(drives_.root(best) == "/" ? 0 : drives_.root(best).size());
  std::replace(rest.begin(), rest.end(), '/', '\\');
  target = std::string(1, best) + ":" + cp437FromHost(rest);
  return kOk;
}

ErrorCode FileSystem::secondsSinceChange(std::string_view dosPath, std::int64_t& seconds) {
  std::string host;
  if (ErrorCode code = resolve(dosPath, host)) return code;
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) return errorFromErrno(errno);
  seconds = static_cast<std::int64_t>(::time(nullptr)) - static_cast<std::int64_t>(st.st_mtim.tv_sec);
  return kOk;
}

ErrorCode FileSystem::syncDirectory(std::string_view dosPath) {
  if (int e = nextOperation("sync-directory", dosPath)) return errorFromErrno(e);
  std::string host;
  if (ErrorCode code = resolve(dosPath, host)) return code;
  int fd = ::open(parentOf(host).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errorFromErrno(errno);
  int result = ::fsync(fd);
  int syncErrno = errno;
  ::close(fd);
  // Some file systems cannot sync a directory (and keep its names durable their own way).
  if (result != 0 && syncErrno != EINVAL && syncErrno != ENOSYS && syncErrno != EOPNOTSUPP && syncErrno != EBADF) {
    return errorFromErrno(syncErrno);
  }
  return kOk;
}

bool FileSystem::takeUnlockedNotice(std::string& name) {
  if (!unlockedNoticeDue_) return false;
  unlockedNoticeDue_ = false;
  unlockedNoticeGiven_ = true;
  name = unlockedName_;
  return true;
}

namespace {

// The start time of process `pid` in clock ticks after the boot, from its stat line; 0 when
// the process is not there (or the system does not tell).
unsigned long long processStart(long pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[1024];
  ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (n <= 0) return 0;
  const std::string line(buffer, static_cast<std::size_t>(n));
  std::size_t close = line.rfind(')');  // the command name may hold blanks and parentheses
  if (close == std::string::npos) return 0;
  std::size_t at = close + 2;
  for (int field = 3; field < 22 && at < line.size(); ++field) at = line.find(' ', at) + 1;
  return std::strtoull(line.c_str() + at, nullptr, 10);
}

std::string thisHost() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "host";
  return name;
}

}  // namespace

std::string FileSystem::runOwner() const {
  if (!owner_.empty()) return owner_;
  // Only letters, digits and "-": the owner goes into file names, beside "~" and "."
  std::string host = host_.empty() ? thisHost() : host_;
  for (char& c : host) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
  }
  if (host.size() > 24) host.resize(24);
  const long pid = static_cast<long>(::getpid());
  owner_ = host + "~" + std::to_string(pid) + "~" + std::to_string(processStart(pid));
  return owner_;
}

bool FileSystem::runOver(std::string_view owner) const {
  std::size_t first = owner.find('~');
  std::size_t second = first == std::string_view::npos ? first : owner.find('~', first + 1);
  if (second == std::string_view::npos) return false;
  const std::string mine = runOwner();
  if (owner.substr(0, first) != std::string_view(mine).substr(0, mine.find('~'))) return false;
  const long pid = std::atol(std::string(owner.substr(first + 1, second - first - 1)).c_str());
  const unsigned long long start = std::strtoull(std::string(owner.substr(second + 1)).c_str(), nullptr, 10);
  if (pid <= 0) return false;
  const unsigned long long running = processStart(pid);
  return running == 0 || running != start;
}

ErrorCode FileSystem::fileSize(std::string_view dosPath, std::int64_t& bytes) {
  if (int e = nextOperation("size", dosPath)) return errorFromErrno(e);
  std::string host;
  if (ErrorCode code = resolve(dosPath, host)) return code;
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return errno == ENOENT ? missingError(host) : errorFromErrno(errno);
  if (S_ISDIR(st.st_mode)) return kPathFileAccess;
  bytes = st.st_size;
  return kOk;
}

bool FileSystem::exists(std::string_view dosPath) {
  std::string host;
  struct stat st;
  return resolve(dosPath, host) == kOk && ::lstat(host.c_str(), &st) == 0;
}

bool FileSystem::isDirectory(std::string_view dosPath) {
  std::string host;
  struct stat st;
  return resolve(dosPath, host) == kOk && ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

ErrorCode FileSystem::remove(std::string_view dosPath) {
  if (int e = nextOperation("remove", dosPath)) return errorFromErrno(e);
  std::string host;
  if (ErrorCode code = resolve(dosPath, host)) return code;
  if (::unlink(host.c_str()) != 0) {
    if (errno == ENOENT) return missingError(host);
    return errno == EISDIR ? kPathFileAccess : errorFromErrno(errno);
  }
  return kOk;
}

ErrorCode FileSystem::rename(std::string_view from, std::string_view to) {
  if (int e = nextOperation("rename", from, to)) return errorFromErrno(e);
  char fromDrive = driveLetterOf(from);
  char toDrive = driveLetterOf(to);
  if (fromDrive == 0) fromDrive = currentDrive_;
  if (toDrive == 0) toDrive = currentDrive_;
  if (fromDrive != toDrive) return kRenameAcrossDisks;
  std::string fromHost, toHost;
  if (ErrorCode code = resolve(from, fromHost)) return code;
  if (ErrorCode code = resolve(to, toHost)) return code;
  int result = ::renameat2(AT_FDCWD, fromHost.c_str(), AT_FDCWD, toHost.c_str(), RENAME_NOREPLACE);
  if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // a file system that cannot refuse in the same step
    struct stat st;
    if (::lstat(toHost.c_str(), &st) == 0) return kFileAlreadyExists;
    result = ::rename(fromHost.c_str(), toHost.c_str());
  }
  if (result != 0) return errno == ENOENT ? missingError(fromHost) : errorFromErrno(errno);
  return kOk;
}

ErrorCode FileSystem::replace(std::string_view from, std::string_view to) {
  if (int e = nextOperation("replace", from, to)) return errorFromErrno(e);
  std::string fromHost, toHost;
  if (ErrorCode code = resolve(from, fromHost)) return code;
  if (ErrorCode code = resolve(to, toHost)) return code;
  struct stat st;
  if (emulation_.noRenameOver && ::lstat(toHost.c_str(), &st) == 0) return errorFromErrno(EPERM);
  if (::rename(fromHost.c_str(), toHost.c_str()) != 0) {
    return errno == ENOENT ? missingError(fromHost) : errorFromErrno(errno);
  }
  return kOk;
}

ErrorCode FileSystem::link(std::string_view from, std::string_view to) {
  if (int e = nextOperation("link", from, to)) return errorFromErrno(e);
  if (emulation_.noLinks) return errorFromErrno(EPERM);
  std::string fromHost, toHost;
  if (ErrorCode code = resolve(from, fromHost)) return code;
  if (ErrorCode code = resolve(to, toHost)) return code;
  if (::link(fromHost.c_str(), toHost.c_str()) != 0) {
    return errno == ENOENT ? missingError(fromHost) : errorFromErrno(errno);
  }
  return kOk;
}

ErrorCode FileSystem::find(std::string_view pattern, std::vector<DirEntry>& matches, bool everyKind) {
  matches.clear();
  if (int e = nextOperation("find", pattern)) return errorFromErrno(e, kPathNotFound);
  std::size_t cut = pattern.find_last_of("\\/:");
  std::string_view dirPart = cut == std::string_view::npos ? std::string_view() : pattern.substr(0, cut + 1);
  std::string_view namePattern = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
  std::string host;
  if (ErrorCode code = resolve(dirPart, host)) return code;
  DIR* d = ::opendir(host.c_str());
  if (d == nullptr) return errorFromErrno(errno, kPathNotFound);
  while (dirent* entry = ::readdir(d)) {
    std::string_view hostName = entry->d_name;
    if (hostName == "." || hostName == ".." || namePattern.empty()) continue;
    const std::string name = cp437FromHost(hostName);
    if (!matchesWildcard(namePattern, name)) continue;
    // The entry tells its type, but of a symlink not what it leads to, and not on every file system.
    bool regular = entry->d_type == DT_REG;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat st;
      regular = ::stat(joinHost(host, hostName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    if (!regular && !everyKind) continue;
    matches.push_back(DirEntry{name, std::string(dirPart) + name, regular});
  }
  ::closedir(d);
  // DOS keeps names in upper case, so its order knows no letter case: A1 a3 b2 B4.
  std::sort(matches.begin(), matches.end(), [](const DirEntry& a, const DirEntry& b) {
    const std::string upperA = upperCase(a.name), upperB = upperCase(b.name);
    return upperA != upperB ? upperA < upperB : a.name < b.name;
  });
  return kOk;
}

ErrorCode FileSystem::freeSpace(char drive, std::int64_t& bytes) {
  if (int e = nextOperation("free-space")) return errorFromErrno(e);
  if (drive == 0) drive = currentDrive_;
  if (drive < 'A' || drive > 'Z' || drives_.root(drive).empty()) return kDeviceUnavailable;
  struct statvfs fs;
  if (::statvfs(driveDirectory(drive).c_str(), &fs) != 0) return errorFromErrno(errno, kPathNotFound);
  bytes = static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
  return kOk;
}

namespace {

// What a signal leaves of an output being written; plain storage, read by the signal handler.
struct SignalGuard {
  int fd = -1;
  std::int64_t keep = 0;
  char closing = 0;
  bool remove = false;
  char hostPath[PATH_MAX] = {};
  char report[4096] = {};
  std::size_t reportLength = 0;
};
SignalGuard g_signalGuard;
volatile std::sig_atomic_t g_signalGuarded = 0;

sigset_t g_heldBefore;
int g_holdDepth = 0;

}  // namespace

SignalsHeld::SignalsHeld() {
  if (g_holdDepth++ > 0) return;
  sigset_t ending;
  sigemptyset(&ending);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, signal);
  sigprocmask(SIG_BLOCK, &ending, &g_heldBefore);
}

SignalsHeld::~SignalsHeld() {
  if (--g_holdDepth == 0) sigprocmask(SIG_SETMASK, &g_heldBefore, nullptr);
}

void FileSystem::guardOnSignal(const File& file, std::int64_t keep, char closing, bool remove,
                               std::string_view report) {
  std::string host;
  if (resolve(file.name_, host) != kOk || host.size() >= PATH_MAX) host.clear();
  SignalsHeld held;
  SignalGuard& guard = g_signalGuard;
  guard.fd = file.fd_;
  guard.keep = keep;
  guard.closing = closing;
  guard.remove = remove && !host.empty();
  std::memcpy(guard.hostPath, host.c_str(), host.size() + 1);
  guard.reportLength = std::min(report.size(), sizeof guard.report);
  std::memcpy(guard.report, report.data(), guard.reportLength);
  g_signalGuarded = 1;
}

void FileSystem::dropSignalGuard() { g_signalGuarded = 0; }

void applySignalGuardInSignal() {
  if (g_signalGuarded == 0) return;
  g_signalGuarded = 0;
  const SignalGuard& guard = g_signalGuard;
  if (guard.remove) {
    ::unlink(guard.hostPath);
  } else if (::ftruncate(guard.fd, guard.keep) == 0) {
    if (guard.keep > 0 && ::pwrite(guard.fd, &guard.closing, 1, guard.keep) != 1) {
      // nothing more can be done on the way out; the report still tells what was meant
    }
    ::fsync(guard.fd);
  }
  if (::write(STDERR_FILENO, guard.report, guard.reportLength) < 0) {
    // standard error is gone; the output is as the guard left it
  }
}

void FileSystem::failOperation(long n, int hostErrno) {
  failAt_ = operations_ + n;
  failErrno_ = hostErrno;
}

void FileSystem::failAfterBytes(std::int64_t bytes, int hostErrno) {
  writeBudget_ = bytes;
  writeErrno_ = hostErrno;
}

int FileSystem::limitWrite(std::size_t& count) {
  int failWith = 0;
  if (writeBudget_ >= 0 && static_cast<std::int64_t>(count) > writeBudget_) {
    if (writeErrno_ == 0) {
      // a short write: what fits goes, at least one byte, and the caller goes on with the rest
      count = static_cast<std::size_t>(std::max<std::int64_t>(writeBudget_, 1));
      writeBudget_ = -1;
    } else {
      count = static_cast<std::size_t>(writeBudget_);
      if (count == 0) failWith = writeErrno_;
      writeBudget_ = count == 0 ? -1 : 0;
    }
  } else if (writeBudget_ >= 0) {
    writeBudget_ -= static_cast<std::int64_t>(count);
  }
  bytesWritten_ += static_cast<std::int64_t>(count);
  return failWith;
}
void FileSystem::onOperation(OperationMatch match, OperationHook hook) {
  hooks_.push_back(ArmedHook{std::move(match), std::move(hook)});
}

namespace {

// True when the last component of `name` matches `pattern`.
bool lastComponentMatches(std::string_view pattern, std::string_view name) {
  std::size_t cut = name.find_last_of("\\/:");
  return !name.empty() && matchesWildcard(pattern, cut == std::string_view::npos ? name : name.substr(cut + 1));
}

}  // namespace

int FileSystem::nextOperation(std::string_view what, std::string_view name, std::string_view to) {
  ++operations_;
  int failWith = 0;
  if (failAt_ != 0 && operations_ == failAt_) {
    failAt_ = 0;
    failWith = failErrno_;
  }
  if (!logging_ && logFd_ < 0 && hooks_.empty()) return failWith;
  std::string line(what);
  for (std::string_view part : {name, to}) {
    if (!part.empty()) (line += ' ') += part;
  }
  if (logFd_ >= 0) {
    std::string written = line + '\n';
    if (::write(logFd_, written.data(), written.size()) < 0) {
      // a log for tests only: the run goes on without it
    }
  }
  for (std::size_t i = 0; i < hooks_.size(); ++i) {
    ArmedHook& armed = hooks_[i];
    const OperationMatch& m = armed.match;
    if (!m.kind.empty() && m.kind != what) continue;
    if (!m.file.empty() && !lastComponentMatches(m.file, name) && !lastComponentMatches(m.file, to)) continue;
    if (++armed.seen != m.nth) continue;
    OperationHook hook = std::move(armed.hook);
    hooks_.erase(hooks_.begin() + static_cast<std::ptrdiff_t>(i));
    --i;
    const HookAnswer answer = hook(line);
    if (answer.signal != 0) ::raise(answer.signal);
    if (answer.failWith != 0) failWith = answer.failWith;
  }
  if (logging_) log_.push_back(std::move(line));
  return failWith;
}

}  // namespace bramble
