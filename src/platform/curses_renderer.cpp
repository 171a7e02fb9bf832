#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "platform/curses_renderer.h"

#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/transcript.h"

namespace bramble {
namespace {

// How often a running task's output reaches the terminal at most.
constexpr auto kDrawInterval = std::chrono::milliseconds(40);

// PC colour numbers 0-7 as curses colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Kept in plain storage so that a signal handler can put the terminal back.
termios g_savedTermios;
bool g_haveSavedTermios = false;
char g_restoreSequence[256];
std::size_t g_restoreLength = 0;
SCREEN* g_screen = nullptr;
volatile std::sig_atomic_t g_resized = 0;
// Set once the terminal was given back on an abnormal end: nothing more is drawn on it.
volatile std::sig_atomic_t g_givenBack = 0;
bool g_alternateScreen = false;
bool g_cursorColoured = false;  // the cursor was given a colour of its own
// The text of the last screen drawn, for the scrollback when a signal ends the program: two
// buffers, so that the handler always finds a whole one.
constexpr std::size_t kScreenTextSize = Screen::kRows * (Screen::kColumns * 3 + 1);
char g_screenText[2][kScreenTextSize];
std::size_t g_screenTextLength[2];
volatile std::sig_atomic_t g_screenTextIndex = 0;
// Alt as xterm sends it by default sets the eighth bit, which arrives as a letter such as "ë":
// asked to, xterm-compatible terminals send Esc and the key instead, as the keyboard expects.
// Other terminals ignore both sequences.
constexpr char kMetaSendsEscape[] = "\x1b[?1036h";
constexpr char kMetaAsBefore[] = "\x1b[?1036l";
// rxvt draws the cursor in the text colour of its profile, which in a stock profile is black:
// on the black screen it would not be seen. It gets a colour of its own for the run (OSC 12),
// and the profile's back at the end (OSC 112).
constexpr char kCursorVisible[] = "\x1b]12;white\x07";
constexpr char kCursorAsBefore[] = "\x1b]112\x07";

bool cursorMayBeBlack() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strncmp(term, "rxvt", 4) == 0;
}
// Moves the cursor to the bottom row, where a terminal without an alternate screen leaves it.
char g_bottomSequence[32];
std::size_t g_bottomLength = 0;

void onResize(int) { g_resized = 1; }

// The screen needs 80 columns and 25 rows, or 24 with one row left out.
bool terminalTooSmall() { return LINES < Screen::kRows - 1 || COLS < Screen::kColumns; }

void appendRestore(const char* text) {
  std::size_t len = std::strlen(text);
  if (g_restoreLength + len > sizeof g_restoreSequence) return;
  std::memcpy(g_restoreSequence + g_restoreLength, text, len);
  g_restoreLength += len;
}

void appendCapability(const char* name) {
  char* cap = tigetstr(const_cast<char*>(name));
  if (cap == nullptr || cap == reinterpret_cast<char*>(-1)) return;
  appendRestore(cap);
}

bool hasAlternateScreen() {
  char* cap = tigetstr(const_cast<char*>("rmcup"));
  return cap != nullptr && cap != reinterpret_cast<char*>(-1) && *cap != '\0';
}

// The screen as lines of UTF-8 text, up to its last row that is not blank.
std::string screenText(const Screen& screen) {
  int last = Screen::kRows;
  while (last > 0 && transcriptLine(screen, last).empty()) --last;
  std::string text;
  for (int r = 1; r <= last; ++r) text += transcriptLine(screen, r) + "\n";
  return text;
}

void keepScreenText(const Screen& screen) {
  std::string text = screenText(screen);
  int next = 1 - g_screenTextIndex;
  std::size_t length = std::min(text.size(), kScreenTextSize);
  std::memcpy(g_screenText[next], text.data(), length);
  g_screenTextLength[next] = length;
  g_screenTextIndex = next;
}

void keepBottomSequence() {
  g_bottomLength = 0;
  char* address = tigetstr(const_cast<char*>("cup"));
  if (address == nullptr || address == reinterpret_cast<char*>(-1)) return;
  const char* move = tiparm(address, LINES - 1, 0);
  if (move == nullptr || std::strlen(move) + 2 > sizeof g_bottomSequence) return;
  g_bottomLength = std::strlen(move);
  std::memcpy(g_bottomSequence, move, g_bottomLength);
  g_bottomSequence[g_bottomLength++] = '\r';
  g_bottomSequence[g_bottomLength++] = '\n';
}

void writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void restoreTerminalInSignal() {
  if (g_screen == nullptr || g_givenBack != 0) return;
  g_givenBack = 1;
  // the line ends of the screen text need the terminal's own output modes
  if (g_haveSavedTermios) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
  ssize_t ignored = ::write(STDOUT_FILENO, g_restoreSequence, g_restoreLength);
  if (g_alternateScreen) {
    int index = g_screenTextIndex;
    ignored = ::write(STDOUT_FILENO, g_screenText[index], g_screenTextLength[index]);
  } else {
    ignored = ::write(STDOUT_FILENO, g_bottomSequence, g_bottomLength);
  }
  (void)ignored;
}

std::unique_ptr<CursesRenderer> CursesRenderer::open(bool noColour) {
  g_haveSavedTermios = ::tcgetattr(STDIN_FILENO, &g_savedTermios) == 0;
  std::setlocale(LC_CTYPE, "");

  struct sigaction resize {};
  resize.sa_handler = onResize;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, nullptr);  // without SA_RESTART: a waiting read wakes up

  g_screen = newterm(nullptr, stdout, stdin);
  if (g_screen == nullptr) return nullptr;
  char* address = tigetstr(const_cast<char*>("cup"));
  if (address == nullptr || address == reinterpret_cast<char*>(-1)) {
    // a terminal that cannot place the cursor (TERM=dumb) gets the plain transcript
    endwin();
    delscreen(g_screen);
    g_screen = nullptr;
    return nullptr;
  }
  std::unique_ptr<CursesRenderer> renderer(new CursesRenderer());
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // keys are read and decoded by the keyboard, not by curses

  // Ctrl+C still ends the program; every other control key reaches the screens as a key.
  termios modes;
  if (::tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_lflag |= ISIG;
    modes.c_cc[VQUIT] = _POSIX_VDISABLE;
    modes.c_cc[VSUSP] = _POSIX_VDISABLE;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    def_prog_mode();
  }

  g_restoreLength = 0;
  appendCapability("sgr0");
  appendCapability("cnorm");
  appendCapability("rmcup");
  appendRestore(kMetaAsBefore);
  writeAll(STDOUT_FILENO, kMetaSendsEscape);
  g_cursorColoured = cursorMayBeBlack();
  if (g_cursorColoured) {
    appendRestore(kCursorAsBefore);
    writeAll(STDOUT_FILENO, kCursorVisible);
  }
  g_alternateScreen = hasAlternateScreen();
  g_screenTextLength[0] = g_screenTextLength[1] = 0;
  keepBottomSequence();

  renderer->utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (!has_colors()) {
    renderer->display_ = DisplayType::kMonochrome;
  } else if (noColour) {
    renderer->display_ = DisplayType::kBlackAndWhite;
  } else {
    start_color();
    renderer->display_ = COLORS >= 8 ? DisplayType::kColour : DisplayType::kMonochrome;
    renderer->brightColours_ = COLORS >= 16 && COLOR_PAIRS > 128;
  }
  erase();
  renderer->dirty_.fill(true);
  renderer->tooSmall_ = terminalTooSmall();
  return renderer;
}

CursesRenderer::~CursesRenderer() {
  if (!finished_ && g_screen != nullptr && g_givenBack == 0) {
    endwin();
    delscreen(g_screen);
    g_screen = nullptr;
    writeAll(STDOUT_FILENO, kMetaAsBefore);
    if (g_cursorColoured) writeAll(STDOUT_FILENO, kCursorAsBefore);
  }
}

void CursesRenderer::rowChanged(const Screen& screen, int row) {
  dirty_[row] = true;
  maybeDraw(screen);
}

void CursesRenderer::scrolled(const Screen& screen, int top, int bottom) {
  for (int r = top; r <= bottom; ++r) dirty_[r] = true;
  maybeDraw(screen);
}

void CursesRenderer::present(const Screen& screen) { draw(screen); }

void CursesRenderer::tone(int, int) { beep(); }

void CursesRenderer::maybeDraw(const Screen& screen) {
  if (std::chrono::steady_clock::now() - lastDraw_ >= kDrawInterval) draw(screen);
}

int CursesRenderer::pairFor(int fg, int bg) {
  int f = brightColours_ ? (fg & 15) : (fg & 7);
  int b = bg & 7;
  int index = 1 + f * 8 + b;
  if (!pairReady_[index]) {
    short colour = static_cast<short>(kCursesColour[f & 7] + ((f & 8) != 0 ? 8 : 0));
    init_pair(static_cast<short>(index), colour, kCursesColour[b]);
    pairReady_[index] = true;
  }
  return index;
}

void CursesRenderer::drawSizeNotice() {
  const std::string lines[] = {
      "This screen needs a terminal",
      "of 80 columns and 24 rows.",
      "This one has " + std::to_string(COLS) + " columns and " + std::to_string(LINES) + " rows.",
      "Make the window larger to go on.",
      "",
      "Alt+F10 (or Esc, then F10) ends",
      "the task without waiting for keys;",
      "Ctrl+C stops the program at once.",
  };
  attrset(A_NORMAL);
  erase();
  int row = 0;
  for (const std::string& line : lines) mvaddnstr(row++, 0, line.c_str(), COLS);
  curs_set(0);
  refresh();
}

void CursesRenderer::draw(const Screen& screen) {
  if (finished_) return;
  if (g_resized != 0) {
    g_resized = 0;
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      resizeterm(size.ws_row, size.ws_col);
    }
    clearok(curscr, TRUE);
    dirty_.fill(true);
    keepBottomSequence();
  }
  keepScreenText(screen);
  lastDraw_ = std::chrono::steady_clock::now();
  // A cropped screen would hide its prompts and keys: until the window is large enough, say so.
  tooSmall_ = terminalTooSmall();
  if (tooSmall_) {
    drawSizeNotice();
    dirty_.fill(true);
    return;
  }
  // A terminal of 24 rows shows all but one row, a blank one where there is one; the rows
  // below it move up one.
  const int leftOut = LINES < Screen::kRows ? rowLeftOut(screen, leftOut_) : 0;
  if (leftOut != leftOut_) {
    leftOut_ = leftOut;
    dirty_.fill(true);
  }
  auto shownRow = [&](int r) { return leftOut != 0 && r > leftOut ? r - 1 : r; };
  for (int r = 1; r <= Screen::kRows; ++r) {
    if (!dirty_[r] || r == leftOut) continue;
    dirty_[r] = false;
    for (int c = 1; c <= Screen::kColumns; ++c) {
      const Cell& cell = screen.cell(r, c);
      wchar_t text[2] = {static_cast<wchar_t>(cp437ToUnicode(cell.ch)), 0};
      if (!utf8_ && text[0] >= 0x80) text[0] = L'?';
      attr_t attrs = A_NORMAL;
      short pair = 0;
      if (cell.fg >= 16) attrs |= A_BLINK;
      if (display_ == DisplayType::kColour) {
        pair = static_cast<short>(pairFor(cell.fg, cell.bg));
        if (!brightColours_ && (cell.fg & 8) != 0) attrs |= A_BOLD;
      } else {
        if ((cell.bg & 7) != 0) attrs |= A_REVERSE;
        if ((cell.fg & 8) != 0) attrs |= A_BOLD;
      }
      cchar_t shown;
      setcchar(&shown, text, attrs, pair, nullptr);
      mvadd_wch(shownRow(r) - 1, c - 1, &shown);
    }
  }
  if (screen.cursorVisible() && screen.row() != leftOut) {
    curs_set(screen.cursorShape() == CursorShape::kInsert ? 2 : 1);
    move(shownRow(screen.row()) - 1, std::min(screen.column(), int{Screen::kColumns}) - 1);
  } else {
    curs_set(0);
  }
  refresh();
}

void CursesRenderer::finish(const Screen& screen) {
  if (finished_ || g_screen == nullptr) return;
  draw(screen);
  curs_set(1);
  endwin();
  delscreen(g_screen);
  g_screen = nullptr;
  finished_ = true;
  writeAll(STDOUT_FILENO, kMetaAsBefore);
  if (g_cursorColoured) writeAll(STDOUT_FILENO, kCursorAsBefore);
  if (g_haveSavedTermios) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
  // The program's screen went away with the alternate screen: leave its text in the
  // terminal's scrollback, as the screen stayed after the program on the PC.
  if (g_alternateScreen) writeAll(STDOUT_FILENO, screenText(screen));
}

}  // namespace bramble
