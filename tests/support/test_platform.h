// An in-process platform for tests: a screen model without a terminal, keys from a script,
// a recording printer, a fixed clock, and files in a fresh temporary directory.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>

#include "platform/services.h"

namespace bramble::fixture {

/// A temporary directory, removed with everything in it at the end of its scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  /// The host path of `name` inside the directory.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

/// The files of host directory `dir` by name, with their bytes (the names of directories and
/// other kinds of file with no bytes).
std::map<std::string, std::string> filesIn(const std::string& dir);
inline std::map<std::string, std::string> filesIn(const TempDir& dir) { return filesIn(dir.path()); }

/// True while thread `tid` of process `pid` (its main thread when 0) is blocked in poll without
/// a time limit: it has nothing to do but wait for what it polls.
bool waitsWithoutTimeLimit(int pid, int tid = 0);

/// Keys given in advance; once they are used up the input has ended.
class ScriptedKeyboard : public Keyboard {
 public:
  void push(Key key) { keys_.push_back(key); }
  /// Queues one key per character.
  void type(const std::string& text);
  std::optional<Key> poll() override;
  Key wait() override;
  bool ended() const override { return endGiven_; }
  bool typedByPerson() const override { return person; }
  void discardTypedAhead() override {
    if (person) keys_.clear();
  }
  int waits() const { return waits_; }

  /// The keys stand for a person at a terminal, who is asked before what is hard to undo.
  bool person = false;

 private:
  std::deque<Key> keys_;
  int waits_ = 0;
  bool endGiven_ = false;
};

/// Keeps what was printed; can be told to fail.
class RecordingPrinter : public Printer {
 public:
  ErrorCode write(std::string_view bytes) override;
  ErrorCode finish() override;
  const std::string& printed() const { return printed_; }
  int jobs() const { return jobs_; }
  /// Every later write fails with `code`.
  void failWith(ErrorCode code) { failure_ = code; }

 private:
  std::string printed_;
  ErrorCode failure_ = kOk;
  bool open_ = false;
  int jobs_ = 0;
};

/// Keeps what a task wrote to standard output; can be told to fail.
class RecordingOutput : public OutputStream {
 public:
  ErrorCode write(std::string_view bytes) override;
  std::string failureReason() const override { return failure_ == kOk ? "" : reason_; }
  bool readerGone() const override { return gone_ && failure_ != kOk; }
  const std::string& written() const { return written_; }
  /// Writes fail with `code` once `bytes` more are written (the write that passes them writes
  /// up to there); `readerGone` makes the failure a closed pipe.
  void failAfter(std::size_t bytes, ErrorCode code, std::string reason, bool readerGone = false);

 private:
  std::string written_;
  std::size_t budget_ = static_cast<std::size_t>(-1);
  ErrorCode failWith_ = kOk;
  ErrorCode failure_ = kOk;
  std::string reason_;
  bool gone_ = false;
};

/// The whole platform of one in-process run. Drive C: is the temporary directory, which is
/// also the working directory while the platform lives.
class TestPlatform {
 public:
  explicit TestPlatform(DisplayType display = DisplayType::kColour);
  ~TestPlatform();

  TempDir dir;
  MapEnvironment env;
  FixedClock clock{DateTime{2026, 12, 23, 10, 30, 0}};
  MemoryStateStore state;
  Screen screen;
  ScriptedKeyboard keyboard;
  RecordingPrinter printer;
  RecordingOutput output;
  std::unique_ptr<FileSystem> files;

  /// The services over these parts; rebuilt after `env` changes drives with `remapDrives`.
  Services& services() { return *services_; }
  /// Rebuilds the file system from `env` (C: stays the temporary directory unless set).
  void remapDrives();
  /// Runs the program on command tail `tail`; returns its exit status.
  int run(const std::string& tail);
  /// The screen rows as text, trailing blanks removed, one per line, empty rows kept.
  std::string screenText() const;
  /// Row `row` without trailing blanks.
  std::string row(int row) const;
  /// Writes `bytes` to `name` in the temporary directory.
  void writeFile(const std::string& name, const std::string& bytes) const;
  std::string readFile(const std::string& name) const;
  bool fileExists(const std::string& name) const;

 private:
  std::string previousDirectory_;
  DisplayType display_;
  std::unique_ptr<Services> services_;
};

}  // namespace bramble::fixture
