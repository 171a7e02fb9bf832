/*
 * Text, blanks and line ends all pass through `send` into one buffer, which `pushOut` alone hands
 * to the printer. The last bytes stay behind until `flush`, so a caller must end with it.
 * `position_` is counted apart from the buffer, so a push in mid-line does not disturb the
 * columns.
 */
#include "frame/printer_lines.h"

#include <algorithm>
#include <cstring>

#include "platform/printer.h"

namespace bramble {

LinePrinter::LinePrinter(Printer& printer, int width, std::size_t pieceSize, bool pagesAsTheyEnd)
    : printer_(printer), width_(width), pagesAsTheyEnd_(pagesAsTheyEnd), buffer_(pieceSize) {}

char* LinePrinter::room(std::size_t count) {
  if (used_ + count > buffer_.size()) pushOut();
  return buffer_.data() + used_;
}

void LinePrinter::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t take = std::min(bytes.size(), buffer_.size());
    char* to = room(take);
    std::memcpy(to, bytes.data(), take);
    took(to + take);
    bytes.remove_prefix(take);
  }
}

void LinePrinter::text(std::string_view bytes) {
  std::size_t from = 0;
  while (from < bytes.size()) {
    // The break waits for a further character: at width 80, 80 characters leave `position_` at 81,
    // and an `endLine` then adds no blank line.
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
  if (pagesAsTheyEnd_ && bytes.find('\f') != std::string_view::npos) pushOut();
}

void LinePrinter::pushOut() {
  if (failure_ == kOk && used_ > 0) failure_ = printer_.write({buffer_.data(), used_});
  // Emptied even after a failure, so that `room` still finds space.
  used_ = 0;
}

ErrorCode LinePrinter::flush() {
  pushOut();
  return failure_;
}

}  // namespace bramble
