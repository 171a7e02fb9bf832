// The real platform of one run: terminal or transcript, keyboard, files, printer, signals.
#pragma once

#include <memory>
#include <string>

#include "platform/services.h"

namespace bramble {

class CursesRenderer;
class TranscriptRenderer;

/// Where the screen of a run goes.
enum class ScreenOutput {
  kStandardOutput,  ///< the terminal, or a transcript on standard output
  /// A transcript on standard error, no key read: standard output carries the task's own data.
  kStandardError,
};

/// Sets up the platform for a run of the program and gives the terminal back at the end.
/// With standard input and output on a terminal the screen is drawn by ncursesw; otherwise it
/// becomes a plain transcript on standard output.
class HostSession {
 public:
  explicit HostSession(ScreenOutput screenOutput = ScreenOutput::kStandardOutput);
  ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  Services& services() { return *services_; }
  /// True when the screen is drawn on a terminal.
  bool onTerminal() const { return curses_ != nullptr; }
  /// Shows the last screen, restores the terminal and the start directory.
  void finish();
  /// What standard error should say after `finish` about failures the screen could not show:
  /// a transcript that could not be written, the spooler's reason for a failed print job.
  std::string problems() const;
  /// True when the transcript could not be written: the run failed, whatever the task did.
  bool outputFailed() const;

 private:
  ProcessEnvironment env_;
  SystemClock clock_;
  std::unique_ptr<StateStore> state_;
  std::unique_ptr<FileSystem> files_;
  std::unique_ptr<Printer> printer_;
  Screen screen_;
  std::unique_ptr<CursesRenderer> curses_;
  std::unique_ptr<TranscriptRenderer> transcript_;
  std::unique_ptr<Keyboard> keyboard_;
  std::unique_ptr<DescriptorStream> standardOutput_;
  std::unique_ptr<Services> services_;
  std::string startDirectory_;
  bool finished_ = false;
};

/// Opens /dev/null on each of descriptors 0-2 that is closed, so that no file the program opens
/// later takes the place of standard input, output or error; called before anything is opened.
void claimStandardDescriptors();
/// Why the program cannot work in its working directory (removed, unreadable), as a line for
/// standard error; empty when it can.
std::string workingDirectoryProblem();
/// Tells on standard error that an internal error (`what`) stopped the program.
void reportInternalError(const char* what);
/// Tells on standard error that the memory ran out and the task was stopped.
void reportOutOfMemory();

/// Removes `hostPath` if a signal ends the program before `forgetTemporaryFile`.
void registerTemporaryFile(const std::string& hostPath);
void forgetTemporaryFile(const std::string& hostPath);

}  // namespace bramble
