// Large sequential reads and writes of a File through a buffer.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/file_system.h"
#include "platform/page_memory.h"

namespace bramble {

inline constexpr std::size_t kDefaultBufferSize = 256 * 1024;

/// Reads a file from `start` on in pieces of the buffer's size; each piece is one file operation.
/// The buffer starts on a page boundary (see PageBlock).
class BufferedReader {
 public:
  explicit BufferedReader(File& file, std::int64_t start = 0, std::size_t bufferSize = kDefaultBufferSize);
  /// Reads `count` bytes; `got` falls short of `count` only at the end of the file.
  ErrorCode read(void* out, std::size_t count, std::size_t& got);
  /// Reads one byte; `got` is false at the end of the file.
  ErrorCode readByte(char& byte, bool& got);
  /// The file offset of the next byte to be read.
  std::int64_t position() const { return bufferStart_ + static_cast<std::int64_t>(next_); }

 private:
  ErrorCode refill();

  File& file_;
  PageBlock buffer_;
  std::int64_t bufferStart_;
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  bool atEnd_ = false;
};

/// Writes a file from `start` on, collecting the bytes into pieces of the buffer's size; each
/// piece is one file operation. After a failure every later call reports it again. The buffer
/// starts on a page boundary (see PageBlock).
class BufferedWriter {
 public:
  explicit BufferedWriter(File& file, std::int64_t start = 0, std::size_t bufferSize = kDefaultBufferSize);
  ErrorCode write(const void* bytes, std::size_t count);
  ErrorCode write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
  /// Writes out what the buffer holds.
  ErrorCode flush();
  /// The file offset the next byte goes to.
  std::int64_t position() const { return flushedTo_ + static_cast<std::int64_t>(used_); }

 private:
  File& file_;
  PageBlock buffer_;
  std::int64_t flushedTo_;
  std::size_t used_ = 0;
  ErrorCode failure_ = kOk;
};

}  // namespace bramble
