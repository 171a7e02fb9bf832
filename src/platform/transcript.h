// Renders the screen as plain text lines for a pipe, a file or cron.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace bramble {

/// Writes what an operator would have read: each row as the cursor leaves it by a line end,
/// and rows written without one when they are cleared, scrolled away or the program ends.
/// A row that ends up blank before then (an erased prompt) leaves nothing behind; a message
/// kept by `Screen::keepRow` is written at once, so a later one cannot overwrite it unseen.
class TranscriptRenderer : public Renderer {
 public:
  /// Writes to file descriptor `fd`. On a `terminal` (one that cannot place the cursor) the
  /// operator follows the run: before each wait, and every `showEvery` while the program runs
  /// on, each row that changed is written as it stands (and not again unless it changes), and
  /// the row being written is shown, then rewritten in place when it is done.
  explicit TranscriptRenderer(int fd, bool terminal = false,
                              std::chrono::milliseconds showEvery = std::chrono::seconds(1));
  ~TranscriptRenderer() override;

  void rowChanged(const Screen& screen, int row) override;
  void rowEnded(const Screen& screen, int row) override;
  void rowsLeaving(const Screen& screen, int top, int bottom) override;
  void scrolled(const Screen& screen, int top, int bottom) override;
  void present(const Screen& screen) override;
  void tone(int, int) override {}
  void rowKept(const Screen& screen, int row) override;

  /// Writes the rows still pending and flushes; called once at the end.
  void finish(const Screen& screen);
  /// The host error of a failed write; 0 when all was written or the reader went away.
  int writeError() const { return writeError_; }
  /// Writes out the lines made so far; safe in a signal handler (see flushTranscriptInSignal).
  void flushInSignal();

 private:
  void showChangedRows(const Screen& screen);
  /// True when the terminal was shown `row` as it stands; forgets that it was shown.
  bool alreadyShown(const Screen& screen, int row);
  void emit(const Screen& screen, int row);
  void erasePartialRow();
  void append(std::string_view text);
  void flush();

  int fd_;
  bool terminal_;
  std::chrono::milliseconds showEvery_;
  std::chrono::steady_clock::time_point lastShown_;
  bool broken_ = false;
  int writeError_ = 0;
  std::string partialRow_;  // a row shown on the terminal before its line end
  std::array<bool, Screen::kRows + 1> dirty_{};
  // The text of each row that the terminal was shown before its line end.
  std::array<std::optional<std::string>, Screen::kRows + 1> shown_;
  // Lines not yet written: plain storage that a signal handler can send out.
  std::array<char, 16384> buffer_;
  volatile std::size_t length_ = 0;
};

/// Writes out what the transcript of this run has made so far, before a signal ends the
/// program; safe in a signal handler.
void flushTranscriptInSignal();

/// The transcript line for `row`: its text without trailing blanks, as UTF-8.
std::string transcriptLine(const Screen& screen, int row);

}  // namespace bramble
