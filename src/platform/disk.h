// The disk under the DOS file system: the few operations on host paths and open files that
// differ between the host's own file system and one held in memory. Every rule of DOS names,
// drives, wildcards, locks and failures is the FileSystem's, once, above this seam.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bramble {

/// Which file it is and how it stood: its identity, size and when it was last written.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;  ///< nanoseconds since the epoch
  unsigned links = 0;           ///< its names (hard links)

  /// The same file, not written since: what a rewrite must find before it replaces it.
  bool unchangedAs(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && sameContentAs(other);
  }
  /// The same size and time of writing: what a name that the file has just taken can be held
  /// against, where a network file system numbers each name's file of its own.
  bool sameContentAs(const FileIdentity& other) const { return size == other.size && modifiedNs == other.modifiedNs; }
  bool sameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

/// What a name stands for.
enum class NodeKind { kMissing, kRegular, kDirectory, kSymlink, kOther };

/// A name as the disk has it.
struct NodeStatus {
  NodeKind kind = NodeKind::kMissing;
  FileIdentity identity;
};

/// One name in a directory, and what it leads to (through a symlink).
struct DiskEntry {
  std::string name;
  NodeKind kind = NodeKind::kOther;
};

/// How a file is opened. Reading and writing take regular files only: a directory, FIFO or
/// device is 75 (`kNotRegularFile`), found without waiting on it.
enum class OpenMode {
  kRead,       ///< existing file, reading only
  kReadWrite,  ///< existing file, reading and writing
  kCreateNew,  ///< a new file only: 58 when the name exists, a symlink (even dangling) included
  kAppend,     ///< writing at the end, created when missing
};

/// The lock a run holds on a file it opened, until it closes it (an open-file-description
/// lock, which network file systems carry): shared by the runs that only read the file,
/// exclusive for the one that changes it. A lock another run holds makes the opening fail at
/// once with 230; a file system that cannot lock gives the file without one
/// (`FileSystem::takeUnlockedNotice`).
enum class Lock { kNone, kShared, kExclusive };

/// What a file took over from the one it replaces.
struct AttributesTaken {
  bool groupKept = true;
  std::string wantedGroup;  ///< when not kept: the group it should have had
  std::string givenGroup;   ///< and the one it has
};

/// The host error a disk gives for a name that is there but is no regular file.
inline constexpr int kNotRegularErrno = -1;

/// A disk: absolute host paths ("/" separated) and the files opened on them, each known by a
/// handle. Every operation returns 0 or the host error (errno) it failed with.
class Disk {
 public:
  virtual ~Disk() = default;

  /// The working directory; empty when it cannot be told (it was removed).
  virtual std::string workingDirectory() const = 0;
  virtual int changeDirectory(const std::string& path) = 0;
  /// What `path` is; a missing name is no error (kind kMissing). `follow` looks through a symlink.
  virtual int status(const std::string& path, bool follow, NodeStatus& status) = 0;
  /// The identity of the file `path` leads to as the disk has it now (a network file system
  /// asks its server rather than its cache).
  virtual int freshIdentity(const std::string& path, FileIdentity& identity) = 0;
  /// The names in directory `path`, "." and ".." left out, in no particular order.
  virtual int list(const std::string& path, std::vector<DiskEntry>& entries) = 0;
  /// The path `path` leads to, through every symlink and "..".
  virtual int realPath(const std::string& path, std::string& real) = 0;
  virtual int remove(const std::string& path) = 0;
  /// Renames `from` to `to`; without `replace`, EEXIST when `to` exists.
  virtual int rename(const std::string& from, const std::string& to, bool replace) = 0;
  virtual int link(const std::string& from, const std::string& to) = 0;
  /// Makes the names in directory `path` durable; a disk that keeps them its own way gives 0.
  virtual int syncDirectory(const std::string& path) = 0;
  virtual int freeSpace(const std::string& path, std::int64_t& bytes) = 0;

  /// Opens `path` as `mode` says, a new file with `permissions`; `opened` is the file as it was
  /// found or made. A name that is no regular file gives kNotRegularErrno (for kAppend only a
  /// directory does).
  virtual int open(const std::string& path, OpenMode mode, unsigned permissions, int& handle, NodeStatus& opened) = 0;
  /// Reads up to `count` bytes at `offset`, or at the file position when `offset` is negative;
  /// `got` falls short only at the end of the file.
  virtual int read(int handle, std::int64_t offset, char* out, std::size_t count, std::size_t& got) = 0;
  /// Writes up to `count` bytes at `offset` (or at the file position); `written` may fall short.
  virtual int write(int handle, std::int64_t offset, const char* in, std::size_t count, std::size_t& written) = 0;
  virtual int seek(int handle, std::int64_t offset) = 0;
  virtual int size(int handle, std::int64_t& bytes) = 0;
  virtual int truncate(int handle, std::int64_t bytes) = 0;
  virtual int sync(int handle) = 0;
  /// Takes `lock` on the whole file: EAGAIN when another open file holds one that conflicts,
  /// ENOLCK when the disk cannot lock.
  virtual int lock(int handle, Lock lock) = 0;
  /// Gives file `handle` the owner, group, extended attributes and permissions of `original`
  /// as far as the disk allows.
  virtual int takeAttributes(int handle, int original, AttributesTaken& taken) = 0;
  /// A hint to start writing the range to the lasting store.
  virtual void startWriteback(int handle, std::int64_t offset, std::int64_t length) = 0;
  virtual int close(int handle) = 0;

  /// True when the handles are the host's file descriptors and the paths the host's own: what
  /// the program must undo from a signal handler is then reachable there.
  virtual bool onHost() const = 0;
};

/// The host's own file system.
Disk& hostDisk();

}  // namespace bramble
