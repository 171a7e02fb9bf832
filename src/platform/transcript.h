// Renders the screen as plain text lines for a pipe, a file or cron.
#pragma once

#include <array>
#include <string>

#include "platform/screen.h"

namespace bramble {

/// Writes what an operator would have read: each row as the cursor leaves it by a line end,
/// and rows written without one when they are cleared, scrolled away or the program ends.
/// A row that ends up blank before then (an erased prompt) leaves nothing behind.
class TranscriptRenderer : public Renderer {
 public:
  /// Writes to file descriptor `fd`.
  explicit TranscriptRenderer(int fd);
  ~TranscriptRenderer() override;

  void rowChanged(const Screen& screen, int row) override;
  void rowEnded(const Screen& screen, int row) override;
  void rowsLeaving(const Screen& screen, int top, int bottom) override;
  void scrolled(const Screen& screen, int top, int bottom) override;
  void present(const Screen& screen) override;
  void tone(int, int) override {}

  /// Writes the rows still pending and flushes; called once at the end.
  void finish(const Screen& screen);

 private:
  void emit(const Screen& screen, int row);
  void flush();

  int fd_;
  bool broken_ = false;
  std::array<bool, Screen::kRows + 1> dirty_{};
  std::string buffer_;
};

/// The transcript line for `row`: its text without trailing blanks, as UTF-8.
std::string transcriptLine(const Screen& screen, int row);

}  // namespace bramble
