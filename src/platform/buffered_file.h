// Large sequential reads and writes of a File through a buffer.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/file_system.h"
#include "platform/page_memory.h"

namespace bramble {

inline constexpr std::size_t kDefaultBufferSize = 256 * 1024;
/// A step for `BufferedWriter::writeBackEvery`: small enough that a file of a few MB is on its
/// way to the disk before its sync, large enough that the hints cost nothing.
inline constexpr std::int64_t kWriteBackStep = 2 << 20;
/// The most bytes `BufferedReader::view` and `BufferedWriter::room` hand out in one piece: a
/// record, or a staged piece of output.
inline constexpr std::size_t kMostInPlace = 16 * 1024;

/// Reads a file from `start` on in pieces of the buffer's size; each piece is one file operation.
/// The buffer starts on a page boundary (see PageBlock) and the pieces at page boundaries of
/// the file, whatever `start` is.
class BufferedReader {
 public:
  explicit BufferedReader(File& file, std::int64_t start = 0, std::size_t bufferSize = kDefaultBufferSize);
  /// Reads `count` bytes; `got` falls short of `count` only at the end of the file.
  ErrorCode read(void* out, std::size_t count, std::size_t& got);
  /// Points `bytes` at the next `count` bytes (at most kMostInPlace) where they lie in the
  /// buffer, without copying them out; `got` falls short of `count` only at the end of the
  /// file. They stay valid until the next call.
  ErrorCode view(std::size_t count, const char*& bytes, std::size_t& got);
  /// Reads one byte; `got` is false at the end of the file.
  ErrorCode readByte(char& byte, bool& got);
  /// The file offset of the next byte to be read.
  std::int64_t position() const { return pieceStart_ + (next_ - piece()) + static_cast<std::int64_t>(skip_); }

 private:
  // The pieces are read behind a lead of kMostInPlace bytes, where the start of a view that
  // the end of a piece cut is put back in front of its rest.
  char* piece() const { return buffer_.data() + kMostInPlace; }
  ErrorCode refill();

  File& file_;
  PageBlock buffer_;
  std::size_t pieceSize_;
  std::int64_t pieceStart_;  // the file offset of the piece in the buffer
  std::size_t skip_;         // bytes of the first piece before `start`
  const char* next_;
  const char* end_;
  bool atEnd_ = false;
};

/// Writes a file from `start` on, collecting the bytes into pieces of the buffer's size; each
/// piece is one file operation, and all but the first start at a page boundary of the file,
/// also after a flush. After a failure every later call reports it again. The buffer starts on
/// a page boundary (see PageBlock).
class BufferedWriter {
 public:
  explicit BufferedWriter(File& file, std::int64_t start = 0, std::size_t bufferSize = kDefaultBufferSize);
  ErrorCode write(const void* bytes, std::size_t count);
  ErrorCode write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
  /// Points `bytes` at room for the next `count` bytes (at most kMostInPlace) in the buffer,
  /// which the caller fills before the next call; they count as written.
  ErrorCode room(std::size_t count, char*& bytes);
  /// Writes out what the buffer holds.
  ErrorCode flush();
  /// Forgets a failure: the next call tries again what could not be written.
  void retry() { failure_ = kOk; }
  /// The file offset the next byte goes to.
  std::int64_t position() const { return bufferStart_ + static_cast<std::int64_t>(used_); }
  /// For a file that is made durable once written: the disk is given what is written out in
  /// steps of `step` bytes as the file grows, so that the final sync has little left to wait for.
  void writeBackEvery(std::int64_t step) { writeBackStep_ = step; }

 private:
  ErrorCode writeOut(std::size_t upTo);
  ErrorCode writePieces();

  File& file_;
  PageBlock buffer_;
  std::size_t pieceSize_;
  std::int64_t bufferStart_;  // the file offset of the buffer's first byte, on a page boundary
  std::size_t written_;       // bytes at the buffer's start that are written out already, or not the file's
  std::size_t used_;
  ErrorCode failure_ = kOk;
  std::int64_t writeBackStep_ = 0;
  std::int64_t writeBackFrom_ = 0;  // the disk has not been given the written bytes from here on
};

}  // namespace bramble
