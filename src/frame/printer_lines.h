// Printed lines on an 80-column printer: print columns, long lines and the bytes between lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/error_code.h"
#include "platform/page_memory.h"

namespace bramble {

class Printer;

/// Bytes a listing hands the printer at a time: a page as soon as it is done.
inline constexpr std::size_t kListingPiece = 4096;

/// Builds printer lines the way a printed listing places its text: text goes at the print
/// position, a move to column n pads with blanks (or goes to column n of the next line when the
/// position is already past n), and a character that would pass the last column continues on
/// the next printed line. Lines end in CR LF. The bytes are collected and handed to the printer
/// a piece at a time, and at every form feed where pages go out as they end; a report of many
/// pages takes large pieces instead, so that it is a few large writes. After the first printer
/// failure nothing more is sent and `failure` reports it.
class LinePrinter {
 public:
  explicit LinePrinter(Printer& printer, int width = 80, std::size_t pieceSize = kListingPiece,
                       bool pagesAsTheyEnd = true);

  /// Prints `bytes` from the print position.
  void text(std::string_view bytes);
  /// Moves the print position to column `n`.
  void column(int n);
  /// Ends the printed line.
  void endLine();
  /// Prints `bytes` and ends the line.
  void line(std::string_view bytes) {
    text(bytes);
    endLine();
  }
  /// Sends bytes that take no column, such as a bare line feed or a form feed.
  void control(std::string_view bytes);
  /// Prints `bytes` at the start of a line and ends it, taken as they stand however long: a
  /// line laid out whole by its task.
  void wholeLine(std::string_view bytes) {
    send(bytes);
    endLine();
  }
  /// Room for `count` bytes (at most the piece size) for whole lines written in place, line
  /// ends included; `took` then says where they end. They are taken as they stand, however long.
  char* room(std::size_t count);
  void took(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }
  /// Sends what is held back to the printer; the first failure so far.
  ErrorCode flush();
  /// The first failure so far, of what was sent.
  ErrorCode failure() const { return failure_; }
  /// The column the next character goes to (1 at the start of a line).
  int position() const { return position_; }

 private:
  void send(std::string_view bytes);
  // Hands what is held back to the printer; a failure is kept in `failure_`.
  void pushOut();

  Printer& printer_;
  int width_;
  bool pagesAsTheyEnd_;
  int position_ = 1;
  PageBlock buffer_;
  std::size_t used_ = 0;
  ErrorCode failure_ = kOk;
};

}  // namespace bramble
