#include "platform/page_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

namespace bramble {
namespace {

// The alignment asked of the allocator: the page size of every machine this runs on, and the
// allocator (and the sanitizers' one, which keeps its overflow checks) takes it as it stands.
constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = 2 * 1024 * 1024;

}  // namespace

PageBlock::PageBlock(std::size_t bytes) : size_(std::max<std::size_t>(bytes, 1)) {
  data_ = static_cast<char*>(::operator new(size_, std::align_val_t{kPage}));
#ifdef MADV_HUGEPAGE
  // A hint only, for the whole huge pages inside the block: where they are off or scarce the
  // block has small pages as before.
  auto first = (reinterpret_cast<std::uintptr_t>(data_) + kHugePage - 1) / kHugePage * kHugePage;
  auto end = (reinterpret_cast<std::uintptr_t>(data_) + size_) / kHugePage * kHugePage;
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
}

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
