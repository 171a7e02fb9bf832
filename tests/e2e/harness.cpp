/*
 * Runs a program as a child process for the tests, either over pipes or on a pseudo-terminal whose
 * output libvterm turns into a screen in memory. Both ways build the environment before the fork,
 * share one exec step and reduce the wait status to one number. The pipe runner feeds input and
 * gathers output in a single poll loop. A terminal session's screen moves on only while the test
 * reads from the terminal, so the waiting methods read as they wait and must come before a look at
 * the rows. A pair of FIFOs lets a test exchange lines with a program at a chosen point.
 */
#include "harness.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "data_file_builder.h"
#include "test_platform.h"
#include "platform/cp437.h"

namespace bramble::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Each run has a home of its own, so that no state an earlier run left (the keypad-layout
// flag) changes what a test types. The first run of a test binary makes it and the binary's end
// removes it again; a run's own HOME or XDG_STATE_HOME goes first.
const std::string& privateHome() {
  // Made on first use and shared by the runs of this process; C++ makes that first use safe even
  // when several threads arrive at once.
  static const fixture::TempDir home;
  return home.path();
}

std::vector<std::string> environmentFor(const Launch& launch) {
  static std::atomic<int> runs = 0;  // runs may start on several threads at once
  const std::string home = privateHome() + "/run" + std::to_string(++runs);
  ::mkdir(home.c_str(), 0700);
  // The environment is built from nothing, not copied, so that the caller's locale, terminal or DE
  // variables cannot change a result. Of the surrounding variables only TMPDIR is passed on.
  std::map<std::string, std::string> env = {
      {"PATH", "/usr/local/bin:/usr/bin:/bin"},
      {"HOME", home},
      {"XDG_STATE_HOME", home + "/state"},
      {"LANG", "C.UTF-8"},
      {"LC_ALL", "C.UTF-8"},
      {"TERM", "xterm-256color"},
  };
  if (const char* state = std::getenv("TMPDIR")) env["TMPDIR"] = state;
  // Applied last, so a run's own value replaces a default of the same name; the map keeps one
  // entry for each name.
  for (const auto& [name, value] : launch.env) env[name] = value;
  std::vector<std::string> out;
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

// Runs `binary` in the child, with `envText` made before the fork (the home is made and
// counted in the test's own process).
[[noreturn]] void execChild(const std::string& binary, const Launch& launch, std::vector<std::string> envText) {
  // A failed preparation ends with 126 and a failed exec with 127, as shells do. _exit is needed
  // because a normal exit would run the static destructors in the child and remove the home
  // directories the test process still uses.
  if (!launch.cwd.empty() && ::chdir(launch.cwd.c_str()) != 0) ::_exit(126);
  // The groups must go before the user: once setuid has given up root, the process may no longer
  // change them. A negative id leaves the one in force.
  if (launch.gid >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(launch.gid)) != 0)) ::_exit(126);
  if (launch.uid >= 0 && ::setuid(static_cast<uid_t>(launch.uid)) != 0) ::_exit(126);
  std::vector<char*> argv;
  std::string program = binary;
  argv.push_back(program.data());
  // execve wants pointers to writable text, hence the copies. The pointers are taken when the
  // vector is complete, as growing it could move the strings, and they stay good until the exec.
  std::vector<std::string> args = launch.args;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : envText) envp.push_back(entry.data());
  envp.push_back(nullptr);
  ::execve(binary.c_str(), argv.data(), envp.data());
  ::_exit(127);
}

// A program ended by a signal gives 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
// That is also what a run stopped at its deadline reports.
int decodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Never negative, because poll takes a negative time as "wait for ever".
int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

// FIONREAD on the pipe tells how many bytes the program has not read yet. None left is not enough,
// as it may still be working on the last ones; it must also be waiting without a time limit.
bool waitsForInput(int pid, int writeEnd) {
  int pending = 0;
  if (::ioctl(writeEnd, FIONREAD, &pending) != 0 || pending != 0) return false;
  return fixture::waitsWithoutTimeLimit(pid);
}

namespace {

// The end of `text`, at most `most` bytes of it, for a failure message.
std::string tail(const std::string& text, std::size_t most = 4000) {
  if (text.size() <= most) return text;
  // For 4100 bytes and the default limit this gives "[100 bytes before]..." and the last 4000.
  return "[" + std::to_string(text.size() - most) + " bytes before]..." + text.substr(text.size() - most);
}

// The read calls process `pid` has made so far; -1 when the system does not tell.
long readCalls(int pid) {
  const std::string io = fixture::readHostFile("/proc/" + std::to_string(pid) + "/io");
  const std::size_t at = io.find("syscr: ");
  // The 7 steps over "syscr: " itself to the number behind it.
  return at == std::string::npos ? -1 : std::atol(io.c_str() + at + 7);
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Outcome& outcome) {
  return os << "\nexit status " << outcome.status << "\n--- standard output:\n"
            << tail(outcome.out) << "\n--- standard error:\n"
            << tail(outcome.err) << "\n---";
}

// Input and both outputs are served in one loop, because writing all the input first could leave
// both sides blocked once an output pipe is full. The loop ends when the program has closed both
// outputs, or at the deadline with SIGKILL; what came until then is still returned.
Outcome runPiped(const std::string& binary, const Launch& launch, int timeoutMs, const Streams& streams) {
  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
  int keyboard = -1, keyboardSide = -1;
  if (streams.keyboardTerminal && ::openpty(&keyboard, &keyboardSide, nullptr, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty");
  }
  std::vector<std::string> envText = environmentFor(launch);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(streams.keyboardTerminal ? keyboardSide : in[0], 0);
    int output = out[1];
    if (!streams.outputFile.empty()) {
      output = ::open(streams.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    ::dup2(output, 1);
    if (output != out[1]) ::close(output);
    ::dup2(err[1], 2);
    // The child's own copy of in[1] has to go, or it would hold its standard input open and never
    // see the end of it. Descriptors 0 to 2 are the ones just put in place and must stay.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], keyboard, keyboardSide}) {
      if (fd > 2) ::close(fd);
    }
    execChild(binary, launch, envText);
  }
  // The parent gives up the child's ends here and below. While it held a writing end of an output
  // pipe, reading would never reach the end and each run would last until its deadline.
  if (keyboardSide >= 0) ::close(keyboardSide);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ::signal(SIGPIPE, SIG_IGN);

  Outcome outcome;
  std::size_t written = 0;
  // With no input the program sees the end of its standard input at once. From here on -1 in in[1]
  // means that the end is closed.
  if (launch.input.empty()) {
    ::close(in[1]);
    in[1] = -1;
  }
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  bool outOpen = true, errOpen = true;
  bool watching = static_cast<bool>(streams.signalWhen);
  std::size_t pause = 0;  // the next of streams.pauses still ahead
  while (outOpen || errOpen) {
    // a piece is written in full; the next waits until the program has taken it all in
    while (pause < streams.pauses.size() && written >= streams.pauses[pause] && in[1] >= 0 &&
           waitsForInput(pid, in[1])) {
      ++pause;
    }
    // True while the bytes before the next pause are written but not yet all taken in. With a
    // pause at 3 and the input "abcdef", "abc" goes out, the loop holds, and "def" follows once
    // the program waits for more.
    const bool held = pause < streams.pauses.size() && written >= streams.pauses[pause];
    if (watching && streams.signalWhen()) {
      ::kill(pid, streams.signal);
      // The signal is sent once, at the first time the condition holds.
      watching = false;
    }
    std::vector<pollfd> fds;
    if (outOpen) fds.push_back({out[0], POLLIN, 0});
    if (errOpen) fds.push_back({err[0], POLLIN, 0});
    // A held pipe must be left out: it would nearly always be ready for writing, with no bytes
    // allowed to go.
    if (in[1] >= 0 && !held) fds.push_back({in[1], POLLOUT, 0});
    const int left = remainingMs(deadline);
    const bool checking = watching || held;
    // Neither the signal's condition nor a program's waiting wakes poll, so while one of them is
    // open it returns after 1 ms to look again. Otherwise it may sleep until the deadline.
    int ready = ::poll(fds.data(), fds.size(), checking ? std::min(left, 1) : left);
    if (ready == 0 && checking && left > 0) continue;
    if (ready <= 0) {
      if (ready < 0 && errno == EINTR) continue;
      ::kill(pid, SIGKILL);
      break;
    }
    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == in[1]) {
        // One write stops at the next pause, or at the end of the input if that comes first.
        const std::size_t end = pause < streams.pauses.size() ? std::min(streams.pauses[pause], launch.input.size())
                                                              : launch.input.size();
        ssize_t n = ::write(in[1], launch.input.data() + written, end - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        // SIGPIPE is ignored, so a program that no longer reads shows up as a failed write. The
        // rest of the input is then dropped, and that is no error of the run. Closing after the
        // last byte gives the program its end of input.
        if (n < 0 || written == launch.input.size()) {
          ::close(in[1]);
          in[1] = -1;
        }
        continue;
      }
      char buffer[65536];
      ssize_t n = ::read(p.fd, buffer, sizeof buffer);
      // End of file and a read error both close that output's part of the loop; the other one is
      // read on.
      if (n <= 0) {
        (p.fd == out[0] ? outOpen : errOpen) = false;
      } else {
        (p.fd == out[0] ? outcome.out : outcome.err).append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  if (in[1] >= 0) ::close(in[1]);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The test's side of the keyboard terminal stays open until the program has ended, since closing
  // it earlier would hang up the terminal under it.
  if (keyboard >= 0) ::close(keyboard);
  outcome.status = decodeStatus(status);
  return outcome;
}

Outcome bramble(const Launch& launch) { return runPiped(BRAMBLE_BINARY, launch); }

PausePoint::PausePoint(const std::string& dir, const std::string& name) : path_(dir + "/" + name) {
  if (::mkfifo(path_.c_str(), 0600) != 0 || ::mkfifo((path_ + ".at").c_str(), 0600) != 0) {
    throw std::runtime_error("mkfifo " + path_);
  }
  // Open for reading and writing, each FIFO always has both ends here.
  reports_ = ::open((path_ + ".at").c_str(), O_RDWR | O_CLOEXEC);
  // Opening for both directions also returns at once on Linux, where opening a FIFO one way waits
  // for the other side to come.
  answers_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
  if (reports_ < 0 || answers_ < 0) throw std::runtime_error("open " + path_);
}

PausePoint::~PausePoint() {
  ::close(reports_);
  ::close(answers_);
  ::unlink(path_.c_str());
  ::unlink((path_ + ".at").c_str());
}

// Read byte by byte, so that a second line already waiting stays in the FIFO for the next call. An
// empty result means a timeout or a failed read, and looks the same as an empty line.
std::string PausePoint::reached(int timeoutMs) {
  std::string line;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    pollfd p{reports_, POLLIN, 0};
    int ready = ::poll(&p, 1, remainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return "";
    char c = 0;
    if (::read(reports_, &c, 1) != 1) return "";
    if (c == '\n') return line;
    line += c;
  }
}

void PausePoint::answer(const std::string& line) {
  std::string text = line + "\n";
  if (::write(answers_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    throw std::runtime_error("answer " + path_);
  }
}

PtySession::PtySession(const std::string& binary, const Launch& launch, int rows, int columns)
    : rows_(rows), columns_(columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  std::vector<std::string> envText = environmentFor(launch);
  pid_t pid = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid < 0) throw std::runtime_error("forkpty");
  // The child never returns from here, so the screen below is made in the parent alone. forkpty
  // has already made the new terminal its standard input, output and error.
  if (pid == 0) execChild(binary, launch, envText);
  pid_ = pid;
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // Without this libvterm ignores a switch to the alternate screen, and a full-screen program
  // would draw over the normal one.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

PtySession::~PtySession() {
  // A status already known means that the child has been reaped; its number may then belong to
  // another process and must not be killed.
  if (pid_ > 0 && status_ < 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
  if (vt_ != nullptr) vterm_free(vt_);
}

void PtySession::send(const std::string& bytes) {
  // Counted before the write, so that the read that takes these bytes is sure to count as a later
  // one in waitUntilIdle.
  readCallsAtSend_ = readCalls(pid_);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

bool PtySession::readOnce(int timeoutMs) {
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  char buffer[65536];
  ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  take(buffer, static_cast<std::size_t>(n));
  return true;
}

void PtySession::take(const char* bytes, std::size_t count) {
  written_.append(bytes, count);
  vterm_input_write(vt_, bytes, count);
  char reply[256];
  // The emulator's answers to a program's queries are taken out and thrown away, so the program
  // never gets them as keys.
  while (vterm_output_read(vt_, reply, sizeof reply) > 0) {
  }
}

// The master is non-blocking only during the loop and gets its old flags back, because send gives
// up at the first failed write and would lose keys on a terminal that is merely full.
void PtySession::drain() {
  // A read that finds nothing first waits for what the program wrote to be passed on to this
  // side, so reading without waiting until nothing comes takes all of it.
  const int flags = ::fcntl(master_, F_GETFL);
  ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    take(buffer, static_cast<std::size_t>(n));
  }
  ::fcntl(master_, F_SETFL, flags);
}

void PtySession::signal(int sig) { ::kill(pid_, sig); }

void PtySession::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  // The screen takes the new size before the program hears of it, so the redraw that follows meets
  // a screen that fits.
  vterm_set_size(vt_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);  // the terminal tells the program by SIGWINCH
}

bool PtySession::inLineMode() const {
  termios modes{};
  if (::tcgetattr(master_, &modes) != 0) return false;
  // Both flags are asked for, as a program that reads single keys turns them off; finding them set
  // again shows that the terminal was handed back.
  return (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0;
}

testing::AssertionResult PtySession::waitFor(const std::function<bool()>& condition, const std::string& what,
                                             int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Looked at before the deadline, so even a timeout of 0 checks once. The short reads below
    // keep the screen moving and also have conditions that depend on no output looked at again
    // within about 20 ms.
    if (condition()) return testing::AssertionSuccess();
    if (remainingMs(deadline) == 0) {
      return testing::AssertionFailure() << what << " did not come within " << timeoutMs << " ms; the screen:\n"
                                         << screenText();
    }
    readOnce(std::min(remainingMs(deadline), 20));
  }
}

testing::AssertionResult PtySession::waitForText(const std::string& text, int timeoutMs) {
  return waitFor([&] { return findRow(text) != 0; }, "\"" + text + "\"", timeoutMs);
}

testing::AssertionResult PtySession::waitForRow(const std::string& text, int row, int timeoutMs) {
  // Row 0 turns the question round and waits until no row holds the text.
  if (row == 0) return waitFor([&] { return findRow(text) == 0; }, "no row with \"" + text + "\"", timeoutMs);
  return waitFor([&] { return this->row(row).find(text) != std::string::npos; },
                 "\"" + text + "\" on row " + std::to_string(row), timeoutMs);
}

testing::AssertionResult PtySession::waitUntilIdle(int timeoutMs) {
  // The program's side of the terminal is opened once and kept, since unread input is counted
  // there. O_NOCTTY keeps it from becoming the test's own controlling terminal.
  if (slave_ < 0) slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0 || readCalls(pid_) < 0) return testing::AssertionFailure() << "the terminal's input cannot be watched";
  // Keys typed reach the program's side a moment after they are written: a read call made
  // since then has taken them once nothing is left unread.
  testing::AssertionResult idle = waitFor(
      [&] {
        int unread = 0;
        // If 41 read calls were counted at the last send, at least 42 are needed. Without that,
        // the moment before the keys arrive would look idle too: nothing unread and the program
        // waiting.
        return readCalls(pid_) > readCallsAtSend_ && ::ioctl(slave_, FIONREAD, &unread) == 0 && unread == 0 &&
               fixture::waitsWithoutTimeLimit(pid_);
      },
      "the program waiting for the next key", timeoutMs);
  // It drew what the keys did before it began to wait.
  if (idle) drain();
  return idle;
}

int PtySession::waitForExit(int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (status_ < 0) {
    // Reading goes on while waiting, or a program with much to write could block on a full
    // terminal and never end.
    readOnce(std::min(remainingMs(deadline), 20));
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = decodeStatus(status);
      // Output written just before the end may still be on its way, so it is read until 50 ms
      // bring nothing more. The status is kept, and a later call returns it at once.
      while (readOnce(50)) {
      }
      break;
    }
    if (remainingMs(deadline) == 0) return -1;
  }
  return status_;
}

std::string PtySession::row(int r) const {
  std::string text;
  for (int c = 0; c < columns_; ++c) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{r - 1, c}, &cell);
    // A cell never written to counts as a blank. Blanks at the end are cut below, so a blank row
    // gives an empty string, which the screen comparison relies on.
    char32_t ch = cell.chars[0] == 0 ? U' ' : cell.chars[0];
    appendUtf8(text, ch);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string PtySession::screenText() const {
  std::string text;
  for (int r = 1; r <= rows_; ++r) text += (r < 10 ? " " : "") + std::to_string(r) + "|" + row(r) + "\n";
  return text;
}

int PtySession::rowsContaining(const std::string& text) const {
  int count = 0;
  for (int r = 1; r <= rows_; ++r) {
    if (row(r).find(text) != std::string::npos) ++count;
  }
  return count;
}

int PtySession::findRow(const std::string& text) const {
  for (int r = 1; r <= rows_; ++r) {
    if (row(r).find(text) != std::string::npos) return r;
  }
  // Rows are numbered from 1, which leaves 0 free for "not found".
  return 0;
}

int PtySession::foreground(int r, int c) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{r - 1, c - 1}, &cell);
  // The default colour and direct RGB colours have no palette index and give -1.
  if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) || !VTERM_COLOR_IS_INDEXED(&cell.fg)) return -1;
  return cell.fg.indexed.idx;
}

int PtySession::background(int r, int c) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{r - 1, c - 1}, &cell);
  if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) || !VTERM_COLOR_IS_INDEXED(&cell.bg)) return -1;
  return cell.bg.indexed.idx;
}

bool PtySession::blinking(int r, int c) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{r - 1, c - 1}, &cell);
  return cell.attrs.blink != 0;
}

namespace {

// `same` may even out text that rightly differs between the two screens; an empty function leaves
// the rows as they are.
std::vector<std::string> rowsOf(const PtySession& term, const std::function<std::string(const std::string&)>& same) {
  std::vector<std::string> rows;
  for (int r = 1; r <= term.height(); ++r) rows.push_back(same ? same(term.row(r)) : term.row(r));
  return rows;
}

// Takes out each blank row of the longer screen in turn and compares the rest: {"A", "", "B"}
// matches {"A", "B"} at gap 1. Equal vectors have equal lengths, so the difference must be exactly
// one row.
bool equalButOneBlankRow(const std::vector<std::string>& shorter, const std::vector<std::string>& longer) {
  for (std::size_t gap = 0; gap < longer.size(); ++gap) {
    if (!longer[gap].empty()) continue;
    std::vector<std::string> less = longer;
    less.erase(less.begin() + static_cast<std::ptrdiff_t>(gap));
    if (less == shorter) return true;
  }
  return false;
}

}  // namespace

testing::AssertionResult showsAllButOneBlankRow(PtySession& small, PtySession& full,
                                                const std::function<std::string(const std::string&)>& same,
                                                int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!equalButOneBlankRow(rowsOf(small, same), rowsOf(full, same))) {
    if (remainingMs(deadline) == 0) {
      return testing::AssertionFailure() << "the " << small.height() << "-row screen:\n"
                                         << small.screenText() << "is not the " << full.height()
                                         << "-row screen but for a blank row:\n"
                                         << full.screenText();
    }
    // Both terminals are read in turn, as either program may still be drawing and neither screen
    // changes unless it is read.
    small.readOnce(10);
    full.readOnce(10);
  }
  return testing::AssertionSuccess();
}

}  // namespace bramble::e2e
