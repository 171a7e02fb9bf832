#include "platform/transcript.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/cp437.h"

namespace bramble {
namespace {

// The transcript whose written lines a signal handler sends out before the program ends.
TranscriptRenderer* volatile g_transcript = nullptr;

}  // namespace

void flushTranscriptInSignal() {
  if (TranscriptRenderer* transcript = g_transcript) transcript->flushInSignal();
}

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

TranscriptRenderer::TranscriptRenderer(int fd, bool terminal, std::chrono::milliseconds showEvery)
    : fd_(fd), terminal_(terminal), showEvery_(showEvery), lastShown_(std::chrono::steady_clock::now()) {
  g_transcript = this;
}

TranscriptRenderer::~TranscriptRenderer() {
  flush();
  if (g_transcript == this) g_transcript = nullptr;
}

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
      append(line);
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
  append(transcriptLine(screen, row) + '\n');
  dirty_[row] = false;
}

void TranscriptRenderer::erasePartialRow() {
  if (partialRow_.empty()) return;
  std::size_t cells = 0;
  for (char c : partialRow_) cells += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  append("\r" + std::string(cells, ' ') + "\r");
  partialRow_.clear();
}

void TranscriptRenderer::append(std::string_view text) {
  while (!text.empty()) {
    if (length_ == buffer_.size()) flush();
    const std::size_t n = std::min(text.size(), buffer_.size() - length_);
    std::memcpy(buffer_.data() + length_, text.data(), n);
    length_ = length_ + n;  // only now can a signal handler send these bytes
    text.remove_prefix(n);
  }
}

void TranscriptRenderer::flush() {
  // Each byte goes once: a signal handler that flushes meanwhile must wait for the end.
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, signal);
  sigprocmask(SIG_BLOCK, &ending, &before);
  flushInSignal();
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void TranscriptRenderer::flushInSignal() {
  std::size_t done = 0;
  while (!broken_ && done < length_) {
    ssize_t n = ::write(fd_, buffer_.data() + done, length_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A closed pipe only means that nobody reads the rest; anything else is a failure.
      if (n == 0 || errno != EPIPE) writeError_ = n == 0 ? EIO : errno;
      broken_ = true;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  length_ = 0;
}

}  // namespace bramble
