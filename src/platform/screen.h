// The 80x25 text screen: one model that every screen rule is written against.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace bramble {

class Screen;

/// What a renderer is told about the model; the model itself never touches the terminal.
class Renderer {
 public:
  virtual ~Renderer() = default;
  /// Cells of `row` changed.
  virtual void rowChanged(const Screen& screen, int row) = 0;
  /// The cursor leaves `row` by a line end or a wrap.
  virtual void rowEnded(const Screen& screen, int row) = 0;
  /// Rows `top`..`bottom` are about to be cleared or scrolled off the screen.
  virtual void rowsLeaving(const Screen& screen, int top, int bottom) = 0;
  /// Rows `top`+1..`bottom` moved up one row and `bottom` is blank.
  virtual void scrolled(const Screen& screen, int top, int bottom) = 0;
  /// The program is about to wait: show the screen as it stands.
  virtual void present(const Screen& screen) = 0;
  /// Sound a tone of `hertz` for `milliseconds`.
  virtual void tone(int hertz, int milliseconds) = 0;
  /// `row` holds a message that must be kept even when it is overwritten later.
  virtual void rowKept(const Screen&, int) {}
  /// False while the operator cannot see the screen (a terminal too small for it).
  virtual bool showing() const { return true; }
};

/// Shape of the visible text cursor.
enum class CursorShape { kNormal, kInsert };

/// One character cell: a CP437 byte and its colours.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t fg = 7;  ///< 0-15, plus 16 for blinking
  std::uint8_t bg = 0;  ///< 0-15
  bool operator==(const Cell&) const = default;
};

/// The text screen model: cells, cursor, colours and the scrolling window.
class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  Screen();

  /// Sends every later change to `renderer` (may be null).
  void attach(Renderer* renderer) { renderer_ = renderer; }

  /// Sets the colour of text written from now on.
  void setColour(int fg, int bg);
  int foreground() const { return fg_; }
  int background() const { return bg_; }

  /// Moves the cursor to `row` (1-25), `column` (1-80).
  void locate(int row, int column);
  int row() const { return row_; }
  /// Cursor column 1-80, or 81 when the last write filled the row.
  int column() const { return column_; }

  /// Writes CP437 text at the cursor, wrapping at column 80 and scrolling the window.
  void write(std::string_view text);
  /// Ends the line: the cursor goes to column 1 of the next row, scrolling at the window's bottom.
  void lineEnd();
  /// Writes `text` and ends the line.
  void writeLine(std::string_view text);

  /// Clears all 25 rows in the current colour; the cursor goes to row 1, column 1.
  void clearScreen();
  /// Clears the rows of the scrolling window; the cursor goes to its first row.
  void clearWindow();
  /// Clears rows `top`..`bottom` in the current colour; the cursor stays.
  void clearRows(int top, int bottom);

  /// Limits scrolling output to rows `top`..`bottom`.
  void setWindow(int top, int bottom);
  /// Lets the whole screen scroll again.
  void resetWindow() { setWindow(1, kRows); }
  int windowTop() const { return top_; }
  int windowBottom() const { return bottom_; }

  void showCursor(bool visible);
  bool cursorVisible() const { return cursorVisible_; }
  void setCursorShape(CursorShape shape);
  CursorShape cursorShape() const { return shape_; }

  /// Sounds a tone (the terminal bell; nothing in a transcript).
  void tone(int hertz, int milliseconds);
  /// Shows the screen as it stands; called before the program waits.
  void present();
  /// Marks the text now on `row` as a message: a transcript keeps it even if it is overwritten.
  void keepRow(int row);
  /// False while the operator cannot see the screen; keys typed meanwhile mean nothing.
  bool visible() const { return renderer_ == nullptr || renderer_->showing(); }

  const Cell& cell(int row, int column) const { return cells_[row - 1][column - 1]; }
  /// The 80 characters of `row`.
  std::string rowText(int row) const;

 private:
  void advanceRow();
  void scrollWindow();
  void touched(int row);

  std::array<std::array<Cell, kColumns>, kRows> cells_;
  Renderer* renderer_ = nullptr;
  int fg_ = 7;
  int bg_ = 0;
  int row_ = 1;
  int column_ = 1;
  int top_ = 1;
  int bottom_ = kRows;
  bool cursorVisible_ = true;
  CursorShape shape_ = CursorShape::kNormal;
};

/// The one row of the 25 that a terminal of 24 rows leaves out, given the row it left out
/// before (0: none yet). A blank row is left out where there is one: the row left out before
/// while it stays blank and lies above the lowest row that holds text, else the lowest blank row
/// above that row, else the lowest blank row; never the row of a visible cursor. On a screen
/// without a blank row, the top row goes, as the oldest line of scrolling output would.
int rowLeftOut(const Screen& screen, int before);

}  // namespace bramble
