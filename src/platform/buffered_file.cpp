#include "platform/buffered_file.h"

#include <algorithm>
#include <cstring>

namespace bramble {
namespace {

constexpr std::int64_t kPage = 4096;

}  // namespace

BufferedReader::BufferedReader(File& file, std::int64_t start, std::size_t bufferSize)
    : file_(file),
      buffer_(kMostInPlace + std::max<std::size_t>(bufferSize, 1)),
      pieceSize_(std::max<std::size_t>(bufferSize, 1)),
      pieceStart_(start - start % kPage),
      skip_(static_cast<std::size_t>(start % kPage)),
      next_(piece()),
      end_(piece()) {}

ErrorCode BufferedReader::refill() {
  // What is left of the piece goes in front of the next one.
  const auto left = static_cast<std::size_t>(end_ - next_);
  std::memmove(piece() - left, next_, left);
  pieceStart_ += end_ - piece();
  std::size_t filled = 0;
  ErrorCode code = file_.readAt(pieceStart_, piece(), pieceSize_, filled);
  next_ = piece() - left;
  end_ = piece() + (code == kOk ? filled : 0);
  if (code != kOk) return code;
  if (filled < pieceSize_) atEnd_ = true;
  if (skip_ > 0) {  // the first pieces, read from the page where `start` lies
    const std::size_t skipped = std::min(skip_, filled);
    next_ = piece() + skipped;
    skip_ -= skipped;
  }
  return kOk;
}

ErrorCode BufferedReader::view(std::size_t count, const char*& bytes, std::size_t& got) {
  count = std::min(count, kMostInPlace);  // the most the lead holds of a piece's end
  while (static_cast<std::size_t>(end_ - next_) < count && !atEnd_) {
    if (ErrorCode code = refill()) {
      got = 0;
      return code;
    }
  }
  bytes = next_;
  got = std::min(count, static_cast<std::size_t>(end_ - next_));
  next_ += got;
  return kOk;
}

ErrorCode BufferedReader::read(void* out, std::size_t count, std::size_t& got) {
  got = 0;
  auto* dest = static_cast<char*>(out);
  while (got < count) {
    if (next_ == end_) {
      if (atEnd_) break;
      if (ErrorCode code = refill()) return code;
      if (next_ == end_) break;
    }
    std::size_t take = std::min(count - got, static_cast<std::size_t>(end_ - next_));
    std::memcpy(dest + got, next_, take);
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
    : file_(file),
      buffer_(std::max<std::size_t>(bufferSize, 1) + kMostInPlace),
      pieceSize_(std::max<std::size_t>(bufferSize, 1)),
      bufferStart_(start - start % kPage),
      written_(static_cast<std::size_t>(start % kPage)),
      used_(written_),
      writeBackFrom_(start) {}

// Writes the buffer's bytes up to `upTo` that are not written yet, and gives the disk what has
// grown past the write-back step.
ErrorCode BufferedWriter::writeOut(std::size_t upTo) {
  if (failure_ != kOk || upTo <= written_) return failure_;
  failure_ = file_.writeAt(bufferStart_ + static_cast<std::int64_t>(written_), buffer_.data() + written_,
                           upTo - written_);
  if (failure_ != kOk) return failure_;
  written_ = upTo;
  const std::int64_t writtenTo = bufferStart_ + static_cast<std::int64_t>(written_);
  if (writeBackStep_ > 0 && writtenTo - writeBackFrom_ >= writeBackStep_) {
    file_.startWriteback(writeBackFrom_, writtenTo - writeBackFrom_);
    writeBackFrom_ = writtenTo;
  }
  return kOk;
}

// Writes out the full pieces and moves what went past them to the buffer's start.
ErrorCode BufferedWriter::writePieces() {
  while (used_ >= pieceSize_) {
    if (ErrorCode code = writeOut(pieceSize_)) return code;
    const std::size_t over = used_ - pieceSize_;
    std::memmove(buffer_.data(), buffer_.data() + pieceSize_, over);
    bufferStart_ += static_cast<std::int64_t>(pieceSize_);
    used_ = over;
    // Bytes before the start may reach past a small piece: they stay unwritten.
    written_ = written_ > pieceSize_ ? written_ - pieceSize_ : 0;
  }
  return failure_;
}

ErrorCode BufferedWriter::write(const void* bytes, std::size_t count) {
  if (failure_ != kOk) return failure_;
  const auto* src = static_cast<const char*>(bytes);
  while (count > 0) {
    if (writePieces() != kOk) return failure_;
    std::size_t take = std::min(count, pieceSize_ - used_);
    std::memcpy(buffer_.data() + used_, src, take);
    used_ += take;
    src += take;
    count -= take;
  }
  return kOk;
}

ErrorCode BufferedWriter::room(std::size_t count, char*& bytes) {
  if (writePieces() != kOk) return failure_;
  bytes = buffer_.data() + used_;
  used_ += std::min(count, kMostInPlace);
  return kOk;
}

ErrorCode BufferedWriter::flush() {
  if (writePieces() != kOk) return failure_;
  if (ErrorCode code = writeOut(used_)) return code;
  // The part of a page that the next piece goes on with stays, so that it starts on the page.
  const std::size_t kept = used_ % static_cast<std::size_t>(kPage);
  const std::size_t dropped = used_ - kept;
  std::memmove(buffer_.data(), buffer_.data() + dropped, kept);
  bufferStart_ += static_cast<std::int64_t>(dropped);
  used_ = written_ = kept;
  return kOk;
}

}  // namespace bramble
