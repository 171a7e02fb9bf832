// Shows the screen model on a real terminal through ncursesw.
#pragma once

#include <array>
#include <chrono>
#include <memory>

#include "platform/display.h"
#include "platform/screen.h"

namespace bramble {

/// Draws the model on the terminal of standard input and output. Output is coalesced: the
/// terminal is brought up to date when the program waits and otherwise at most every few dozen
/// milliseconds.
class CursesRenderer : public Renderer {
 public:
  /// Takes over the terminal; null when it cannot be set up. `noColour` asks for
  /// black-and-white.
  static std::unique_ptr<CursesRenderer> open(bool noColour);
  ~CursesRenderer() override;

  DisplayType displayType() const { return display_; }

  void rowChanged(const Screen& screen, int row) override;
  void rowEnded(const Screen&, int) override {}
  void rowsLeaving(const Screen&, int, int) override {}
  void scrolled(const Screen& screen, int top, int bottom) override;
  void present(const Screen& screen) override;
  void tone(int hertz, int milliseconds) override;
  bool showing() const override { return !tooSmall_; }

  /// Gives the terminal back, leaving the last screen in view.
  void finish(const Screen& screen);

 private:
  CursesRenderer() = default;
  void maybeDraw(const Screen& screen);
  void draw(const Screen& screen);
  void drawSizeNotice();
  int pairFor(int fg, int bg);

  DisplayType display_ = DisplayType::kColour;
  bool utf8_ = true;
  bool brightColours_ = false;
  bool finished_ = false;
  bool tooSmall_ = false;  // the terminal cannot show the screen: a notice instead
  int leftOut_ = 0;        // the row a terminal of 24 rows does not show, 0 for none
  std::array<bool, Screen::kRows + 1> dirty_{};
  std::array<bool, 256> pairReady_{};
  std::chrono::steady_clock::time_point lastDraw_{};
};

/// Puts the terminal back as it was before the program took it over, leaving the last screen
/// drawn in view as at a normal end; safe in a signal handler.
void restoreTerminalInSignal();

}  // namespace bramble
