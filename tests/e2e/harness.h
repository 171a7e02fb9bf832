// Runs the built programs as a user would: piped, or in a real pseudo-terminal.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace bramble::e2e {

/// How to start a program.
struct Launch {
  std::vector<std::string> args;               ///< after the program name
  std::map<std::string, std::string> env;      ///< added to a small clean environment
  std::string input;                           ///< standard input (piped runs)
  std::string cwd;                             ///< working directory ("" keeps the current one)
  int uid = -1;                                ///< run as this user and group (a test run as root)
  int gid = -1;
};

/// Where a piped run's standard streams go instead of the usual pipes, and a signal it is sent.
struct Streams {
  bool keyboardTerminal = false;  ///< standard input is a pseudo-terminal nobody types on
  std::string outputFile;         ///< standard output goes to this file
  /// Checked about every millisecond while the program runs; once it holds, the program is
  /// sent `signal`.
  std::function<bool()> signalWhen;
  int signal = SIGTERM;
  /// Standard input is written up to each of these positions, and on only once the program
  /// waits for a key with nothing left to read: keys typed one piece at a time, each after the
  /// program has taken in the one before.
  std::vector<std::size_t> pauses;
};

/// True while process `pid` waits for input without a time limit and the pipe `writeEnd`
/// feeds it holds nothing more: it has read every byte written so far and needs the next.
bool waitsForInput(int pid, int writeEnd);

/// What a finished run left.
struct Outcome {
  std::string out;
  std::string err;
  int status = -1;  ///< exit status, or 128 + signal
};

/// The exit status and what the run wrote, for the message of a failed expectation
/// (`EXPECT_EQ(run.status, 0) << run`).
std::ostream& operator<<(std::ostream& os, const Outcome& outcome);

/// Runs `binary` with pipes for standard input, output and error, or the `streams` given; a run
/// still going after `timeoutMs` (a hang, not a slow machine) is killed.
Outcome runPiped(const std::string& binary, const Launch& launch, int timeoutMs = 60000,
                 const Streams& streams = Streams());

/// The built bramble, piped.
Outcome bramble(const Launch& launch);

/// A place where a run of the built bramble stops until the test lets it go on: `rule()` is the
/// action to put in a BRAMBLE_TEST_HOOK rule ("op=rename file=X.DE " + rule()). The run reports
/// through one FIFO and waits on another, both made here and held open, so that neither side
/// waits for the other to open them and nothing is lost when the run ends first.
class PausePoint {
 public:
  /// Makes the two FIFOs in directory `dir`.
  explicit PausePoint(const std::string& dir, const std::string& name = "pause");
  ~PausePoint();
  PausePoint(const PausePoint&) = delete;
  PausePoint& operator=(const PausePoint&) = delete;

  std::string rule() const { return "pause=" + path_; }
  /// Waits until the run stops there; the operation it stopped before ("rename X.$00 X.DE"), or
  /// "" when none came within `timeoutMs` (a hang, not a slow machine).
  std::string reached(int timeoutMs = 30000);
  /// Lets the run go on: "go", or the operation fails ("fail EIO"), or the run raises a signal
  /// there ("signal KILL").
  void answer(const std::string& line = "go");

 private:
  std::string path_;
  int reports_ = -1;
  int answers_ = -1;
};

/// A program running in an 80x25 pseudo-terminal whose screen is emulated cell by cell.
class PtySession {
 public:
  PtySession(const std::string& binary, const Launch& launch, int rows = 25, int columns = 80);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  /// Types `bytes` on the terminal.
  void send(const std::string& bytes);
  /// Reads the terminal until `condition` holds; a failure after `timeoutMs` (a hang, not a
  /// slow machine) says what was awaited and shows the screen.
  testing::AssertionResult waitFor(const std::function<bool()>& condition, const std::string& what,
                                   int timeoutMs = 30000);
  /// Waits until `text` is on the screen.
  testing::AssertionResult waitForText(const std::string& text, int timeoutMs = 30000);
  /// Waits until row `row` holds `text`; with row 0, until no row holds it. A page is drawn in
  /// pieces, so one line in place does not mean that all are.
  testing::AssertionResult waitForRow(const std::string& text, int row, int timeoutMs = 30000);
  /// Waits until the program has read every key typed so far, has drawn what they did and waits
  /// for the next key without a time limit: the screen is then the whole of what it shows, and
  /// a key typed next comes at a person's pace, after any Esc delay.
  testing::AssertionResult waitUntilIdle(int timeoutMs = 30000);
  /// Waits for the program to end; its status, or -1 after `timeoutMs`.
  int waitForExit(int timeoutMs = 30000);
  /// Sends signal `sig` to the program.
  void signal(int sig);
  /// Gives the terminal a new size, as a user resizing the window does.
  void resize(int rows, int columns);
  /// True when the terminal is back in its ordinary line mode (echo, whole lines).
  bool inLineMode() const;
  /// Every byte the program has written to the terminal so far, as it wrote them.
  const std::string& written() const { return written_; }

  /// The number of rows of the terminal.
  int height() const { return rows_; }
  /// Row `row` (1-based) as UTF-8, trailing blanks removed.
  std::string row(int row) const;
  /// Every row, one per line, for a failure message.
  std::string screenText() const;
  /// Rows that hold `text`.
  int rowsContaining(const std::string& text) const;
  /// The row (1-based) holding `text`, 0 if none.
  int findRow(const std::string& text) const;
  /// Palette index of the foreground and background of a cell (1-based); -1 for the default.
  int foreground(int row, int column) const;
  int background(int row, int column) const;
  bool blinking(int row, int column) const;

 private:
  /// Reads the first piece the program writes within `timeoutMs`; false when none came.
  bool readOnce(int timeoutMs);
  void take(const char* bytes, std::size_t count);
  /// Reads everything the program has written so far.
  void drain();

  int master_ = -1;
  int slave_ = -1;              // the program's side, opened here to see what it has not read
  long readCallsAtSend_ = -1;   // the program's read calls when the last keys were typed
  int pid_ = -1;
  int status_ = -1;
  int rows_;
  int columns_;
  friend testing::AssertionResult showsAllButOneBlankRow(PtySession&, PtySession&,
                                                         const std::function<std::string(const std::string&)>&, int);
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string written_;
};

/// Waits until the 24-row terminal `small` shows what the 25-row terminal `full` shows, but for
/// one blank row, each row of both as `same` makes it; a failure after `timeoutMs` shows both.
/// Both terminals are read meanwhile.
testing::AssertionResult showsAllButOneBlankRow(PtySession& small, PtySession& full,
                                                const std::function<std::string(const std::string&)>& same = nullptr,
                                                int timeoutMs = 30000);

}  // namespace bramble::e2e
