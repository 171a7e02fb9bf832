/*
 * Supplies what a program run needs under test: a temporary directory as drive C:, scripted keys,
 * and recorders for printer and output that can fail on request. The platform enters its
 * directory, then builds the file system and the services that a run receives; tests afterwards
 * read back screen, files and recorded bytes. The working directory belongs to the whole process,
 * so platforms alive at the same time share it.
 */
#include "test_platform.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "data_file_builder.h"
#include "frame/dispatch.h"

namespace bramble::fixture {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/bramble-test-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
  char real[PATH_MAX];
  // Links are resolved so that the path agrees with what getcwd reports inside the directory.
  path_ = ::realpath(templ.c_str(), real) != nullptr ? real : templ;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::map<std::string, std::string> filesIn(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    files[entry.path().filename()] = entry.is_regular_file() ? readHostFile(entry.path()) : "";
  }
  return files;
}

bool waitsWithoutTimeLimit(int pid, int tid) {
  const std::string task = "/proc/" + std::to_string(pid) + (tid != 0 ? "/task/" + std::to_string(tid) : "");
  // the system call it is blocked in: poll (7) with a time-out of -1, or ppoll (271) without one
  const std::string call = readHostFile(task + "/syscall");
  // The words are the call number followed by its arguments, so word 3 is the third argument, the
  // time-out. A thread that is running yields a single word and fails the size test.
  std::vector<std::string> words;
  for (std::size_t at = 0; at < call.size();) {
    std::size_t end = call.find_first_of(" \n", at);
    if (end == std::string::npos) end = call.size();
    if (end > at) words.push_back(call.substr(at, end - at));
    at = end + 1;
  }
  if (words.size() < 4) return false;
  return (words[0] == "7" && words[3].rfind("0xffffffff", 0) == 0) || (words[0] == "271" && words[3] == "0x0");
}

void ScriptedKeyboard::type(const std::string& text) {
  for (char c : text) push(Key::character(static_cast<std::uint8_t>(c)));
}

std::optional<Key> ScriptedKeyboard::poll() {
  if (keys_.empty()) return std::nullopt;
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

Key ScriptedKeyboard::wait() {
  ++waits_;
  // Emptiness is tested before a key is taken, so the last scripted key does not yet mark the end;
  // only the wait after it does, and gets Alt-F10.
  endGiven_ = keys_.empty();
  if (endGiven_) return Key::extended(scan::kAltF10);
  return *poll();
}

ErrorCode RecordingPrinter::write(std::string_view bytes) {
  if (failure_ != kOk) return failure_;
  // A job is counted at its first successful write, so finishing without writing adds none.
  if (!open_) {
    open_ = true;
    ++jobs_;
  }
  printed_.append(bytes);
  return kOk;
}

ErrorCode RecordingPrinter::finish() {
  open_ = false;
  return kOk;
}

ErrorCode RecordingOutput::write(std::string_view bytes) {
  if (failure_ != kOk) return failure_;
  // With a budget of 10, writes of 6 and 8 bytes store 6 and then 4; the second fails, and so does
  // every later one. Exactly 10 bytes still succeed.
  const std::size_t taken = std::min(bytes.size(), budget_);
  written_.append(bytes.substr(0, taken));
  budget_ -= taken;
  if (taken < bytes.size()) failure_ = failWith_;
  return failure_;
}

void RecordingOutput::failAfter(std::size_t bytes, ErrorCode code, std::string reason, bool readerGone) {
  budget_ = bytes;
  failWith_ = code;
  reason_ = std::move(reason);
  gone_ = readerGone;
}

TestPlatform::TestPlatform(DisplayType display) : display_(display) {
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) != nullptr) previousDirectory_ = cwd;
  if (::chdir(dir.path().c_str()) != 0) throw std::runtime_error("cannot enter the temporary directory");
  remapDrives();
}

// This body runs before the members are destroyed, so the process leaves the directory before it
// is removed.
TestPlatform::~TestPlatform() {
  if (!previousDirectory_.empty() && ::chdir(previousDirectory_.c_str()) != 0) {
    // the test run goes on in the temporary directory's parent
  }
}

void TestPlatform::remapDrives() {
  if (!env.get("DEDRIVE_C")) env.set("DEDRIVE_C", dir.path());
  files = std::make_unique<FileSystem>(DriveMap::fromEnvironment(env));
  // The previous services object is destroyed here, so a reference taken from it earlier must not
  // be used again.
  services_ =
      std::make_unique<Services>(Services{screen, keyboard, *files, printer, env, clock, state, display_, &output});
}

int TestPlatform::run(const std::string& tail) { return runProgram(services(), tail); }

std::string TestPlatform::row(int r) const {
  std::string text = screen.rowText(r);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string TestPlatform::screenText() const {
  std::string text;
  for (int r = 1; r <= Screen::kRows; ++r) text += row(r) + "\n";
  return text;
}

void TestPlatform::writeFile(const std::string& name, const std::string& bytes) const {
  writeHostFile(dir.file(name), bytes);
}

std::string TestPlatform::readFile(const std::string& name) const { return readHostFile(dir.file(name)); }

bool TestPlatform::fileExists(const std::string& name) const {
  struct stat st;
  return ::stat(dir.file(name).c_str(), &st) == 0;
}

}  // namespace bramble::fixture
