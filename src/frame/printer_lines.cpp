#include "frame/printer_lines.h"

#include <algorithm>

#include "platform/printer.h"

namespace bramble {
namespace {

// Bytes are handed to the printer in pieces of about this size, and at every form feed.
constexpr std::size_t kPieceSize = 4096;

}  // namespace

void LinePrinter::send(std::string_view bytes) {
  pending_ += bytes;
  if (pending_.size() >= kPieceSize) pushOut();
}

void LinePrinter::text(std::string_view bytes) {
  std::size_t from = 0;
  while (from < bytes.size()) {
    if (position_ > width_) endLine();
    std::size_t take = std::min(bytes.size() - from, static_cast<std::size_t>(width_ - position_ + 1));
    send(bytes.substr(from, take));
    position_ += static_cast<int>(take);
    from += take;
  }
}

void LinePrinter::column(int n) {
  if (position_ > n) endLine();
  if (position_ < n) text(std::string(static_cast<std::size_t>(n - position_), ' '));
}

void LinePrinter::endLine() {
  send("\r\n");
  position_ = 1;
}

void LinePrinter::control(std::string_view bytes) {
  send(bytes);
  if (bytes.find('\f') != std::string_view::npos) pushOut();
}

void LinePrinter::pushOut() {
  if (failure_ == kOk && !pending_.empty()) failure_ = printer_.write(pending_);
  pending_.clear();
}

ErrorCode LinePrinter::flush() {
  pushOut();
  return failure_;
}

}  // namespace bramble
