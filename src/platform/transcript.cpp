/*
 * Turns screen events into lines of UTF-8 text gathered in a buffer. `dirty_`, indexed by row
 * number from 1, marks rows changed since they were last written, and `emit` clears the mark so
 * that a row is not repeated when it is later cleared or scrolled away. On a terminal, `present`
 * may show an unfinished row, which has to be erased before the next line is added.
 */
#include "platform/transcript.h"

#include <unistd.h>

#include <cerrno>

#include "platform/cp437.h"

namespace bramble {

std::string transcriptLine(const Screen& screen, int row) {
  int end = Screen::kColumns;
  while (end > 0) {
    std::uint8_t ch = screen.cell(row, end).ch;
    // A zero byte at the end counts as blank too, so a row of only spaces and zeros gives an empty
    // line.
    if (ch != ' ' && ch != 0) break;
    --end;
  }
  std::string line;
  for (int c = 1; c <= end; ++c) appendUtf8(line, cp437ToUnicode(screen.cell(row, c).ch));
  return line;
}

TranscriptRenderer::TranscriptRenderer(int fd, bool terminal) : fd_(fd), terminal_(terminal) {}

// Only buffered text goes out here; rows still marked dirty need `finish`, which is given the
// screen to read them from.
TranscriptRenderer::~TranscriptRenderer() { flush(); }

void TranscriptRenderer::rowChanged(const Screen&, int row) { dirty_[row] = true; }

// No check for dirty or blank, so an empty line end still gives an empty line.
void TranscriptRenderer::rowEnded(const Screen& screen, int row) { emit(screen, row); }

void TranscriptRenderer::rowsLeaving(const Screen& screen, int top, int bottom) {
  for (int r = top; r <= bottom; ++r) {
    if (dirty_[r] && !transcriptLine(screen, r).empty()) emit(screen, r);
    dirty_[r] = false;
  }
}

void TranscriptRenderer::scrolled(const Screen&, int top, int bottom) {
  // The marks move up with their rows, or a pending row would be lost or another written twice.
  for (int r = top; r < bottom; ++r) dirty_[r] = dirty_[r + 1];
  dirty_[bottom] = false;
}

void TranscriptRenderer::present(const Screen& screen) {
  if (terminal_ && dirty_[screen.row()]) {
    // The operator must see the prompt being answered; its line is written when it is done.
    std::string line = transcriptLine(screen, screen.row());
    if (line != partialRow_) {
      erasePartialRow();
      buffer_ += line;
      partialRow_ = line;
    }
  }
  flush();
}

void TranscriptRenderer::rowKept(const Screen& screen, int row) {
  if (!transcriptLine(screen, row).empty()) emit(screen, row);
}

void TranscriptRenderer::finish(const Screen& screen) {
  rowsLeaving(screen, 1, Screen::kRows);
  erasePartialRow();  // a prompt shown, then erased, with nothing written after it
  flush();
}

void TranscriptRenderer::emit(const Screen& screen, int row) {
  erasePartialRow();
  buffer_ += transcriptLine(screen, row);
  buffer_ += '\n';
  dirty_[row] = false;
  if (buffer_.size() >= 16384) flush();
}

void TranscriptRenderer::erasePartialRow() {
  if (partialRow_.empty()) return;
  std::size_t cells = 0;
  // Counts every byte except UTF-8 continuation bytes, one per character: "Né" is three bytes but
  // needs two blanks.
  for (char c : partialRow_) cells += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  buffer_ += '\r';
  buffer_.append(cells, ' ');
  buffer_ += '\r';
  partialRow_.clear();
}

void TranscriptRenderer::flush() {
  std::size_t done = 0;
  // After a failure `broken_` stays set, so later text is dropped, while the buffer is still
  // emptied and cannot grow without end.
  while (!broken_ && done < buffer_.size()) {
    ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A closed pipe only means that nobody reads the rest; anything else is a failure.
      if (n == 0 || errno != EPIPE) writeError_ = n == 0 ? EIO : errno;
      broken_ = true;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

}  // namespace bramble
