// The host's file system under the DOS one: each operation one or a few system calls.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/disk.h"

namespace bramble {
namespace {

NodeKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return NodeKind::kRegular;
  if (S_ISDIR(mode)) return NodeKind::kDirectory;
  if (S_ISLNK(mode)) return NodeKind::kSymlink;
  return NodeKind::kOther;
}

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
int statxIdentity(int dirFd, const char* path, int flags, FileIdentity& id) {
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

class HostDisk final : public Disk {
 public:
  std::string workingDirectory() const override {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return "";
    return cwd;
  }

  int changeDirectory(const std::string& path) override { return ::chdir(path.c_str()) == 0 ? 0 : errno; }

  int status(const std::string& path, bool follow, NodeStatus& status) override {
    status = NodeStatus{};
    struct stat st;
    if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return errno == ENOENT ? 0 : errno;
    status.kind = kindOf(st.st_mode);
    status.identity = identityFrom(st);
    return 0;
  }

  int freshIdentity(const std::string& path, FileIdentity& identity) override {
    return statxIdentity(AT_FDCWD, path.c_str(), 0, identity);
  }

  int list(const std::string& path, std::vector<DiskEntry>& entries) override {
    entries.clear();
    DIR* d = ::opendir(path.c_str());
    if (d == nullptr) return errno;
    while (dirent* entry = ::readdir(d)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      // The entry tells its type, but of a symlink not what it leads to, and not on every file system.
      NodeKind kind = entry->d_type == DT_REG ? NodeKind::kRegular
                      : entry->d_type == DT_DIR ? NodeKind::kDirectory
                                                 : NodeKind::kOther;
      if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
        struct stat st;
        std::string full = path;
        if (full.empty() || full.back() != '/') full += '/';
        full += name;
        kind = ::stat(full.c_str(), &st) == 0 ? kindOf(st.st_mode) : NodeKind::kOther;
      }
      entries.push_back(DiskEntry{std::string(name), kind});
    }
    ::closedir(d);
    return 0;
  }

  int realPath(const std::string& path, std::string& real) override {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return errno;
    real = buffer;
    return 0;
  }

  int remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

  int rename(const std::string& from, const std::string& to, bool replace) override {
    if (replace) return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // a file system that cannot refuse in the same step
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int link(const std::string& from, const std::string& to) override {
    return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int syncDirectory(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int result = ::fsync(fd);
    int syncErrno = errno;
    ::close(fd);
    // Some file systems cannot sync a directory (and keep its names durable their own way).
    if (result != 0 && syncErrno != EINVAL && syncErrno != ENOSYS && syncErrno != EOPNOTSUPP && syncErrno != EBADF) {
      return syncErrno;
    }
    return 0;
  }

  int freeSpace(const std::string& path, std::int64_t& bytes) override {
    struct statvfs fs;
    if (::statvfs(path.c_str(), &fs) != 0) return errno;
    bytes = static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
    return 0;
  }

  int open(const std::string& path, OpenMode mode, unsigned permissions, int& handle, NodeStatus& opened) override {
    handle = -1;
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::kRead: flags |= O_RDONLY; break;
      case OpenMode::kReadWrite: flags |= O_RDWR; break;
      case OpenMode::kCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
      case OpenMode::kAppend: flags |= O_WRONLY | O_APPEND | O_CREAT; break;
    }
    // Anything but a regular file is refused (but where appended to, a device may be the
    // printer): a FIFO or device is not opened at all where it can be seen first, and never
    // waited on.
    const bool anyKind = mode == OpenMode::kAppend;
    struct stat seen;
    if (!anyKind && (flags & O_CREAT) == 0 && ::stat(path.c_str(), &seen) == 0 && !S_ISREG(seen.st_mode)) {
      return kNotRegularErrno;
    }
    const int fd = ::open(path.c_str(), flags | (anyKind ? 0 : O_NONBLOCK), static_cast<mode_t>(permissions));
    if (fd < 0) return errno;
    struct stat st;
    if (::fstat(fd, &st) != 0 || (!anyKind && !S_ISREG(st.st_mode)) || S_ISDIR(st.st_mode)) {
      ::close(fd);
      return kNotRegularErrno;
    }
    if (!anyKind) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    opened.kind = kindOf(st.st_mode);
    if (statxIdentity(fd, "", AT_EMPTY_PATH, opened.identity) != 0) opened.identity = identityFrom(st);
    handle = fd;
    return 0;
  }

  int read(int handle, std::int64_t offset, char* out, std::size_t count, std::size_t& got) override {
    got = 0;
    while (got < count) {
      ssize_t n = offset < 0 ? ::read(handle, out + got, count - got)
                             : ::pread(handle, out + got, count - got,
                                       static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return 0;
  }

  int write(int handle, std::int64_t offset, const char* in, std::size_t count, std::size_t& written) override {
    written = 0;
    for (;;) {
      ssize_t n = offset < 0 ? ::write(handle, in, count) : ::pwrite(handle, in, count, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      written = static_cast<std::size_t>(n);
      return 0;
    }
  }

  int seek(int handle, std::int64_t offset) override {
    return ::lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
  }

  int size(int handle, std::int64_t& bytes) override {
    struct stat st;
    if (::fstat(handle, &st) != 0) return errno;
    bytes = st.st_size;
    return 0;
  }

  int truncate(int handle, std::int64_t bytes) override {
    return ::ftruncate(handle, static_cast<off_t>(bytes)) == 0 ? 0 : errno;
  }

  int sync(int handle) override { return ::fsync(handle) == 0 || errno == EINVAL ? 0 : errno; }

  int lock(int handle, Lock lock) override {
    struct flock region {};
    region.l_type = lock == Lock::kShared ? F_RDLCK : F_WRLCK;
    region.l_whence = SEEK_SET;
    region.l_start = 0;
    region.l_len = 0;  // the whole file, however it grows
    region.l_pid = 0;
    if (::fcntl(handle, F_OFD_SETLK, &region) == 0) return 0;
    if (errno == EAGAIN || errno == EACCES) return EAGAIN;
    if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) return ENOLCK;
    return errno;
  }

  int takeAttributes(int handle, int original, AttributesTaken& taken) override {
    taken = AttributesTaken{};
    struct stat old;
    if (::fstat(original, &old) != 0) return errno;
    // Only root may give a file away; anyone may pass it to a group of their own.
    uid_t owner = ::geteuid() == 0 ? old.st_uid : static_cast<uid_t>(-1);
    if (::fchown(handle, owner, old.st_gid) != 0) {
      struct stat now;
      if (::fstat(handle, &now) == 0 && now.st_gid != old.st_gid) {
        taken.groupKept = false;
        taken.wantedGroup = groupName(old.st_gid);
        taken.givenGroup = groupName(now.st_gid);
      }
    }
    copyExtendedAttributes(original, handle);
    return ::fchmod(handle, old.st_mode & 07777) == 0 ? 0 : errno;
  }

  void startWriteback(int handle, std::int64_t offset, std::int64_t length) override {
    ::sync_file_range(handle, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
  }

  int close(int handle) override { return ::close(handle) == 0 || errno == EINTR ? 0 : errno; }

  bool onHost() const override { return true; }
};

}  // namespace

Disk& hostDisk() {
  static HostDisk disk;
  return disk;
}

}  // namespace bramble
