// Printed lines on an 80-column printer: print columns, long lines and the bytes between lines.
#pragma once

#include <string>
#include <string_view>

#include "platform/error_code.h"

namespace bramble {

class Printer;

/// Builds printer lines the way a printed listing places its text: text goes at the print
/// position, a move to column n pads with blanks (or goes to column n of the next line when the
/// position is already past n), and a character that would pass the last column continues on
/// the next printed line. Lines end in CR LF. After the first printer failure nothing more is
/// sent and `failure` reports it.
class LinePrinter {
 public:
  explicit LinePrinter(Printer& printer, int width = 80) : printer_(printer), width_(width) {}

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
  int position_ = 1;
  std::string pending_;
  ErrorCode failure_ = kOk;
};

}  // namespace bramble
