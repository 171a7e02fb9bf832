// A disk held in memory, for tests and fuzz targets that need no real one: directories and
// regular files, hard links, locks between the files opened on it, and a working directory of
// its own. What the host alone has (symlinks, FIFOs, owners, extended attributes) it has not.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/disk.h"

namespace bramble::fixture {

class MemoryDisk final : public Disk {
 public:
  MemoryDisk();

  /// Writes `bytes` to `path`, making the directories on the way.
  void put(const std::string& path, const std::string& bytes);
  /// The bytes of the regular file `path`, or nothing.
  std::optional<std::string> get(const std::string& path) const;
  /// Makes directory `path` and those on the way.
  void makeDirectories(const std::string& path);
  /// The names in directory `path` with their bytes; a directory with none.
  std::map<std::string, std::string> filesIn(const std::string& path) const;
  /// Makes `path` look last written `secondsAgo` seconds ago.
  void age(const std::string& path, std::int64_t secondsAgo);
  /// The free space `freeSpace` tells.
  std::int64_t freeBytes = std::int64_t{1} << 40;
  /// Files open now.
  std::size_t openFiles() const;

  std::string workingDirectory() const override { return cwd_; }
  int changeDirectory(const std::string& path) override;
  int status(const std::string& path, bool follow, NodeStatus& status) override;
  int freshIdentity(const std::string& path, FileIdentity& identity) override;
  int list(const std::string& path, std::vector<DiskEntry>& entries) override;
  int realPath(const std::string& path, std::string& real) override;
  int remove(const std::string& path) override;
  int rename(const std::string& from, const std::string& to, bool replace) override;
  int link(const std::string& from, const std::string& to) override;
  int syncDirectory(const std::string& path) override;
  int freeSpace(const std::string& path, std::int64_t& bytes) override;
  int open(const std::string& path, OpenMode mode, unsigned permissions, int& handle, NodeStatus& opened) override;
  int read(int handle, std::int64_t offset, char* out, std::size_t count, std::size_t& got) override;
  int write(int handle, std::int64_t offset, const char* in, std::size_t count, std::size_t& written) override;
  int seek(int handle, std::int64_t offset) override;
  int size(int handle, std::int64_t& bytes) override;
  int truncate(int handle, std::int64_t bytes) override;
  int sync(int handle) override;
  int lock(int handle, Lock lock) override;
  int takeAttributes(int handle, int original, AttributesTaken& taken) override;
  void startWriteback(int, std::int64_t, std::int64_t) override {}
  int close(int handle) override;
  bool onHost() const override { return false; }

 private:
  struct Node {
    bool directory = false;
    std::string bytes;
    std::map<std::string, std::shared_ptr<Node>> entries;  // of a directory
    std::uint64_t inode = 0;
    std::int64_t modifiedNs = 0;
    unsigned links = 0;
    unsigned permissions = 0644;
  };
  struct OpenFile {
    std::shared_ptr<Node> node;
    std::int64_t position = 0;
    bool writable = false;
    bool append = false;
    Lock lock = Lock::kNone;
  };

  // The node at `path` (absolute, or under the working directory), or null; `error` tells why
  // none: ENOENT, or ENOTDIR where a component is no directory.
  std::shared_ptr<Node> find(const std::string& path, int* error = nullptr) const;
  // The directory that holds `path` and the last component, or null.
  std::shared_ptr<Node> parentOf(const std::string& path, std::string& name, int& error) const;
  std::shared_ptr<Node> make(bool directory);
  // The absolute form of `path`, "." and ".." taken out.
  std::string absolute(const std::string& path) const;
  void touch(Node& node);
  OpenFile* opened(int handle);

  std::shared_ptr<Node> root_;
  std::string cwd_ = "/";
  std::uint64_t nextInode_ = 1;
  std::int64_t clockNs_ = 0;  // the time of the last change, never the same twice
  std::vector<std::optional<OpenFile>> files_;
};

}  // namespace bramble::fixture
