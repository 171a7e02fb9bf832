// Memory that starts on a page boundary, for file buffers and large arrays.
#pragma once

#include <cstddef>

namespace bramble {

/// An uninitialised block of memory starting on a page boundary. A kernel copy between a file
/// and a buffer whose offset within its page differs from the file position's is several times
/// slower on some machines, so file buffers use these.
class PageBlock {
 public:
  PageBlock() = default;
  /// At least `bytes` bytes; throws std::bad_alloc when the memory is not there.
  explicit PageBlock(std::size_t bytes);
  PageBlock(PageBlock&& other) noexcept;
  PageBlock& operator=(PageBlock&& other) noexcept;
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;
  ~PageBlock();

  char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void release();

  char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace bramble
