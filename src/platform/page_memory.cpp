#include "platform/page_memory.h"

#include <algorithm>
#include <new>
#include <utility>

namespace bramble {
namespace {

// The alignment asked of the allocator: the page size of every machine this runs on. Huge
// pages were tried for the large arrays: they halve the page faults, but filling a fresh huge
// page with zeros cost more than the faults saved.
constexpr std::size_t kPage = 4096;

}  // namespace

PageBlock::PageBlock(std::size_t bytes)
    : data_(static_cast<char*>(::operator new(std::max<std::size_t>(bytes, 1), std::align_val_t{kPage}))),
      size_(std::max<std::size_t>(bytes, 1)) {}

PageBlock::PageBlock(PageBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PageBlock& PageBlock::operator=(PageBlock&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

PageBlock::~PageBlock() { release(); }

void PageBlock::release() {
  if (data_ != nullptr) ::operator delete(data_, std::align_val_t{kPage});
  data_ = nullptr;
  size_ = 0;
}

}  // namespace bramble
