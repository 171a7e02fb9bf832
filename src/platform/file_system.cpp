/*
 * Turns DOS paths into host paths and carries out file operations on a Disk, answering with the
 * program's ErrorCode numbers. A path operation goes through resolve, which yields a host path
 * from the drive roots, the remembered directories and a search for other letter cases, then calls
 * the disk and translates its errno. An opened File keeps a pointer back to its FileSystem and
 * owns one disk handle, so the FileSystem must outlive it. Many operations first call
 * nextOperation, the one place where tests count, log, fail or interrupt them. The signal guard is
 * process-wide storage from which a handler can cut back or remove an unfinished output.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "platform/environment.h"

namespace bramble {
namespace {

// Adds a slash only where `dir` lacks one, so "/" and "A" give "/A" and not "//A". An empty `dir`
// gives a path from the root.
std::string joinHost(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

// "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives ".".
std::string parentOf(const std::string& host) {
  std::size_t slash = host.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host.substr(0, slash);
}

// `path` is `root` or lies below it.
bool isUnder(const std::string& path, const std::string& root) {
  // The root "/" already ends in the separator that the general test looks for behind the root, so
  // it needs a test of its own.
  if (root == "/") return !path.empty() && path[0] == '/';
  // The character after the root must be a slash; otherwise "/data2/x" would count as lying below
  // "/data".
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

// Brings a drive root to the form isUnder needs: absolute and without a trailing slash. An empty
// value stays empty, which means no such drive.
std::string normaliseRoot(const std::string& value, Disk& disk) {
  if (value.empty()) return value;
  std::string real;
  if (disk.realPath(value, real) == 0) return real;
  // A root that cannot be resolved, perhaps because it does not exist yet, is kept by its text:
  // "/data/" becomes "/data", and a relative one is placed under the working directory.
  std::string out = value;
  if (out[0] != '/') out = joinHost(disk.workingDirectory(), out);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The components of a DOS or host path, without empty ones.
std::vector<std::string_view> componentsOf(std::string_view path) {
  // The parts are views into `path`, so the text behind it must live as long as they are used.
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  // After the last part `pos` is one past the size, which ends the loop; `<=` lets an empty path
  // or a trailing separator pass through once without adding a part.
  while (pos <= path.size()) {
    std::size_t end = pos;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    if (end > pos) parts.push_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return parts;
}

// The error of a disk operation, for a name the disk says is no regular file too.
ErrorCode errorOf(int e, ErrorCode missing = kFileNotFound) {
  // The disk's own value for a name that is no regular file is not an errno, so it is sorted out
  // before the errno table.
  return e == kNotRegularErrno ? kNotRegularFile : errorFromErrno(e, missing);
}

}  // namespace

// `missing` is what ENOENT means to the caller: a file not found by default, a path not found
// where a directory was wanted. ENOTDIR is a bad path in either case.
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
    // Any errno not listed, EISDIR or ELOOP for instance, becomes 75. File::lock handles EAGAIN
    // and ENOLCK itself, since here they would end up as 75 too.
    default: return kPathFileAccess;
  }
}

DriveMap DriveMap::fromEnvironment(const Environment& env, Disk& disk) {
  DriveMap map;
  // Index 2 is drive C, which shows the whole host file system unless DEDRIVE_C names another
  // root.
  map.roots[2] = "/";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    auto value = env.get(std::string("DEDRIVE_") + letter);
    // An unset or empty variable leaves the drive as it is: C keeps "/", and a drive whose root is
    // empty is answered with 68 when a path names it.
    if (value && !value->empty()) map.roots[static_cast<std::size_t>(letter - 'A')] = normaliseRoot(*value, disk);
  }
  return map;
}

// ---- File

File::File(File&& other) noexcept
    : fs_(other.fs_), handle_(other.handle_), writable_(other.writable_), openedSize_(other.openedSize_),
      identity_(other.identity_), name_(std::move(other.name_)) {
  // The handle has one owner. Without this the moved-from object's destructor would close it under
  // the new owner.
  other.handle_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The file held so far is closed before its handle is overwritten, which is what lets `file =
    // File()` serve as a close. The result is dropped here; only close() reports it.
    if (handle_ >= 0) fs_->disk_.close(handle_);
    fs_ = other.fs_;
    handle_ = other.handle_;
    writable_ = other.writable_;
    openedSize_ = other.openedSize_;
    identity_ = other.identity_;
    name_ = std::move(other.name_);
    other.handle_ = -1;
  }
  return *this;
}

File::~File() {
  // Does nothing after close(), which sets the handle to -1. A caller that must know whether
  // closing failed calls close() first.
  if (handle_ >= 0) fs_->disk_.close(handle_);
}

namespace {

// Writes all `count` bytes at `offset`, or at the file position when `offset` is negative,
// in the pieces the byte fault lets through.
ErrorCode writeBytes(FileSystem& fs, Disk& disk, int handle, std::int64_t offset, const char* in, std::size_t count) {
  // Counts the bytes the disk has taken so far; the loop ends only when all are written or a step
  // fails, so on failure a first part may already be in the file.
  std::size_t done = 0;
  while (done < count) {
    std::size_t piece = count - done;
    // limitWrite may shorten `piece`. With a budget of 4 bytes and an error set, a write of 10
    // sends 4, and the next turn, with 6 left, fails with that error.
    if (int e = fs.limitWrite(piece)) return errorFromErrno(e);
    std::size_t written = 0;
    // A negative offset stays -1 on every turn because the file position moves by itself; a fixed
    // offset has to be advanced by what is done.
    const std::int64_t at = offset < 0 ? -1 : offset + static_cast<std::int64_t>(done);
    if (int e = disk.write(handle, at, in + done, piece, written)) return errorFromErrno(e);
    // A write that takes nothing and reports no error would repeat for ever, so it counts as a
    // full disk.
    if (written == 0) return kDiskFull;
    done += written;
  }
  return kOk;
}

}  // namespace

ErrorCode File::read(void* buffer, std::size_t count, std::size_t& got) {
  // Set before the operation can be made to fail, so the caller finds 0 and not an old count.
  got = 0;
  if (int e = fs_->nextOperation("read", name_)) return errorFromErrno(e);
  // Offset -1 reads at the file position. Reaching the end is no error: `got` is then less than
  // `count`.
  return errorFromErrno(fs_->disk_.read(handle_, -1, static_cast<char*>(buffer), count, got));
}

ErrorCode File::readAt(std::int64_t offset, void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  if (int e = fs_->nextOperation("read", name_)) return errorFromErrno(e);
  // `offset` must not be negative, as the disk would take that for the file position.
  return errorFromErrno(fs_->disk_.read(handle_, offset, static_cast<char*>(buffer), count, got));
}

ErrorCode File::write(const void* buffer, std::size_t count) {
  // One call counts as one operation, however many pieces writeBytes needs.
  if (int e = fs_->nextOperation("write", name_)) return errorFromErrno(e);
  return writeBytes(*fs_, fs_->disk_, handle_, -1, static_cast<const char*>(buffer), count);
}

ErrorCode File::writeAt(std::int64_t offset, const void* buffer, std::size_t count) {
  if (int e = fs_->nextOperation("write", name_)) return errorFromErrno(e);
  return writeBytes(*fs_, fs_->disk_, handle_, offset, static_cast<const char*>(buffer), count);
}

// Not counted as an operation, so operation numbers given to failOperation do not include seeks.
ErrorCode File::seek(std::int64_t offset) { return errorFromErrno(fs_->disk_.seek(handle_, offset)); }

ErrorCode File::size(std::int64_t& bytes) {
  if (int e = fs_->nextOperation("size", name_)) return errorFromErrno(e);
  // A file opened for reading answers the first call with the size found at opening and saves a
  // disk call. The exchange to -1 makes later calls ask the disk.
  if (openedSize_ >= 0) {
    bytes = std::exchange(openedSize_, -1);
    return kOk;
  }
  return errorFromErrno(fs_->disk_.size(handle_, bytes));
}

ErrorCode File::truncate(std::int64_t bytes) {
  if (int e = fs_->nextOperation("truncate", name_)) return errorFromErrno(e);
  return errorFromErrno(fs_->disk_.truncate(handle_, bytes));
}

ErrorCode File::sync() {
  if (int e = fs_->nextOperation("sync", name_)) return errorFromErrno(e);
  return errorFromErrno(fs_->disk_.sync(handle_));
}

ErrorCode File::takeAttributesOf(const File& original, AttributesTaken& taken) {
  // Both names go into the log line, this file's first and then the original's, so a hook can
  // match either.
  if (int e = fs_->nextOperation("attributes", name_, original.name_)) return errorFromErrno(e);
  return errorFromErrno(fs_->disk_.takeAttributes(handle_, original.handle_, taken));
}

ErrorCode File::lock(Lock lock) {
  // Without a lock to take, or under this emulation, the disk is not asked and no notice becomes
  // due.
  if (lock == Lock::kNone || fs_->emulation_.locksNeverConflict) return kOk;
  const int e = fs_->emulation_.noLocks ? ENOLCK : fs_->disk_.lock(handle_, lock);
  if (e == EAGAIN) return kFileInUse;
  // A file system that cannot lock does not stop the run: the file is used without a lock and a
  // notice falls due, unless one was already given. The first file's name is kept for it.
  if (e == ENOLCK) {
    fs_->unlockedNoticeDue_ = fs_->unlockedNoticeDue_ || !fs_->unlockedNoticeGiven_;
    if (fs_->unlockedName_.empty()) fs_->unlockedName_ = name_;
    return kOk;
  }
  return errorFromErrno(e);
}

void File::startWriteback(std::int64_t offset, std::int64_t length) {
  // Only a hint, so a closed file is passed over and nothing is reported.
  if (handle_ >= 0) fs_->disk_.startWriteback(handle_, offset, length);
}

ErrorCode File::close() {
  if (handle_ < 0) return kOk;
  // Closing a file that was only read is not counted as an operation.
  int injected = writable_ ? fs_->nextOperation("close", name_) : 0;
  // The handle is closed even when a failure is injected, so a test of a failed close does not
  // leave a descriptor open.
  const int closed = fs_->disk_.close(handle_);
  // Forgotten even when closing failed: the number may already belong to another file, and the
  // destructor must not close it again.
  handle_ = -1;
  if (injected != 0) return errorFromErrno(injected);
  return errorFromErrno(closed);
}

// ---- FileSystem

FileSystem::FileSystem(DriveMap drives, Disk& disk) : disk_(disk), drives_(std::move(drives)) {
  // The starting drive is the one with the longest root around the working directory: with C at
  // "/" and D at "/data", "/data/in" starts on D. Between equal roots the earlier letter wins.
  std::string cwd = hostWorkingDirectory();
  std::size_t best = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string& root = drives_.root(letter);
    if (!root.empty() && isUnder(cwd, root) && root.size() > best) {
      best = root.size();
      currentDrive_ = letter;
    }
  }
  // No drive holds the working directory. It is remembered so that hostPathOf can still reach it
  // by its host path.
  if (best == 0) outsideDirectory_ = cwd;
}

std::string FileSystem::hostWorkingDirectory() const {
  // A working directory removed while the program runs stays the one it was, so that names in
  // it are not found rather than found (or made) somewhere else.
  std::string cwd = disk_.workingDirectory();
  if (!cwd.empty()) workingDirectory_ = std::move(cwd);
  return workingDirectory_;
}

// `drive` must be a letter from A to Z, as it indexes the table. The current drive's directory is
// the process's own; another drive has the one last set for it, or its root.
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
  // A drive without a root has no directory to show, so it appears at its top, as "X:\".
  if (root.empty()) return out + "\\";
  std::string host = driveDirectory(drive);
  std::string rest;
  if (isUnder(host, root)) {
    // With the root "/data", "/data/in" leaves "/in". For the root "/" nothing is cut, since its
    // one character is also the leading separator.
    rest = host.substr(root == "/" ? 0 : root.size());
  } else {
    // A directory outside the root is shown by its whole host path; hostPathOf accepts that form
    // back.
    rest = host;
  }
  if (rest.empty()) rest = "/";
  std::replace(rest.begin(), rest.end(), '/', '\\');
  return out + cp437FromHost(rest);
}

// Success means that a path could be formed, not that it exists: a name found nowhere comes back
// as written, ready for a file to be created.
ErrorCode FileSystem::resolve(std::string_view dosPath, std::string& hostPath) const {
  // A path is mostly written as the host names it: one look at the whole of it saves a look
  // at each of its components.
  if (ErrorCode code = hostPathOf(dosPath, false, hostPath)) return code;
  NodeStatus st;
  // Looked at without following a symlink, so a dangling link also counts as present and is not
  // searched for again.
  if (disk_.status(hostPath, false, st) == 0 && st.kind != NodeKind::kMissing) return kOk;
  return hostPathOf(dosPath, true, hostPath);
}

// A component that exists under another letter case is found; else the name stays. `name`
// is in the DOS character set; host names are UTF-8 (see cp437FromHost).
std::string FileSystem::lookUp(const std::string& dir, std::string_view name) const {
  const std::string host = hostFromCp437(name);
  NodeStatus st;
  // The directory is listed only when the name is missing. A failed status keeps the name as
  // written too.
  if (int e = disk_.status(joinHost(dir, host), false, st); e != 0 || st.kind != NodeKind::kMissing) return host;
  std::vector<DiskEntry> entries;
  if (disk_.list(dir, entries) != 0) return host;
  std::string best;
  for (const DiskEntry& entry : entries) {
    const std::string& candidate = entry.name;
    // The entry is compared both as the disk spells it and converted to the DOS character set,
    // since `name` is in that set and the two differ beyond ASCII.
    bool same = equalsIgnoringCase(candidate, name) || equalsIgnoringCase(cp437FromHost(candidate), name);
    // Where several entries match, the lowest in byte order wins, "README" before "readme",
    // because the disk lists names in no particular order and the choice must not vary.
    if (same && (best.empty() || candidate < best)) best = candidate;
  }
  return best.empty() ? host : best;
}

// Builds the host path component by component without asking whether the result exists. `findCase`
// searches each directory on the way for the name in another letter case. `hostPath` is set only
// on success.
ErrorCode FileSystem::hostPathOf(std::string_view dosPath, bool findCase, std::string& hostPath) const {
  char letter = driveLetterOf(dosPath);
  std::string_view rest = letter != 0 ? dosPath.substr(2) : dosPath;
  if (letter == 0) letter = currentDrive_;
  const std::string& root = drives_.root(letter);
  if (root.empty()) return kDeviceUnavailable;
  std::vector<std::string_view> components = componentsOf(rest);
  std::string host;
  // The directory above which ".." does not climb.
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
    // A starting directory outside the root cannot use the root as its floor. The floor is then
    // the remembered outside directory if that lies around it, else the starting directory itself.
    if (!isUnder(host, root)) floor = outside && isUnder(host, outsideDirectory_) ? outsideDirectory_ : host;
  }
  for (std::size_t i = from; i < components.size(); ++i) {
    std::string_view component = components[i];
    if (component == "..") {
      // At the floor ".." has no effect: from "/data/in" with the root "/data", "..\..\X" gives
      // "/data/X". The step works on the text and does not look through symlinks.
      if (host != floor) host = parentOf(host);
    } else if (!component.empty() && component != ".") {
      // The search runs in the directory found so far, so the spelling of each parent is settled
      // before its child is looked for.
      host = joinHost(host, findCase ? lookUp(host, component) : hostFromCp437(component));
    }
  }
  hostPath = host;
  return kOk;
}

// Tells a missing file (53) from a missing path (76) by whether the parent is a directory,
// following a symlink there.
ErrorCode FileSystem::missingError(const std::string& hostPath) const {
  NodeStatus st;
  if (disk_.status(parentOf(hostPath), true, st) == 0 && st.kind == NodeKind::kDirectory) return kFileNotFound;
  return kPathNotFound;
}

ErrorCode FileSystem::changeDirectory(std::string_view dosPath) {
  if (int e = nextOperation("chdir", dosPath)) return errorFromErrno(e, kPathNotFound);
  std::string host;
  if (ErrorCode code = resolve(dosPath, host)) return code;
  NodeStatus st;
  if (int e = disk_.status(host, true, st)) return errorFromErrno(e, kPathNotFound);
  // Also catches a missing name, for which status succeeds with kMissing.
  if (st.kind != NodeKind::kDirectory) return kPathNotFound;
  char letter = driveLetterOf(dosPath);
  // Only the current drive moves the process. For another drive the directory is noted and takes
  // effect when selectDrive changes to it.
  if (letter == 0 || letter == currentDrive_) {
    if (int e = disk_.changeDirectory(host)) return errorFromErrno(e, kPathNotFound);
  } else {
    driveDirectories_[static_cast<std::size_t>(letter - 'A')] = host;
  }
  return kOk;
}

ErrorCode FileSystem::selectDrive(char drive) {
  if (drive < 'A' || drive > 'Z' || drives_.root(drive).empty()) return kDeviceUnavailable;
  if (drive == currentDrive_) return kOk;
  std::string target = driveDirectory(drive);
  // Read before the change, since afterwards the process directory is the new drive's. The members
  // are set only once the change has succeeded, so a failure leaves the old drive current.
  std::string leaving = hostWorkingDirectory();
  if (int e = disk_.changeDirectory(target)) return errorFromErrno(e, kPathNotFound);
  driveDirectories_[static_cast<std::size_t>(currentDrive_ - 'A')] = leaving;
  currentDrive_ = drive;
  return kOk;
}

ErrorCode FileSystem::open(std::string_view dosPath, OpenMode mode, File& file, Lock lock) {
  // Any file the caller's object still holds is closed first, and after a failure the object holds
  // none.
  file = File();
  if (int e = nextOperation(mode == OpenMode::kCreateNew ? "create" : "open", dosPath)) return errorFromErrno(e);
  // A file that is there is opened by its name as written, and only a name that does not open
  // is looked up; a name that creates a file is looked up first, so that it never makes a
  // second file beside one of another letter case.
  const bool creates = mode != OpenMode::kRead && mode != OpenMode::kReadWrite;
  std::string host;
  if (ErrorCode code = creates ? resolve(dosPath, host) : hostPathOf(dosPath, false, host)) return code;
  int handle = -1;
  NodeStatus st;
  ErrorCode code = errorOf(disk_.open(host, mode, 0666, handle, st));
  // Only "file not found" starts the search by letter case; any other failure is final. If the
  // search gives the same path, a second opening could find nothing new and is skipped.
  if (code == kFileNotFound && !creates) {
    std::string found;
    if (ErrorCode lookedUp = hostPathOf(dosPath, true, found)) return lookedUp;
    if (found != host) {
      host = std::move(found);
      code = errorOf(disk_.open(host, mode, 0666, handle, st));
    }
  }
  // A file still missing is reported as 53 or 76, depending on its directory.
  if (code != kOk) return code == kFileNotFound ? missingError(host) : code;
  file.fs_ = this;
  file.handle_ = handle;
  file.writable_ = mode != OpenMode::kRead;
  // what this run writes changes the size, so only a file opened for reading keeps it
  file.openedSize_ = mode == OpenMode::kRead ? st.identity.size : -1;
  file.identity_ = st.identity;
  file.name_ = dosPath;
  // Comes after the members are filled in, because lock() works through them. When it is refused,
  // assigning an empty File closes the handle.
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
  int handle = -1;
  NodeStatus st;
  // An existing name is refused with 58, never overwritten. The permissions keep other users out
  // while the file is being written; takeAttributesOf can later give it those of the original.
  ErrorCode code = errorOf(disk_.open(host, OpenMode::kCreateNew, 0600, handle, st));
  if (code != kOk) return code == kFileNotFound ? missingError(host) : code;
  file.fs_ = this;
  file.handle_ = handle;
  file.writable_ = true;
  file.identity_ = st.identity;
  file.name_ = dosPath;
  // Held from the first moment: once it takes the name of the file it replaces, the name is
  // held too, until the run ends.
  return file.lock(Lock::kExclusive);
}

ErrorCode FileSystem::identityOf(std::string_view dosPath, FileIdentity& identity) {
  if (int e = nextOperation("stat", dosPath)) return errorFromErrno(e);
  std::string host;
  if (ErrorCode code = resolve(dosPath, host)) return code;
  // Uses freshIdentity rather than status, so that a comparison sees a network server's present
  // state and not a cached one.
  if (int e = disk_.freshIdentity(host, identity)) return e == ENOENT ? missingError(host) : errorFromErrno(e);
  return kOk;
}

ErrorCode FileSystem::linkTarget(std::string_view dosPath, std::string& target) {
  // A name that is missing or is no symlink comes back unchanged, with success.
  target = dosPath;
  std::string host;
  if (ErrorCode code = resolve(dosPath, host)) return code;
  NodeStatus st;
  if (disk_.status(host, false, st) != 0 || st.kind != NodeKind::kSymlink) return kOk;
  std::string path;
  if (int e = disk_.realPath(host, path)) return e == ENOENT ? kFileNotFound : errorFromErrno(e);
  // The drive whose root holds the file, the longest root first.
  char best = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string& root = drives_.root(letter);
    // With C at "/" and D at "/data", a link to "/data/x/F" becomes "D:\x\F", not "C:\data\x\F".
    if (!root.empty() && isUnder(path, root) && (best == 0 || root.size() > drives_.root(best).size())) best = letter;
  }
  // The file lies below no drive's root, so no DOS path can name it.
  if (best == 0) return kPathFileAccess;
  std::string rest = path.substr(drives_.root(best) == "/" ? 0 : drives_.root(best).size());
  std::replace(rest.begin(), rest.end(), '/', '\\');
  target = std::string(1, best) + ":" + cp437FromHost(rest);
  return kOk;
}

ErrorCode FileSystem::secondsSinceChange(std::string_view dosPath, std::int64_t& seconds) {
  std::string host;
  if (ErrorCode code = resolve(dosPath, host)) return code;
  NodeStatus st;
  if (int e = disk_.status(host, false, st)) return errorFromErrno(e);
  if (st.kind == NodeKind::kMissing) return errorFromErrno(ENOENT);
  // Negative when the file's time is ahead of this clock, as can happen with a file server. For a
  // symlink the time is the link's own, since status does not follow it.
  seconds = static_cast<std::int64_t>(::time(nullptr)) - st.identity.modifiedNs / 1000000000;
  return kOk;
}

ErrorCode FileSystem::syncDirectory(std::string_view dosPath) {
  if (int e = nextOperation("sync-directory", dosPath)) return errorFromErrno(e);
  std::string host;
  if (ErrorCode code = resolve(dosPath, host)) return code;
  // Syncs the directory that holds `dosPath`, not `dosPath` itself, so the caller passes the name
  // of the file it created or renamed.
  return errorFromErrno(disk_.syncDirectory(parentOf(host)));
}

bool FileSystem::takeUnlockedNotice(std::string& name) {
  // Gives the notice once: after it is taken, lock() no longer makes one due, however many files
  // go without a lock.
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
  // `at` starts at field 3, just behind ") ". Each of the 19 turns moves to the start of the next
  // field, ending at field 22, the start time.
  for (int field = 3; field < 22 && at < line.size(); ++field) at = line.find(' ', at) + 1;
  return std::strtoull(line.c_str() + at, nullptr, 10);
}

std::string thisHost() {
  char name[256] = {};
  // The buffer is zeroed and its last byte held back, so a name cut to fit still ends in a zero.
  if (::gethostname(name, sizeof name - 1) != 0) return "host";
  return name;
}

}  // namespace

// Built once and then kept, in the form host~pid~start, such as "node-1~500~1000". The start time
// tells this run from a later process given the same number.
std::string FileSystem::runOwner() const {
  if (!owner_.empty()) return owner_;
  // Only letters, digits and "-": the owner goes into file names, beside "~" and "."
  std::string host = host_.empty() ? thisHost() : host_;
  for (char& c : host) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
  }
  // Keeps the file names that contain the owner short.
  if (host.size() > 24) host.resize(24);
  const long pid = static_cast<long>(::getpid());
  owner_ = host + "~" + std::to_string(pid) + "~" + std::to_string(processStart(pid));
  return owner_;
}

// Says true only when the owner's process can be judged from here. An owner that is malformed or
// from another host gives false, so it counts as perhaps still running.
bool FileSystem::runOver(std::string_view owner) const {
  std::size_t first = owner.find('~');
  std::size_t second = first == std::string_view::npos ? first : owner.find('~', first + 1);
  if (second == std::string_view::npos) return false;
  const std::string mine = runOwner();
  // A process number means something only on its own host. The host part is compared in the
  // shortened and cleaned form in which runOwner writes it.
  if (owner.substr(0, first) != std::string_view(mine).substr(0, mine.find('~'))) return false;
  const long pid = std::atol(std::string(owner.substr(first + 1, second - first - 1)).c_str());
  const unsigned long long start = std::strtoull(std::string(owner.substr(second + 1)).c_str(), nullptr, 10);
  if (pid <= 0) return false;
  const unsigned long long running = processStart(pid);
  // For the owner "h~500~1000" the run is over when no process 500 is found, or when the one there
  // has another start time and so only reuses the number.
  return running == 0 || running != start;
}

ErrorCode FileSystem::fileSize(std::string_view dosPath, std::int64_t& bytes) {
  if (int e = nextOperation("size", dosPath)) return errorFromErrno(e);
  std::string host;
  if (ErrorCode code = resolve(dosPath, host)) return code;
  NodeStatus st;
  // Follows a symlink, so the size is that of the file it leads to.
  if (int e = disk_.status(host, true, st)) return errorFromErrno(e);
  if (st.kind == NodeKind::kMissing) return missingError(host);
  if (st.kind == NodeKind::kDirectory) return kPathFileAccess;
  bytes = st.identity.size;
  return kOk;
}

bool FileSystem::exists(std::string_view dosPath) {
  std::string host;
  NodeStatus st;
  // A dangling symlink exists here, as its name is taken; isDirectory looks through the link
  // instead. Any failure counts as no.
  return resolve(dosPath, host) == kOk && disk_.status(host, false, st) == 0 && st.kind != NodeKind::kMissing;
}

bool FileSystem::isDirectory(std::string_view dosPath) {
  std::string host;
  NodeStatus st;
  return resolve(dosPath, host) == kOk && disk_.status(host, true, st) == 0 && st.kind == NodeKind::kDirectory;
}

ErrorCode FileSystem::remove(std::string_view dosPath) {
  if (int e = nextOperation("remove", dosPath)) return errorFromErrno(e);
  std::string host;
  if (ErrorCode code = resolve(dosPath, host)) return code;
  if (int e = disk_.remove(host)) {
    if (e == ENOENT) return missingError(host);
    return e == EISDIR ? kPathFileAccess : errorFromErrno(e);
  }
  return kOk;
}

ErrorCode FileSystem::rename(std::string_view from, std::string_view to) {
  if (int e = nextOperation("rename", from, to)) return errorFromErrno(e);
  char fromDrive = driveLetterOf(from);
  char toDrive = driveLetterOf(to);
  if (fromDrive == 0) fromDrive = currentDrive_;
  if (toDrive == 0) toDrive = currentDrive_;
  // Drives are compared by letter, so two drives on one host file system are still refused. A
  // single drive that spans file systems can fail with the same number through EXDEV.
  if (fromDrive != toDrive) return kRenameAcrossDisks;
  std::string fromHost, toHost;
  if (ErrorCode code = resolve(from, fromHost)) return code;
  if (ErrorCode code = resolve(to, toHost)) return code;
  // An existing target gives 58. Since resolve also finds other letter cases, a target that
  // differs from an existing name only in case counts as existing.
  if (int e = disk_.rename(fromHost, toHost, false)) return e == ENOENT ? missingError(fromHost) : errorFromErrno(e);
  return kOk;
}

ErrorCode FileSystem::replace(std::string_view from, std::string_view to) {
  if (int e = nextOperation("replace", from, to)) return errorFromErrno(e);
  std::string fromHost, toHost;
  if (ErrorCode code = resolve(from, fromHost)) return code;
  if (ErrorCode code = resolve(to, toHost)) return code;
  NodeStatus st;
  // Imitates a file system that cannot rename over an existing file; a target that does not exist
  // is still allowed.
  if (emulation_.noRenameOver && disk_.status(toHost, false, st) == 0 && st.kind != NodeKind::kMissing) {
    return errorFromErrno(EPERM);
  }
  if (int e = disk_.rename(fromHost, toHost, true)) return e == ENOENT ? missingError(fromHost) : errorFromErrno(e);
  return kOk;
}

ErrorCode FileSystem::link(std::string_view from, std::string_view to) {
  if (int e = nextOperation("link", from, to)) return errorFromErrno(e);
  // Tested after nextOperation, so the attempt is counted and logged even when links are emulated
  // away.
  if (emulation_.noLinks) return errorFromErrno(EPERM);
  std::string fromHost, toHost;
  if (ErrorCode code = resolve(from, fromHost)) return code;
  if (ErrorCode code = resolve(to, toHost)) return code;
  if (int e = disk_.link(fromHost, toHost)) return e == ENOENT ? missingError(fromHost) : errorFromErrno(e);
  return kOk;
}

ErrorCode FileSystem::find(std::string_view pattern, std::vector<DirEntry>& matches, bool everyKind) {
  matches.clear();
  if (int e = nextOperation("find", pattern)) return errorFromErrno(e, kPathNotFound);
  std::size_t cut = pattern.find_last_of("\\/:");
  // "D:\IN\*.DAT" splits into "D:\IN\" and "*.DAT", "D:*.DAT" into "D:" and "*.DAT". Without a
  // separator the part is empty and resolves to the current directory.
  std::string_view dirPart = cut == std::string_view::npos ? std::string_view() : pattern.substr(0, cut + 1);
  std::string_view namePattern = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
  std::string host;
  if (ErrorCode code = resolve(dirPart, host)) return code;
  std::vector<DiskEntry> entries;
  if (int e = disk_.list(host, entries)) return errorFromErrno(e, kPathNotFound);
  for (const DiskEntry& entry : entries) {
    // A pattern ending in a separator or colon names no files, so it matches nothing.
    if (namePattern.empty()) continue;
    const std::string name = cp437FromHost(entry.name);
    if (!matchesWildcard(namePattern, name)) continue;
    const bool regular = entry.kind == NodeKind::kRegular;
    if (!regular && !everyKind) continue;
    // The path repeats the directory as the caller wrote it, so it can be passed back to open or
    // remove unchanged.
    matches.push_back(DirEntry{name, std::string(dirPart) + name, regular});
  }
  // DOS keeps names in upper case, so its order knows no letter case: A1 a3 b2 B4.
  std::sort(matches.begin(), matches.end(), [](const DirEntry& a, const DirEntry& b) {
    const std::string upperA = upperCase(a.name), upperB = upperCase(b.name);
    // Names equal but for case fall back to byte order, which gives "A" and "a" a fixed order.
    return upperA != upperB ? upperA < upperB : a.name < b.name;
  });
  return kOk;
}

ErrorCode FileSystem::freeSpace(char drive, std::int64_t& bytes) {
  if (int e = nextOperation("free-space")) return errorFromErrno(e);
  if (drive == 0) drive = currentDrive_;
  if (drive < 'A' || drive > 'Z' || drives_.root(drive).empty()) return kDeviceUnavailable;
  // Asks about the drive's current directory, which may lie on another mounted file system than
  // its root.
  return errorFromErrno(disk_.freeSpace(driveDirectory(drive), bytes), kPathNotFound);
}

namespace {

// What a signal leaves of an output being written; plain storage, read by the signal handler.
struct SignalGuard {
  // Borrowed from the guarded File, which still closes it.
  int fd = -1;
  // The length the file is cut back to; `closing` is then written just behind it.
  std::int64_t keep = 0;
  char closing = 0;
  bool remove = false;
  // Fixed arrays, because a signal handler must not allocate memory.
  char hostPath[PATH_MAX] = {};
  char report[4096] = {};
  std::size_t reportLength = 0;
};
// There is one guard for the process: guarding another output replaces the one before.
SignalGuard g_signalGuard;
// Of the type a handler may read and write. It is set after the guard is filled, so the handler
// acts only on a complete one.
volatile std::sig_atomic_t g_signalGuarded = 0;

sigset_t g_heldBefore;
int g_holdDepth = 0;

}  // namespace

SignalsHeld::SignalsHeld() {
  // Only the outermost holder changes the signal mask. An inner one that saved it again would
  // overwrite the mask to go back to.
  if (g_holdDepth++ > 0) return;
  sigset_t ending;
  sigemptyset(&ending);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, signal);
  sigprocmask(SIG_BLOCK, &ending, &g_heldBefore);
}

SignalsHeld::~SignalsHeld() {
  // Puts back the saved mask instead of unblocking the four signals, so one blocked beforehand
  // stays blocked. A signal that arrived meanwhile is delivered here.
  if (--g_holdDepth == 0) sigprocmask(SIG_SETMASK, &g_heldBefore, nullptr);
}

void FileSystem::guardOnSignal(const File& file, std::int64_t keep, char closing, bool remove,
                               std::string_view report) {
  // What a signal handler can undo lies on the host only.
  if (!disk_.onHost()) return;
  std::string host;
  // A path that cannot be resolved or does not fit turns removal off; the handler then cuts the
  // file back through its descriptor.
  if (resolve(file.name_, host) != kOk || host.size() >= PATH_MAX) host.clear();
  // Keeps the ending signals away while the guard is rewritten; otherwise a handler could pair the
  // new descriptor with the old length or path.
  SignalsHeld held;
  SignalGuard& guard = g_signalGuard;
  guard.fd = file.handle_;
  guard.keep = keep;
  guard.closing = closing;
  guard.remove = remove && !host.empty();
  std::memcpy(guard.hostPath, host.c_str(), host.size() + 1);
  guard.reportLength = std::min(report.size(), sizeof guard.report);
  std::memcpy(guard.report, report.data(), guard.reportLength);
  g_signalGuarded = 1;
}

// Call this before the guarded file is closed: the guard holds a bare descriptor number, and a
// later signal would cut back whatever file has that number by then.
void FileSystem::dropSignalGuard() { g_signalGuarded = 0; }

void applySignalGuardInSignal() {
  if (g_signalGuarded == 0) return;
  // Cleared first, so that a second signal does not carry out the guard again.
  g_signalGuarded = 0;
  const SignalGuard& guard = g_signalGuard;
  if (guard.remove) {
    ::unlink(guard.hostPath);
  } else if (::ftruncate(guard.fd, guard.keep) == 0) {
    // With `keep` at 100 the closing byte lands at offset 100 and the file ends with 101 bytes.
    // With `keep` at 0 the file is left empty, without a closing byte.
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
  // Counted from now: `n` of 1 fails the very next operation.
  failAt_ = operations_ + n;
  failErrno_ = hostErrno;
}

void FileSystem::failAfterBytes(std::int64_t bytes, int hostErrno) {
  // A budget of 0 or more is armed and -1 is off. An error number of 0 asks for one short write
  // instead of a failure.
  writeBudget_ = bytes;
  writeErrno_ = hostErrno;
}

int FileSystem::limitWrite(std::size_t& count) {
  int failWith = 0;
  // A write that fits the budget exactly passes and leaves 0, so the next one meets the limit.
  if (writeBudget_ >= 0 && static_cast<std::int64_t>(count) > writeBudget_) {
    if (writeErrno_ == 0) {
      // a short write: what fits goes, at least one byte, and the caller goes on with the rest
      count = static_cast<std::size_t>(std::max<std::int64_t>(writeBudget_, 1));
      // Switched off after one short write: with a budget of 4, a write of 10 goes out as 4 and
      // then 6.
      writeBudget_ = -1;
    } else {
      // What still fits is let through first and the budget drops to 0. The call after that finds
      // no room, returns the error and switches the limit off.
      count = static_cast<std::size_t>(writeBudget_);
      if (count == 0) failWith = writeErrno_;
      writeBudget_ = count == 0 ? -1 : 0;
    }
  } else if (writeBudget_ >= 0) {
    writeBudget_ -= static_cast<std::int64_t>(count);
  }
  // Counts the bytes let through to the disk, which may take fewer.
  bytesWritten_ += static_cast<std::int64_t>(count);
  return failWith;
}
void FileSystem::onOperation(OperationMatch match, OperationHook hook) {
  // Each hook fires once, at the nth operation that matches it, and is then removed.
  hooks_.push_back(ArmedHook{std::move(match), std::move(hook)});
}

namespace {

// True when the last component of `name` matches `pattern`.
bool lastComponentMatches(std::string_view pattern, std::string_view name) {
  std::size_t cut = name.find_last_of("\\/:");
  // An empty name must not match, because most operations have no second name and the pattern "*"
  // would otherwise accept it.
  return !name.empty() && matchesWildcard(pattern, cut == std::string_view::npos ? name : name.substr(cut + 1));
}

}  // namespace

// Called before the disk is touched. A result other than 0 is the errno the caller reports instead
// of doing the work; File::close alone still closes its handle.
int FileSystem::nextOperation(std::string_view what, std::string_view name, std::string_view to) {
  ++operations_;
  int failWith = 0;
  if (failAt_ != 0 && operations_ == failAt_) {
    // Disarmed as it strikes, so a retry of the same operation goes through.
    failAt_ = 0;
    failWith = failErrno_;
  }
  // Without a log or hooks the line of text is never built, which keeps ordinary runs quick.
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
    // Counts only the operations that fit this hook's kind and file, so an `nth` of 2 waits for
    // the second such operation.
    if (++armed.seen != m.nth) continue;
    // Moved out and erased before it is called, because the hook may arm others or use the file
    // system, which changes the list and would leave `armed` dangling.
    OperationHook hook = std::move(armed.hook);
    hooks_.erase(hooks_.begin() + static_cast<std::ptrdiff_t>(i));
    // The next hook has moved into this place. At index 0 the value wraps round and the loop's
    // increment brings it back to 0.
    --i;
    const HookAnswer answer = hook(line);
    // Raised before the operation is carried out, so a handler sees the files as they stood before
    // it.
    if (answer.signal != 0) ::raise(answer.signal);
    // A hook's error overrides the one set by failOperation, and a later hook's overrides an
    // earlier one's.
    if (answer.failWith != 0) failWith = answer.failWith;
  }
  // Comes last because the hooks still read the line; operations that a hook itself performs are
  // therefore logged ahead of this one.
  if (logging_) log_.push_back(std::move(line));
  return failWith;
}

}  // namespace bramble
