/*
 * Keeps the cells, cursor, colours and scrolling window of the text screen and reports cell
 * changes to the attached renderer, if there is one. Text goes through write, which wraps by
 * advanceRow and scrolls only at the window's bottom row. Rows to be cleared or scrolled off are
 * announced before their cells change, so the renderer can still read them. rowLeftOut only reads
 * a screen and picks the row that a shorter terminal does without.
 */
#include "platform/screen.h"

#include <algorithm>

namespace bramble {

Screen::Screen() = default;

void Screen::setColour(int fg, int bg) {
  fg_ = std::clamp(fg, 0, 31);
  bg_ = std::clamp(bg, 0, 15);
}

void Screen::locate(int row, int column) {
  row_ = std::clamp(row, 1, kRows);
  column_ = std::clamp(column, 1, kColumns);
}

void Screen::write(std::string_view text) {
  int changedRow = 0;
  for (char c : text) {
    // The wrap waits for the next character: 80 characters from column 1 leave the cursor at 81,
    // and only the 81st ends the row. A lineEnd after a full row therefore moves down one row, not
    // two.
    if (column_ > kColumns) {
      if (changedRow != 0) touched(changedRow);
      changedRow = 0;
      if (renderer_ != nullptr) renderer_->rowEnded(*this, row_);
      advanceRow();
      column_ = 1;
    }
    cells_[row_ - 1][column_ - 1] = Cell{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(fg_),
                                         static_cast<std::uint8_t>(bg_)};
    changedRow = row_;
    ++column_;
  }
  if (changedRow != 0) touched(changedRow);
}

void Screen::lineEnd() {
  if (renderer_ != nullptr) renderer_->rowEnded(*this, row_);
  advanceRow();
  column_ = 1;
}

void Screen::writeLine(std::string_view text) {
  write(text);
  lineEnd();
}

void Screen::clearScreen() {
  clearRows(1, kRows);
  row_ = 1;
  column_ = 1;
}

void Screen::clearWindow() {
  clearRows(top_, bottom_);
  row_ = top_;
  column_ = 1;
}

void Screen::clearRows(int top, int bottom) {
  top = std::max(top, 1);
  bottom = std::min(bottom, kRows);
  if (top > bottom) return;
  if (renderer_ != nullptr) renderer_->rowsLeaving(*this, top, bottom);
  const Cell blank{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
  for (int r = top; r <= bottom; ++r) {
    cells_[r - 1].fill(blank);
    touched(r);
  }
}

void Screen::setWindow(int top, int bottom) {
  top = std::clamp(top, 1, kRows);
  // Clamped after top, which is its lower limit: setWindow(20, 10) gives the one-row window
  // 20..20. The cursor stays where it is, even outside the window.
  bottom = std::clamp(bottom, top, kRows);
  top_ = top;
  bottom_ = bottom;
}

void Screen::showCursor(bool visible) {
  if (cursorVisible_ == visible) return;
  cursorVisible_ = visible;
  // The cursor is not part of any cell, so a change reported for its row is how the renderer
  // learns of it.
  touched(row_);
}

void Screen::setCursorShape(CursorShape shape) {
  shape_ = shape;
  touched(row_);
}

void Screen::tone(int hertz, int milliseconds) {
  if (renderer_ != nullptr) renderer_->tone(hertz, milliseconds);
}

void Screen::present() {
  if (renderer_ != nullptr) renderer_->present(*this);
}

void Screen::keepRow(int row) {
  if (renderer_ != nullptr) renderer_->rowKept(*this, std::clamp(row, 1, kRows));
}

std::string Screen::rowText(int row) const {
  std::string text(kColumns, ' ');
  for (int c = 0; c < kColumns; ++c) text[c] = static_cast<char>(cells_[row - 1][c].ch);
  return text;
}

void Screen::advanceRow() {
  if (row_ == bottom_) {
    scrollWindow();
  } else if (row_ < kRows) {
    // Below the window nothing scrolls: the cursor moves down as far as row 25 and stays there.
    ++row_;
  }
}

void Screen::scrollWindow() {
  if (renderer_ != nullptr) renderer_->rowsLeaving(*this, top_, top_);
  for (int r = top_; r < bottom_; ++r) cells_[r - 1] = cells_[r];
  cells_[bottom_ - 1].fill(Cell{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)});
  if (renderer_ != nullptr) renderer_->scrolled(*this, top_, bottom_);
}

void Screen::touched(int row) {
  if (renderer_ != nullptr) renderer_->rowChanged(*this, row);
}

namespace {

// Nothing an operator can read: blanks on the black background.
bool blankRow(const Screen& screen, int row) {
  for (int c = 1; c <= Screen::kColumns; ++c) {
    const Cell& cell = screen.cell(row, c);
    if ((cell.ch != ' ' && cell.ch != 0) || cell.bg != 0) return false;
  }
  return true;
}

}  // namespace

int rowLeftOut(const Screen& screen, int before) {
  const int cursorRow = screen.cursorVisible() ? screen.row() : 0;
  std::array<bool, Screen::kRows + 1> free{};
  int lowestText = 0;
  for (int r = 1; r <= Screen::kRows; ++r) {
    const bool blank = blankRow(screen, r);
    free[r] = blank && r != cursorRow;
    if (!blank) lowestText = r;
  }
  // Rows below the lowest text are where the next text goes (a message, a prompt): a blank row
  // above it keeps the rows at the bottom together while they come and go.
  auto lowestFree = [&](int below) {
    for (int r = below - 1; r >= 1; --r) {
      if (free[r]) return r;
    }
    return 0;
  };
  const bool beforeFree = before >= 1 && before <= Screen::kRows && free[before];
  if (beforeFree && before < lowestText) return before;
  // With text on rows 1-10 and 24, the cursor hidden and before 0, lowestText is 24 and row 23 is
  // chosen. The next call, given 23, returns it again while it stays free with text below it, so
  // the choice does not jump.
  if (int r = lowestFree(lowestText)) return r;
  if (beforeFree) return before;
  if (int r = lowestFree(Screen::kRows + 1)) return r;
  // No row is free, so the top one goes, or row 2 when the visible cursor is on row 1.
  return cursorRow == 1 ? 2 : 1;
}

}  // namespace bramble
