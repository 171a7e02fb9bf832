#include "platform/buffered_file.h"

#include <algorithm>
#include <cstring>

namespace bramble {

BufferedReader::BufferedReader(File& file, std::int64_t start, std::size_t bufferSize)
    : file_(file), buffer_(std::max<std::size_t>(bufferSize, 1)), bufferStart_(start) {}

ErrorCode BufferedReader::refill() {
  bufferStart_ += static_cast<std::int64_t>(filled_);
  next_ = 0;
  filled_ = 0;
  ErrorCode code = file_.readAt(bufferStart_, buffer_.data(), buffer_.size(), filled_);
  if (code == kOk && filled_ == 0) atEnd_ = true;
  return code;
}

ErrorCode BufferedReader::read(void* out, std::size_t count, std::size_t& got) {
  got = 0;
  auto* dest = static_cast<char*>(out);
  while (got < count) {
    if (next_ == filled_) {
      if (atEnd_) break;
      if (ErrorCode code = refill()) return code;
      if (atEnd_) break;
    }
    std::size_t take = std::min(count - got, filled_ - next_);
    std::memcpy(dest + got, buffer_.data() + next_, take);
    next_ += take;
    got += take;
  }
  return kOk;
}

ErrorCode BufferedReader::readByte(char& byte, bool& got) {
  std::size_t n = 0;
  ErrorCode code = read(&byte, 1, n);
  got = n == 1;
  return code;
}

BufferedWriter::BufferedWriter(File& file, std::int64_t start, std::size_t bufferSize)
    : file_(file), buffer_(std::max<std::size_t>(bufferSize, 1)), flushedTo_(start) {}

ErrorCode BufferedWriter::write(const void* bytes, std::size_t count) {
  if (failure_ != kOk) return failure_;
  const auto* src = static_cast<const char*>(bytes);
  while (count > 0) {
    if (used_ == buffer_.size() && flush() != kOk) return failure_;
    std::size_t take = std::min(count, buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, src, take);
    used_ += take;
    src += take;
    count -= take;
  }
  return kOk;
}

ErrorCode BufferedWriter::flush() {
  if (failure_ != kOk || used_ == 0) return failure_;
  failure_ = file_.writeAt(flushedTo_, buffer_.data(), used_);
  if (failure_ == kOk) {
    flushedTo_ += static_cast<std::int64_t>(used_);
    used_ = 0;
  }
  return failure_;
}

}  // namespace bramble
