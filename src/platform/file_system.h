// DOS drives, directories and files on the host file system.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk.h"
#include "platform/error_code.h"

namespace bramble {

class Environment;
class FileSystem;

/// Host directory of each drive letter; an empty root is an unmapped drive.
struct DriveMap {
  std::array<std::string, 26> roots;

  /// C: is "/" unless DEDRIVE_C says otherwise; every DEDRIVE_<letter> maps its drive to a
  /// directory of `disk`.
  static DriveMap fromEnvironment(const Environment& env, Disk& disk = hostDisk());
  const std::string& root(char letter) const { return roots[static_cast<std::size_t>(letter - 'A')]; }
};

/// What opening a name that is no regular file gives.
inline constexpr ErrorCode kNotRegularFile = kPathFileAccess;

/// What a file system lacks, played on any file system so that the ways round it are tested
/// everywhere: network servers without hard links or without renaming over a name, and locks
/// that other machines do not see.
struct Emulation {
  bool noLinks = false;             ///< `link` fails as on such a server (EPERM)
  bool noRenameOver = false;        ///< `replace` onto an existing name fails (EPERM)
  bool locksNeverConflict = false;  ///< every lock is given, as on another machine
  bool noLocks = false;             ///< no lock can be given, as where the file system has none
};

/// Which file operation a hook stops: the `nth` (from 1) of those that match, counted from the
/// moment the hook is set. An empty `kind` matches every kind ("open", "create", "read",
/// "write", "rename", ...: the words of the operation log); an empty `file` every name, else an
/// operation one of whose names ends in a component that matches `file` as a DOS wildcard.
struct OperationMatch {
  std::string kind;
  std::string file;
  long nth = 1;
};

/// What a hook tells the operation it stopped, before the operation is done.
struct HookAnswer {
  int failWith = 0;  ///< the host error the operation fails with; 0: it goes on
  int signal = 0;    ///< a signal the program raises first; 0: none
};

/// Runs when its operation is reached, with the operation's log line ("rename X.$00 X.DE").
using OperationHook = std::function<HookAnswer(const std::string& operation)>;

/// One match of a directory search.
struct DirEntry {
  std::string name;      ///< the name, such as "PAY.DE", in CP437 where its UTF-8 allows
  std::string dosPath;   ///< the directory part of the pattern followed by the name
  bool regular = true;   ///< a regular file (or a symlink to one)
};

/// An open file. Every operation is one file operation of the FileSystem that opened it.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool isOpen() const { return handle_ >= 0; }
  /// Reads up to `count` bytes at the current position; `got` is what arrived (0 at the end).
  ErrorCode read(void* buffer, std::size_t count, std::size_t& got);
  /// Reads up to `count` bytes at `offset`.
  ErrorCode readAt(std::int64_t offset, void* buffer, std::size_t count, std::size_t& got);
  /// Writes all `count` bytes at the current position.
  ErrorCode write(const void* buffer, std::size_t count);
  /// Writes all `count` bytes at `offset`.
  ErrorCode writeAt(std::int64_t offset, const void* buffer, std::size_t count);
  /// Moves the current position.
  ErrorCode seek(std::int64_t offset);
  /// The file's size; the first call after opening gives the size the opening found.
  ErrorCode size(std::int64_t& bytes);
  ErrorCode truncate(std::int64_t bytes);
  /// Makes the written data durable.
  ErrorCode sync();
  /// Gives the file the owner (when the program runs as root), group, extended attributes, ACL
  /// and permissions of `original`, the file it is to replace, as far as the file system
  /// allows; a group the user cannot give is told in `taken`.
  ErrorCode takeAttributesOf(const File& original, AttributesTaken& taken);
  /// Takes `lock` on the whole file: 230 when another run holds one that conflicts.
  ErrorCode lock(Lock lock);
  /// The file as it stood when it was opened.
  const FileIdentity& identity() const { return identity_; }
  /// Starts writing `length` bytes from `offset` to the disk without waiting for them, so that
  /// a later `sync` has less left to wait for. A hint: nothing is reported.
  void startWriteback(std::int64_t offset, std::int64_t length);
  /// Closes the file; a file open for writing reports a failure of the last writes here.
  ErrorCode close();
  /// Closes a file this run has not written, or whose writing is given up: nothing the closing
  /// could report is of use then.
  void release() { static_cast<void>(close()); }

 private:
  friend class FileSystem;
  FileSystem* fs_ = nullptr;
  int handle_ = -1;  // the disk's
  bool writable_ = false;
  std::int64_t openedSize_ = -1;  // the size the opening found, until it is asked for
  FileIdentity identity_;
  std::string name_;  // the DOS path it was opened under, for the operation log
};

/// The drives, directories and files of the DOS system, on a disk: the host's, or one in
/// memory for tests. Paths are DOS paths ("C:\DATA\X.DE", "..\A", "X.DE"; "/" separates too),
/// resolved through the drive map and looked up without regard to letter case. Every file
/// operation can be made to fail on purpose (`failOperation`), so that a test can fail each
/// step of a task in turn.
class FileSystem {
 public:
  explicit FileSystem(DriveMap drives, Disk& disk = hostDisk());

  /// The host path of `dosPath`: an existing component of another letter case is found,
  /// a missing one keeps the name given. 68 for an unmapped drive.
  ErrorCode resolve(std::string_view dosPath, std::string& hostPath) const;

  /// The current drive letter.
  char currentDrive() const { return currentDrive_; }
  /// The current directory of `drive` (0: the current drive) in DOS form, "C:\DATA" or "C:\".
  std::string currentDirectory(char drive = 0) const;
  /// Makes `dosPath` the current directory of its drive (the current drive when none is given).
  ErrorCode changeDirectory(std::string_view dosPath);
  /// Makes `drive` the current drive; 68 when it is not mapped.
  ErrorCode selectDrive(char drive);
  /// The host working directory.
  std::string hostWorkingDirectory() const;
  /// True when the files are the host's own (`Disk::onHost`).
  bool onHost() const { return disk_.onHost(); }

  /// Opens `dosPath`, holding `lock` on it while it is open (`Lock`).
  ErrorCode open(std::string_view dosPath, OpenMode mode, File& file, Lock lock = Lock::kNone);
  /// The file `dosPath` names (through a symlink), as it stands.
  ErrorCode identityOf(std::string_view dosPath, FileIdentity& identity);
  /// The DOS path of the file a symlink `dosPath` leads to (through every link), or `dosPath`
  /// itself when it is no symlink; 75 when the file lies on no drive.
  ErrorCode linkTarget(std::string_view dosPath, std::string& target);
  /// Seconds since `dosPath` (not followed when a symlink) was last changed.
  ErrorCode secondsSinceChange(std::string_view dosPath, std::int64_t& seconds);
  /// Makes the names in the directory of `dosPath` durable: what was created, renamed or
  /// removed there.
  ErrorCode syncDirectory(std::string_view dosPath);
  ErrorCode fileSize(std::string_view dosPath, std::int64_t& bytes);
  /// True when `dosPath` names anything: a file, a directory, a symlink even when dangling.
  bool exists(std::string_view dosPath);
  bool isDirectory(std::string_view dosPath);
  ErrorCode remove(std::string_view dosPath);
  /// Renames within one drive; 58 when the target exists.
  ErrorCode rename(std::string_view from, std::string_view to);
  /// Renames in one step, replacing the target when it exists.
  ErrorCode replace(std::string_view from, std::string_view to);
  /// Gives the file `from` the second name `to` (a hard link); 58 when `to` exists. Fails on a
  /// file system without links.
  ErrorCode link(std::string_view from, std::string_view to);

  /// Creates a work file of this run: as `kCreateNew`, readable by its owner only, and locked
  /// exclusively. 58 when the name is taken.
  ErrorCode createWorkFile(std::string_view dosPath, File& file);
  /// The regular files matching the DOS pattern, ordered by name. No match is no error. With
  /// `everyKind`, directories, FIFOs and devices that match are given too (`regular` false).
  ErrorCode find(std::string_view pattern, std::vector<DirEntry>& matches, bool everyKind = false);
  /// Free bytes on `drive` (0: the current drive).
  ErrorCode freeSpace(char drive, std::int64_t& bytes);

  /// True, once, when a file could not be locked because the file system cannot lock, with
  /// the name of the first such file in `name`: the run goes on without locks.
  bool takeUnlockedNotice(std::string& name);

  /// This run as the names of its work files carry it: host name, process id and the start
  /// time of the process, so that a later run can tell whether the run is still going.
  std::string runOwner() const;
  /// True when `owner` (as `runOwner` gives it) is a run of this host that is over: no process
  /// of that id, or one started at another time. A run of another host is never known to be over.
  bool runOver(std::string_view owner) const;
  /// The host name `runOwner` gives, so that a test can play two machines on one.
  void pretendHost(std::string name) {
    host_ = std::move(name);
    owner_.clear();
  }

  /// Plays the missing abilities of `emulation` from now on.
  void emulate(const Emulation& emulation) { emulation_ = emulation; }
  const Emulation& emulation() const { return emulation_; }

  /// What a signal that ends the program must leave of `file`, an output being written: cut
  /// back to its first `keep` bytes with `closing` after them (nothing added when `keep` is 0),
  /// or removed when `remove`; then `report` goes to standard error. One file at a time: a
  /// later call replaces the guard, `dropSignalGuard` ends it (before the file is closed).
  void guardOnSignal(const File& file, std::int64_t keep, char closing, bool remove, std::string_view report);
  void dropSignalGuard();

  /// Makes the `n`-th file operation from now (1 = the next) fail with host error `hostErrno`.
  void failOperation(long n, int hostErrno);
  /// Runs `hook` when the operation `match` names is reached, before it is done, and does what
  /// the hook answers: a test can pause the run there, change files, start another run, and
  /// then let the operation go on, fail, or end the program with a signal. Each hook runs once.
  void onOperation(OperationMatch match, OperationHook hook);
  /// Makes writing stop once `bytes` more bytes are written: the write that passes them writes
  /// up to there and fails with host error `hostErrno`; with 0 it is only cut short there (as a
  /// write may be) and the rest goes on normally.
  void failAfterBytes(std::int64_t bytes, int hostErrno);
  /// File operations done so far.
  long operationCount() const { return operations_; }
  /// Keeps a line for each file operation from now on: what it is and the DOS names it is given
  /// ("sync X.$00", "replace X.$00 X.DE"), so that a test can check the order of a task's steps.
  void keepOperationLog() { logging_ = true; }
  /// Also writes each operation's log line to the open descriptor `fd` as it happens (-1: no
  /// more), so that the log of a program that is killed is whole up to its end.
  void copyOperationLogTo(int fd) { logFd_ = fd; }
  const std::vector<std::string>& operationLog() const { return log_; }
  /// Bytes written so far.
  std::int64_t bytesWritten() const { return bytesWritten_; }

  /// Counts one operation, `what` on the DOS names `name` and `to`; returns the host error to
  /// fail it with, or 0.
  int nextOperation(std::string_view what, std::string_view name = {}, std::string_view to = {});
  /// Cuts a write of `count` bytes to what the byte fault lets through; returns the host error
  /// to fail with when nothing may be written, or 0.
  int limitWrite(std::size_t& count);

 private:
  friend class File;
  std::string driveDirectory(char drive) const;
  /// The host path of `dosPath` with each component as written, or (`findCase`) each looked up.
  ErrorCode hostPathOf(std::string_view dosPath, bool findCase, std::string& hostPath) const;
  ErrorCode missingError(const std::string& hostPath) const;
  /// A component of `dir` named `name` in another letter case, else `name` as the host writes it.
  std::string lookUp(const std::string& dir, std::string_view name) const;

  Disk& disk_;
  DriveMap drives_;
  char currentDrive_ = 'C';
  // The working directory at the start when no drive's root holds it: the current drive
  // reaches it under its host path, and ".." stops there.
  std::string outsideDirectory_;
  mutable std::string workingDirectory_;  // the last the host gave: kept when it is removed
  std::array<std::string, 26> driveDirectories_;  // host current directory of each other drive
  struct ArmedHook {
    OperationMatch match;
    OperationHook hook;
    long seen = 0;
  };

  long operations_ = 0;
  long failAt_ = 0;
  int failErrno_ = 0;
  std::vector<ArmedHook> hooks_;
  std::int64_t writeBudget_ = -1;  // bytes the byte fault lets through; -1: none set
  int writeErrno_ = 0;
  std::int64_t bytesWritten_ = 0;
  bool logging_ = false;
  int logFd_ = -1;
  Emulation emulation_;
  std::string host_;
  mutable std::string owner_;  // runOwner, once made
  bool unlockedNoticeDue_ = false;
  bool unlockedNoticeGiven_ = false;
  std::string unlockedName_;
  std::vector<std::string> log_;
};

/// Holds back the signals that end the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT) while it
/// lives, so that a step is done whole or not begun; a signal sent meanwhile comes at its end.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

/// Carries out the guard of `FileSystem::guardOnSignal`; only for the handler of a signal that
/// ends the program.
void applySignalGuardInSignal();

/// The catalogue code for host error `hostErrno`; `missing` is the code for ENOENT.
ErrorCode errorFromErrno(int hostErrno, ErrorCode missing = kFileNotFound);

}  // namespace bramble
