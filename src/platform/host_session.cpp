#include "platform/host_session.h"

#include <fcntl.h>
#include <limits.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>

#include "platform/curses_renderer.h"
#include "platform/printer.h"
#include "platform/stream_keyboard.h"
#include "platform/test_hook.h"
#include "platform/transcript.h"

namespace bramble {
namespace {

// Plain storage for the signal handler: the directory to return to and the files to remove.
constexpr int kMaxTemporaryFiles = 8;
char g_startDirectory[PATH_MAX];
char g_temporaryFiles[kMaxTemporaryFiles][PATH_MAX];
volatile std::sig_atomic_t g_temporaryUsed[kMaxTemporaryFiles];
// The keyboard modes of a terminal read without curses (output piped), to put back.
termios g_cookedModes;
volatile std::sig_atomic_t g_keyboardRaw = 0;

void restoreKeyboard() {
  if (g_keyboardRaw != 0) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_cookedModes);
  g_keyboardRaw = 0;
}

// Keys from a terminal whose output goes elsewhere: one at a time, without echo.
void makeKeyboardRaw() {
  if (::tcgetattr(STDIN_FILENO, &g_cookedModes) != 0) return;
  termios modes = g_cookedModes;
  modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  modes.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0) g_keyboardRaw = 1;
}

// What every abnormal end must put right, with only what a signal handler may use: the
// terminal, the spooler, the transcript, an output being written, work files, the directory.
void giveBackInEmergency() {
  restoreTerminalInSignal();
  restoreKeyboard();
  endSpoolerInSignal();
  flushTranscriptInSignal();
  applySignalGuardInSignal();  // after the terminal, so that its report can be read
  for (int i = 0; i < kMaxTemporaryFiles; ++i) {
    if (g_temporaryUsed[i] != 0) ::unlink(g_temporaryFiles[i]);
  }
  if (g_startDirectory[0] != '\0' && ::chdir(g_startDirectory) != 0) {
    // nothing more can be done on the way out
  }
}

void onEndingSignal(int signal) {
  giveBackInEmergency();
  std::signal(signal, SIG_DFL);
  std::raise(signal);  // held until the handler returns, then ends the program as it would have
}

// An exception that escaped where it cannot be caught (a destructor, a noexcept function).
[[noreturn]] void onTerminate() {
  giveBackInEmergency();
  const char* what = "unknown exception";
  if (std::exception_ptr escaped = std::current_exception()) {
    try {
      std::rethrow_exception(escaped);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
  }
  reportInternalError(what);
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

// The signals that end the program: those a user sends, and the program's own crashes. Under
// the sanitizers the crashes are theirs to report, with their own handlers.
void installSignalHandlers() {
  std::signal(SIGPIPE, SIG_IGN);
  std::set_terminate(onTerminate);
  // A crash on an exhausted stack still needs a stack for its handler.
  static char alternateStack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  ::sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_handler = onEndingSignal;
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  const int ending[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
#ifdef BRAMBLE_SANITIZERS
  const int crashes[] = {0};
#else
  const int crashes[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
#endif
  for (int signal : ending) sigaddset(&action.sa_mask, signal);
  for (int signal : ending) sigaction(signal, &action, nullptr);
  for (int signal : crashes) {
    if (signal != 0) sigaction(signal, &action, nullptr);
  }
}

}  // namespace

void claimStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // the lowest free descriptor is this one, as those below it are open
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened != fd) std::_Exit(127);  // no /dev/null: nothing can be run safely
  }
}

std::string workingDirectoryProblem() {
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) != nullptr) return "";
  if (errno == ENOENT) {
    return "bramble: the working directory no longer exists; change to one that does and run again\n";
  }
  return std::string("bramble: the working directory cannot be used: ") + std::strerror(errno) + "\n";
}

void reportInternalError(const char* what) {
  char line[512];
  const int n = std::snprintf(line, sizeof line, "bramble: the program stopped on an internal error: %s\n", what);
  if (n > 0 && ::write(STDERR_FILENO, line, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 1)) < 0) {
    // standard error is gone: the exit status still tells
  }
}

void reportOutOfMemory() {
  constexpr char kLine[] = "bramble: out of memory; the task was stopped\n";
  if (::write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0) {
    // standard error is gone: the exit status still tells
  }
}

void registerTemporaryFile(const std::string& hostPath) {
  if (hostPath.size() >= PATH_MAX) return;
  for (int i = 0; i < kMaxTemporaryFiles; ++i) {
    if (g_temporaryUsed[i] == 0) {
      std::memcpy(g_temporaryFiles[i], hostPath.c_str(), hostPath.size() + 1);
      g_temporaryUsed[i] = 1;
      return;
    }
  }
}

void forgetTemporaryFile(const std::string& hostPath) {
  for (int i = 0; i < kMaxTemporaryFiles; ++i) {
    if (g_temporaryUsed[i] != 0 && hostPath == g_temporaryFiles[i]) g_temporaryUsed[i] = 0;
  }
}

HostSession::HostSession(ScreenOutput screenOutput) {
  if (::getcwd(g_startDirectory, sizeof g_startDirectory) == nullptr) g_startDirectory[0] = '\0';
  startDirectory_ = g_startDirectory;
  installSignalHandlers();

  files_ = std::make_unique<FileSystem>(DriveMap::fromEnvironment(env_));
  if (std::optional<std::string> rules = env_.get(kTestHookVariable)) {
    // A test that asked for hooks must not go on without them.
    std::string problem;
    if (!armTestHooks(*files_, *rules, problem)) {
      std::fprintf(stderr, "bramble: %s: %s\n", kTestHookVariable, problem.c_str());
      std::exit(2);
    }
  }
  printer_ = makePrinter(env_, [this] { screen_.present(); });

  // The colour convention: NO_COLOR set to anything but the empty text.
  const std::optional<std::string> noColour = env_.get("NO_COLOR");
  const bool blackAndWhite = noColour.has_value() && !noColour->empty();
  DisplayType display = blackAndWhite ? DisplayType::kBlackAndWhite : DisplayType::kColour;
  if (screenOutput == ScreenOutput::kStandardError) {
    transcript_ = std::make_unique<TranscriptRenderer>(STDERR_FILENO, ::isatty(STDERR_FILENO) != 0);
    screen_.attach(transcript_.get());
    keyboard_ = std::make_unique<StreamKeyboard>(-1, false, screen_);
    state_ = std::make_unique<MemoryStateStore>();
    standardOutput_ = std::make_unique<DescriptorStream>(STDOUT_FILENO);
    services_ = std::make_unique<Services>(Services{screen_, *keyboard_, *files_, *printer_, env_, clock_, *state_,
                                                    display, standardOutput_.get()});
    return;
  }
  const bool keysTyped = ::isatty(STDIN_FILENO) != 0;
  const bool screenShown = ::isatty(STDOUT_FILENO) != 0;
  if (keysTyped && screenShown) {
    curses_ = CursesRenderer::open(blackAndWhite);
    if (curses_ != nullptr) {
      display = curses_->displayType();
      screen_.attach(curses_.get());
    }
  }
  if (curses_ == nullptr) {
    transcript_ = std::make_unique<TranscriptRenderer>(STDOUT_FILENO, screenShown);
    screen_.attach(transcript_.get());
    if (keysTyped && screenShown) makeKeyboardRaw();
  }
  // Keys typed at a screen that goes to a pipe or a file would answer prompts nobody can see
  // (and take them from a pager reading the same terminal): such a run reads none.
  const int keysFrom = keysTyped && !screenShown ? -1 : STDIN_FILENO;
  keyboard_ = std::make_unique<StreamKeyboard>(keysFrom, keysTyped, screen_, escapeDelayMs(env_));
  // The keypad layout is an operator's keyboard: scripted keys are text, typed as they stand
  // whatever an operator chose, and a script's Alt+K holds for its own run only.
  if (keyboard_->typedByPerson()) {
    state_ = std::make_unique<FileStateStore>(env_);
  } else {
    state_ = std::make_unique<MemoryStateStore>();
  }
  services_ = std::make_unique<Services>(
      Services{screen_, *keyboard_, *files_, *printer_, env_, clock_, *state_, display});
}

HostSession::~HostSession() {
  if (std::uncaught_exceptions() > 0) {
    // An exception on its way out of the program: what the handlers of a crash would do,
    // without the memory and the drawing that a normal end takes.
    finished_ = true;
    screen_.attach(nullptr);
    giveBackInEmergency();
    return;
  }
  finish();
}

void HostSession::finish() {
  if (finished_) return;
  finished_ = true;
  // Each task finishes its own print job and reports it; a job still open is ended here, and
  // what went wrong with it is told by problems().
  static_cast<void>(printer_->finish());
  if (curses_ != nullptr) curses_->finish(screen_);
  if (transcript_ != nullptr) transcript_->finish(screen_);
  restoreKeyboard();
  screen_.attach(nullptr);
  if (!startDirectory_.empty() && ::chdir(startDirectory_.c_str()) != 0) {
    // the directory went away while the task ran; there is nowhere else to return to
  }
}

std::string HostSession::problems() const {
  std::string text = printer_->failureReason();
  if (outputFailed()) {
    text += "bramble: write error on standard output: ";
    text += std::strerror(transcript_->writeError());
    text += '\n';
  }
  return text;
}

bool HostSession::outputFailed() const { return transcript_ != nullptr && transcript_->writeError() != 0; }

}  // namespace bramble
