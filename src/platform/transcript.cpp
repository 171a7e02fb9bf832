#include "platform/transcript.h"

#include <unistd.h>

#include <cerrno>

#include "platform/cp437.h"

namespace bramble {

std::string transcriptLine(const Screen& screen, int row) {
  int end = Screen::kColumns;
  while (end > 0) {
    std::uint8_t ch = screen.cell(row, end).ch;
    if (ch != ' ' && ch != 0) break;
    --end;
  }
  std::string line;
  for (int c = 1; c <= end; ++c) appendUtf8(line, cp437ToUnicode(screen.cell(row, c).ch));
  return line;
}

TranscriptRenderer::TranscriptRenderer(int fd, bool terminal, std::chrono::milliseconds showEvery)
    : fd_(fd), terminal_(terminal), showEvery_(showEvery), lastShown_(std::chrono::steady_clock::now()) {}

TranscriptRenderer::~TranscriptRenderer() { flush(); }

void TranscriptRenderer::rowChanged(const Screen& screen, int row) {
  dirty_[row] = true;
  if (terminal_ && std::chrono::steady_clock::now() - lastShown_ >= showEvery_) present(screen);
}

void TranscriptRenderer::rowEnded(const Screen& screen, int row) {
  if (alreadyShown(screen, row)) return;
  emit(screen, row);
}

void TranscriptRenderer::rowsLeaving(const Screen& screen, int top, int bottom) {
  for (int r = top; r <= bottom; ++r) {
    if (dirty_[r] && !transcriptLine(screen, r).empty() && !alreadyShown(screen, r)) emit(screen, r);
    dirty_[r] = false;
    shown_[r].reset();
  }
}

void TranscriptRenderer::scrolled(const Screen&, int top, int bottom) {
  for (int r = top; r < bottom; ++r) {
    dirty_[r] = dirty_[r + 1];
    shown_[r] = std::move(shown_[r + 1]);
  }
  dirty_[bottom] = false;
  shown_[bottom].reset();
}

void TranscriptRenderer::present(const Screen& screen) {
  if (terminal_) showChangedRows(screen);
  flush();
}

void TranscriptRenderer::showChangedRows(const Screen& screen) {
  lastShown_ = std::chrono::steady_clock::now();
  // Each row that changed, as it stands now, but the cursor's, which may be half written.
  for (int r = 1; r <= Screen::kRows; ++r) {
    if (!dirty_[r] || r == screen.row()) continue;
    std::string line = transcriptLine(screen, r);
    if (line.empty()) continue;  // a blank row is written only by its line end
    if (line != shown_[r]) {
      emit(screen, r);
      shown_[r] = std::move(line);
    }
    dirty_[r] = false;
  }
  if (dirty_[screen.row()]) {
    // The operator must see the prompt being answered; its line is written when it is done.
    std::string line = transcriptLine(screen, screen.row());
    if (line != partialRow_) {
      erasePartialRow();
      buffer_ += line;
      partialRow_ = line;
    }
  }
}

bool TranscriptRenderer::alreadyShown(const Screen& screen, int row) {
  if (!shown_[row]) return false;
  const bool same = *shown_[row] == transcriptLine(screen, row);
  if (same) dirty_[row] = false;
  shown_[row].reset();
  return same;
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
  shown_[row].reset();
  buffer_ += transcriptLine(screen, row);
  buffer_ += '\n';
  dirty_[row] = false;
  if (buffer_.size() >= 16384) flush();
}

void TranscriptRenderer::erasePartialRow() {
  if (partialRow_.empty()) return;
  std::size_t cells = 0;
  for (char c : partialRow_) cells += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  buffer_ += '\r';
  buffer_.append(cells, ' ');
  buffer_ += '\r';
  partialRow_.clear();
}

void TranscriptRenderer::flush() {
  std::size_t done = 0;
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
