/*
 * Keeps a file tree as shared nodes and answers disk calls with errno values, 0 for success. Path
 * calls first make the path absolute as text, then walk the tree from the root; handle calls go
 * through an index into `files_`, whose slots hold the position, access and lock of one opening.
 * Names and open handles share ownership of a node, so a file without a name lives on until its
 * last handle is closed. Changes to bytes or directory entries go through `touch`, which keeps
 * modification times moving forward.
 */
#include "memory_disk.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace bramble::fixture {
namespace {

// Every node reports this one device, so identities differ only in their other fields.
constexpr std::uint64_t kDevice = 1;

// Splits at slashes and drops empty parts: "/a//b/" gives "a" and "b", and "/" gives nothing.
std::vector<std::string> componentsOf(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at) parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

MemoryDisk::MemoryDisk() : root_(make(true)) {}

// A file starts with no links, because the callers that enter it in a directory set the count to
// 1.
std::shared_ptr<MemoryDisk::Node> MemoryDisk::make(bool directory) {
  auto node = std::make_shared<Node>();
  node->directory = directory;
  node->inode = nextInode_++;
  node->links = directory ? 2 : 0;
  touch(*node);
  return node;
}

// Takes the system time, or one nanosecond past the last change if that is later: with `clockNs_`
// at 500 and the system clock at 400, the node gets 501. Two quick writes therefore still show
// different times.
void MemoryDisk::touch(Node& node) {
  clockNs_ = std::max(clockNs_ + 1, nowNs());
  node.modifiedNs = clockNs_;
}

// Works on the text alone, so a component before ".." need not exist. With working directory
// "/a/b", "../c" becomes "/a/b/../c" and then "/a/c"; ".." at the root is dropped. An empty path
// gives the working directory, and the result has no trailing slash except for "/" itself.
std::string MemoryDisk::absolute(const std::string& path) const {
  std::vector<std::string> kept;
  for (const std::string& part : componentsOf(path.empty() || path[0] != '/' ? cwd_ + "/" + path : path)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  std::string out;
  for (const std::string& part : kept) out += "/" + part;
  return out.empty() ? "/" : out;
}

std::shared_ptr<MemoryDisk::Node> MemoryDisk::find(const std::string& path, int* error) const {
  std::shared_ptr<Node> node = root_;
  for (const std::string& part : componentsOf(absolute(path))) {
    // Tested before each step down, so a file is accepted as the last component but gives ENOTDIR
    // when more follow. `error` is written only on failure.
    if (!node->directory) {
      if (error != nullptr) *error = ENOTDIR;
      return nullptr;
    }
    auto it = node->entries.find(part);
    if (it == node->entries.end()) {
      if (error != nullptr) *error = ENOENT;
      return nullptr;
    }
    node = it->second;
  }
  return node;
}

// The last component need not exist; callers look it up in the returned directory themselves. The
// root has no parent and gives EEXIST, which `find` never reports, so `open` can tell that case
// apart.
std::shared_ptr<MemoryDisk::Node> MemoryDisk::parentOf(const std::string& path, std::string& name, int& error) const {
  const std::string full = absolute(path);
  const std::size_t slash = full.find_last_of('/');
  name = full.substr(slash + 1);
  if (name.empty()) {
    error = EEXIST;  // the root itself
    return nullptr;
  }
  error = 0;
  // For "/a" the part before the slash is empty, and `find` would take an empty path as the
  // working directory, so the root is named outright.
  std::shared_ptr<Node> parent = find(slash == 0 ? "/" : full.substr(0, slash), &error);
  if (parent != nullptr && !parent->directory) {
    error = ENOTDIR;
    return nullptr;
  }
  return parent;
}

void MemoryDisk::makeDirectories(const std::string& path) {
  std::shared_ptr<Node> node = root_;
  for (const std::string& part : componentsOf(absolute(path))) {
    // A new name gets a null entry here, and `next` refers to that slot, so assigning to it hangs
    // the new directory in the tree.
    std::shared_ptr<Node>& next = node->entries[part];
    if (next == nullptr) {
      next = make(true);
      touch(*node);
    }
    node = next;
  }
}

void MemoryDisk::put(const std::string& path, const std::string& bytes) {
  const std::string full = absolute(path);
  makeDirectories(full.substr(0, full.find_last_of('/')));
  std::string name;
  int error = 0;
  std::shared_ptr<Node> parent = parentOf(full, name, error);
  std::shared_ptr<Node>& node = parent->entries[name];
  if (node == nullptr) {
    node = make(false);
    node->links = 1;
  }
  // An existing node is kept and only its bytes change, so its other names and open handles see
  // the new content.
  node->bytes = bytes;
  touch(*node);
}

std::optional<std::string> MemoryDisk::get(const std::string& path) const {
  std::shared_ptr<Node> node = find(path);
  if (node == nullptr || node->directory) return std::nullopt;
  return node->bytes;
}

std::map<std::string, std::string> MemoryDisk::filesIn(const std::string& path) const {
  std::map<std::string, std::string> files;
  std::shared_ptr<Node> dir = find(path);
  if (dir == nullptr || !dir->directory) return files;
  for (const auto& [name, node] : dir->entries) files[name] = node->directory ? "" : node->bytes;
  return files;
}

// Sets the time directly and leaves `clockNs_` alone, so the next change to the node makes it
// recent again. A path that does not exist is ignored.
void MemoryDisk::age(const std::string& path, std::int64_t secondsAgo) {
  if (std::shared_ptr<Node> node = find(path)) node->modifiedNs = nowNs() - secondsAgo * 1000000000;
}

std::size_t MemoryDisk::openFiles() const {
  return static_cast<std::size_t>(std::count_if(files_.begin(), files_.end(), [](const auto& f) { return f.has_value(); }));
}

int MemoryDisk::changeDirectory(const std::string& path) {
  int error = 0;
  std::shared_ptr<Node> node = find(path, &error);
  if (node == nullptr) return error;
  if (!node->directory) return ENOTDIR;
  cwd_ = absolute(path);
  return 0;
}

// A missing path is a success with the status left at its defaults, while a file used as a
// directory on the way is still an error. `freshIdentity` turns the missing case into ENOENT.
int MemoryDisk::status(const std::string& path, bool, NodeStatus& status) {
  status = NodeStatus{};
  int error = 0;
  std::shared_ptr<Node> node = find(path, &error);
  if (node == nullptr) return error == ENOENT ? 0 : error;
  status.kind = node->directory ? NodeKind::kDirectory : NodeKind::kRegular;
  status.identity = FileIdentity{kDevice, node->inode, static_cast<std::int64_t>(node->bytes.size()), node->modifiedNs,
                                 node->links};
  return 0;
}

int MemoryDisk::freshIdentity(const std::string& path, FileIdentity& identity) {
  NodeStatus st;
  if (int e = status(path, true, st)) return e;
  if (st.kind == NodeKind::kMissing) return ENOENT;
  identity = st.identity;
  return 0;
}

int MemoryDisk::list(const std::string& path, std::vector<DiskEntry>& entries) {
  entries.clear();
  int error = 0;
  std::shared_ptr<Node> dir = find(path, &error);
  if (dir == nullptr) return error;
  if (!dir->directory) return ENOTDIR;
  for (const auto& [name, node] : dir->entries) {
    entries.push_back(DiskEntry{name, node->directory ? NodeKind::kDirectory : NodeKind::kRegular});
  }
  return 0;
}

int MemoryDisk::realPath(const std::string& path, std::string& real) {
  int error = 0;
  if (find(path, &error) == nullptr) return error;
  real = absolute(path);
  return 0;
}

// Takes away only the name: other hard links and open handles keep the node and its bytes.
// Directories are refused.
int MemoryDisk::remove(const std::string& path) {
  std::string name;
  int error = 0;
  std::shared_ptr<Node> parent = parentOf(path, name, error);
  if (parent == nullptr) return error;
  auto it = parent->entries.find(name);
  if (it == parent->entries.end()) return ENOENT;
  if (it->second->directory) return EISDIR;
  --it->second->links;
  parent->entries.erase(it);
  touch(*parent);
  return 0;
}

// Both ends are looked up and checked before anything changes, so a refused rename leaves the tree
// as it was. An existing directory is never replaced.
int MemoryDisk::rename(const std::string& from, const std::string& to, bool replace) {
  std::string fromName, toName;
  int error = 0;
  std::shared_ptr<Node> fromParent = parentOf(from, fromName, error);
  if (fromParent == nullptr) return error;
  auto moving = fromParent->entries.find(fromName);
  if (moving == fromParent->entries.end()) return ENOENT;
  std::shared_ptr<Node> toParent = parentOf(to, toName, error);
  if (toParent == nullptr) return error;
  auto there = toParent->entries.find(toName);
  if (there != toParent->entries.end()) {
    if (there->second == moving->second) return 0;  // two names of one file: nothing moves
    if (!replace) return EEXIST;
    if (there->second->directory) return EISDIR;
    if (moving->second->directory) return ENOTDIR;
    --there->second->links;
  }
  // Holds the node while its old entry is erased, since that entry may be its only owner.
  std::shared_ptr<Node> node = moving->second;
  fromParent->entries.erase(moving);
  toParent->entries[toName] = node;
  touch(*fromParent);
  touch(*toParent);
  return 0;
}

// Both names then share one node, and with it the bytes, time and permissions.
int MemoryDisk::link(const std::string& from, const std::string& to) {
  int error = 0;
  std::shared_ptr<Node> node = find(from, &error);
  if (node == nullptr) return error;
  if (node->directory) return EPERM;
  std::string name;
  std::shared_ptr<Node> parent = parentOf(to, name, error);
  if (parent == nullptr) return error;
  if (parent->entries.count(name) != 0) return EEXIST;
  parent->entries[name] = node;
  ++node->links;
  touch(*parent);
  return 0;
}

int MemoryDisk::syncDirectory(const std::string& path) {
  int error = 0;
  return find(path, &error) == nullptr ? error : 0;
}

// Tells the preset `freeBytes`; writing files does not reduce it.
int MemoryDisk::freeSpace(const std::string& path, std::int64_t& bytes) {
  int error = 0;
  if (find(path, &error) == nullptr) return error;
  bytes = freeBytes;
  return 0;
}

// Existing files keep their bytes in every mode, and `permissions` counts only when a file is
// created. On failure `handle` is -1.
int MemoryDisk::open(const std::string& path, OpenMode mode, unsigned permissions, int& handle, NodeStatus& opened) {
  handle = -1;
  std::string name;
  int error = 0;
  std::shared_ptr<Node> parent = parentOf(path, name, error);
  if (parent == nullptr) return error == EEXIST ? kNotRegularErrno : error;
  auto it = parent->entries.find(name);
  std::shared_ptr<Node> node = it == parent->entries.end() ? nullptr : it->second;
  if (mode == OpenMode::kCreateNew && node != nullptr) return EEXIST;
  if (node == nullptr) {
    if (mode == OpenMode::kRead || mode == OpenMode::kReadWrite) return ENOENT;
    node = make(false);
    node->links = 1;
    node->permissions = permissions;
    parent->entries[name] = node;
    touch(*parent);
  }
  if (node->directory) return kNotRegularErrno;
  OpenFile file{node, 0, mode != OpenMode::kRead, mode == OpenMode::kAppend, Lock::kNone};
  // Reuses the lowest empty slot before growing the vector: with handles 0, 1 and 2 open, closing
  // 1 makes the next open return 1.
  auto free = std::find_if(files_.begin(), files_.end(), [](const auto& f) { return !f.has_value(); });
  if (free == files_.end()) free = files_.insert(files_.end(), std::nullopt);
  *free = std::move(file);
  handle = static_cast<int>(free - files_.begin());
  return status(absolute(path), true, opened);
}

// The pointer leads into `files_`, so it must not be kept across an `open`, which may move the
// slots.
MemoryDisk::OpenFile* MemoryDisk::opened(int handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= files_.size() || !files_[static_cast<std::size_t>(handle)]) {
    return nullptr;
  }
  return &*files_[static_cast<std::size_t>(handle)];
}

// A negative offset reads at the handle's position and advances it; any other offset leaves the
// position alone. With 10 bytes, position 8 and count 5, `got` is 2 and the position becomes 10.
// At or past the end `got` is 0, without an error.
int MemoryDisk::read(int handle, std::int64_t offset, char* out, std::size_t count, std::size_t& got) {
  got = 0;
  OpenFile* file = opened(handle);
  if (file == nullptr) return EBADF;
  const std::int64_t at = offset < 0 ? file->position : offset;
  const std::string& bytes = file->node->bytes;
  if (at < static_cast<std::int64_t>(bytes.size())) {
    got = std::min(count, bytes.size() - static_cast<std::size_t>(at));
    std::memcpy(out, bytes.data() + at, got);
  }
  if (offset < 0) file->position += static_cast<std::int64_t>(got);
  return 0;
}

int MemoryDisk::write(int handle, std::int64_t offset, const char* in, std::size_t count, std::size_t& written) {
  written = 0;
  OpenFile* file = opened(handle);
  if (file == nullptr || !file->writable) return EBADF;
  std::string& bytes = file->node->bytes;
  if (file->append) file->position = static_cast<std::int64_t>(bytes.size());
  const auto at = static_cast<std::size_t>(offset < 0 ? file->position : offset);
  // Grows the file before copying and fills a gap with zeros: 2 bytes written at 5 in a 3-byte
  // file make it 7 long, with bytes 3 and 4 zero.
  if (bytes.size() < at + count) bytes.resize(at + count, '\0');
  std::memcpy(bytes.data() + at, in, count);
  if (offset < 0) file->position += static_cast<std::int64_t>(count);
  written = count;
  touch(*file->node);
  return 0;
}

// A position past the end is allowed; the file grows only when something is written there.
int MemoryDisk::seek(int handle, std::int64_t offset) {
  OpenFile* file = opened(handle);
  if (file == nullptr) return EBADF;
  if (offset < 0) return EINVAL;
  file->position = offset;
  return 0;
}

int MemoryDisk::size(int handle, std::int64_t& bytes) {
  OpenFile* file = opened(handle);
  if (file == nullptr) return EBADF;
  bytes = static_cast<std::int64_t>(file->node->bytes.size());
  return 0;
}

// Cuts the file or extends it with zeros. Handle positions stay where they are, even past the new
// end.
int MemoryDisk::truncate(int handle, std::int64_t bytes) {
  OpenFile* file = opened(handle);
  if (file == nullptr || !file->writable) return EBADF;
  if (bytes < 0) return EINVAL;
  file->node->bytes.resize(static_cast<std::size_t>(bytes), '\0');
  touch(*file->node);
  return 0;
}

int MemoryDisk::sync(int handle) { return opened(handle) == nullptr ? EBADF : 0; }

// Compares nodes, so openings through different hard links conflict too. Shared locks go together,
// an exclusive one with no other; a conflict returns EAGAIN at once and keeps the handle's present
// lock. The handle's own lock is skipped, so it can be changed in place.
int MemoryDisk::lock(int handle, Lock lock) {
  OpenFile* file = opened(handle);
  if (file == nullptr) return EBADF;
  for (std::size_t other = 0; other < files_.size(); ++other) {
    const auto& held = files_[other];
    if (static_cast<int>(other) == handle || !held || held->node != file->node || held->lock == Lock::kNone) continue;
    if (lock == Lock::kExclusive || held->lock == Lock::kExclusive) return EAGAIN;
  }
  file->lock = lock;
  return 0;
}

int MemoryDisk::takeAttributes(int handle, int original, AttributesTaken& taken) {
  taken = AttributesTaken{};
  OpenFile* file = opened(handle);
  OpenFile* from = opened(original);
  if (file == nullptr || from == nullptr) return EBADF;
  file->node->permissions = from->node->permissions;
  return 0;
}

// Empties the slot instead of erasing it, because handles are indexes and the later ones would
// shift. The lock goes with the slot.
int MemoryDisk::close(int handle) {
  if (opened(handle) == nullptr) return EBADF;
  files_[static_cast<std::size_t>(handle)].reset();
  return 0;
}

}  // namespace bramble::fixture
