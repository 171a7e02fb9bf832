// An in-process platform for tests: a screen model without a terminal, keys from a script,
// a recording printer, a fixed clock, and files in a fresh temporary directory.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>

#include "memory_disk.h"
#include "platform/services.h"

namespace bramble::fixture {

/// A temporary directory, removed with everything in it at the end of its scope.
class TempDir {
 public:
  TempDir();
  /// No directory: asked for its path, it throws std::logic_error with `refusal`.
  explicit TempDir(const char* refusal) : refusal_(refusal) {}
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const;
  /// The host path of `name` inside the directory.
  std::string file(const std::string& name) const { return path() + "/" + name; }

 private:
  std::string path_;
  const char* refusal_ = nullptr;
};

/// The files of host directory `dir` by name, with their bytes (the names of directories and
/// other kinds of file with no bytes).
std::map<std::string, std::string> filesIn(const std::string& dir);
inline std::map<std::string, std::string> filesIn(const TempDir& dir) { return filesIn(dir.path()); }
class TestPlatform;
/// The files of the root of drive C: of `platform`, or of its directory `under`, wherever they are.
std::map<std::string, std::string> filesIn(const TestPlatform& platform, const std::string& under = "");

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

/// Where the files of a test platform are: on a disk in memory, or in a temporary directory of
/// the host for what only the host has (symlinks, FIFOs, permissions, other processes).
enum class FilesOn { kMemory, kHost };

/// The whole platform of one in-process run. Drive C: is the root of the disk in memory, or on
/// the host the temporary directory, which is then the working directory while the platform
/// lives.
class TestPlatform {
 public:
  explicit TestPlatform(DisplayType display = DisplayType::kColour, FilesOn where = FilesOn::kMemory);
  explicit TestPlatform(FilesOn where) : TestPlatform(DisplayType::kColour, where) {}
  ~TestPlatform();

  /// The host directory of a platform on the host.
  TempDir dir;
  /// The disk of a platform in memory; null on the host.
  std::unique_ptr<MemoryDisk> memory;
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
  /// Writes `bytes` to `name` under the root of drive C: (directories on the way are made).
  void writeFile(const std::string& name, const std::string& bytes) const;
  std::string readFile(const std::string& name) const;
  bool fileExists(const std::string& name) const;
  void removeFile(const std::string& name) const;
  /// The path on the platform's disk of `name` under the root of drive C:.
  std::string diskPath(const std::string& name) const { return memory ? "/" + name : dir.file(name); }
  /// Makes directory `name` under the root of drive C:, and those on the way.
  void makeDirectory(const std::string& name) const;
  /// The files of directory `under` of the root of drive C: (the root itself when empty) by
  /// name, with their bytes (directories with none).
  std::map<std::string, std::string> filesUnder(const std::string& under) const;

 private:
  std::string previousDirectory_;
  DisplayType display_;
  std::unique_ptr<Services> services_;
};

}  // namespace bramble::fixture
