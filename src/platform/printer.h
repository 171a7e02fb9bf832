// The printer: the print spooler, or a file or device named by DEPRINTER.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error_code.h"

namespace bramble {

class Environment;

/// Where printed bytes go. A print job starts with the first write and ends with `finish`.
class Printer {
 public:
  virtual ~Printer() = default;
  /// Sends printer bytes (CP437 text, CR LF line ends, form feeds); 24, 25 or 27 on failure.
  virtual ErrorCode write(std::string_view bytes) = 0;
  /// Ends the print job, if one was started.
  virtual ErrorCode finish() = 0;
  /// Lines for standard error on why the last job failed and what to do; empty when none did.
  virtual std::string failureReason() const { return ""; }
};

/// Appends the bytes unchanged to a file or device.
class FilePrinter : public Printer {
 public:
  /// `path` is a host path; a relative one counts from the working directory at this call.
  FilePrinter(std::string path, int timeoutMs);
  ~FilePrinter() override;
  ErrorCode write(std::string_view bytes) override;
  ErrorCode finish() override;

 private:
  std::string path_;
  int timeoutMs_;
  int fd_ = -1;
};

/// Runs the spooler (`lp`, found on PATH, never through a shell) once per job and feeds it the
/// text as UTF-8 with LF line ends. When a job fails, what the spooler said about it is kept.
/// A spooler that takes no more text, or does not finish the job, within `timeoutMs` is ended
/// (error 24); so is one still running when a signal ends the program.
class SpoolerPrinter : public Printer {
 public:
  /// `beforeWait` is called before the program waits for the spooler (to show the screen).
  explicit SpoolerPrinter(int timeoutMs, std::function<void()> beforeWait = nullptr);
  ~SpoolerPrinter() override;
  ErrorCode write(std::string_view bytes) override;
  ErrorCode finish() override;
  std::string failureReason() const override { return reason_; }

 private:
  ErrorCode start();
  /// Notes why the job failed: `own` when the spooler could not be asked, else its own words.
  void keepReason(const std::string& own);

  /// Waits, within the time limit, for the spooler to end; 24 when it did not (it is then ended).
  ErrorCode waitForSpooler(int& status);

  int timeoutMs_;
  std::function<void()> beforeWait_;
  int fd_ = -1;
  int pid_ = -1;
  int errors_ = -1;  // what the spooler writes to its standard error
  bool failed_ = false;
  bool timedOut_ = false;
  bool pendingCr_ = false;
  std::string reason_;
};

/// The printer named by DEPRINTER: unset or empty, the spooler; else that file or device. The
/// time limit is DEPRINTER_TIMEOUT seconds, 30 when it is unset or no positive number.
std::unique_ptr<Printer> makePrinter(const Environment& env, std::function<void()> beforeWait = nullptr);

/// The printer's time limit in milliseconds from the text of DEPRINTER_TIMEOUT (seconds).
int printerTimeoutMs(const std::optional<std::string>& seconds);

/// Writes all of `bytes` to `fd`, waiting at most `timeoutMs` for each bit of progress (after
/// calling `beforeWait`, if any); 24 on a time-out, 27 when the space runs out, 25 otherwise.
ErrorCode writeToPrinter(int fd, std::string_view bytes, int timeoutMs,
                         const std::function<void()>& beforeWait = nullptr);

/// Ends the spooler of a print job still running; safe in a signal handler.
void endSpoolerInSignal();

}  // namespace bramble
