// Helpers for the PROCESS and DELETE tests: the messages of row 25 as they were shown, and the
// output a run is expected to write.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "data_file_builder.h"
#include "frame/dispatch.h"
#include "datafile/data_file.h"
#include "platform/screen.h"
#include "test_platform.h"

namespace bramble::fixture {

/// Keeps every text written on row 25, in order: the messages and prompts of a run, which the
/// next edit or answer erases again.
class MessageRow : public Renderer {
 public:
  explicit MessageRow(TestPlatform& platform) : screen_(platform.screen) { screen_.attach(this); }
  ~MessageRow() override { screen_.attach(nullptr); }
  MessageRow(const MessageRow&) = delete;
  MessageRow& operator=(const MessageRow&) = delete;

  void rowChanged(const Screen& screen, int row) override {
    if (row != 25) return;
    std::string text = screen.rowText(25);
    text.erase(text.find_last_not_of(' ') + 1);
    if (!text.empty() && text != shown_) texts.push_back(text);
    shown_ = text;
  }
  void rowEnded(const Screen&, int) override {}
  void rowsLeaving(const Screen&, int, int) override {}
  void scrolled(const Screen&, int, int) override {}
  void present(const Screen&) override {}
  void tone(int, int) override {}

  std::vector<std::string> texts;

 private:
  Screen& screen_;
  std::string shown_;
};

/// Keys given in advance that keep the screen as it stood at each key read, so that a test can
/// see every step of an interactive run.
class SnapshotKeyboard : public Keyboard {
 public:
  explicit SnapshotKeyboard(TestPlatform& platform) : platform_(platform) {}
  void push(Key key) { keys_.push_back(key); }
  void type(const std::string& text) {
    for (char c : text) push(Key::character(static_cast<std::uint8_t>(c)));
  }
  std::optional<Key> poll() override {
    if (keys_.empty()) return std::nullopt;
    Key key = keys_.front();
    keys_.pop_front();
    return key;
  }
  Key wait() override {
    screens.push_back(platform_.screen);
    endGiven_ = keys_.empty();
    return poll().value_or(Key::extended(scan::kAltF10));
  }
  bool ended() const override { return endGiven_; }
  bool typedByPerson() const override { return person; }

  /// The keys stand for a person at a terminal.
  bool person = false;

  /// Runs the program on `tail` with these keys.
  int run(const std::string& tail) {
    Services& p = platform_.services();
    Services services{p.screen, *this, p.files, p.printer, p.env, p.clock, p.state, p.display};
    return runProgram(services, tail);
  }

  /// The screen before each key was read (the n-th key is read on screens[n]), and once more
  /// before the end of the keys was found.
  std::vector<Screen> screens;

 private:
  TestPlatform& platform_;
  std::deque<Key> keys_;
  bool endGiven_ = false;
};

/// Row `row` of `screen` without trailing blanks.
inline std::string rowOf(const Screen& screen, int row) {
  std::string text = screen.rowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

/// The output records of `spec`'s active records in slots of `length` bytes (cut, or padded
/// with blanks), each followed by CR LF when `crLf`.
inline std::string outputOf(const DataFileSpec& spec, int length, bool crLf) {
  std::string out;
  for (const Record& record : spec.records) {
    if (!record.data.empty() && record.data[0] == kDeletedMark) continue;
    std::string data = record.data.substr(0, static_cast<std::size_t>(std::min(length, spec.recLength)));
    data.resize(static_cast<std::size_t>(length), ' ');
    out += data;
    if (crLf) out += "\r\n";
  }
  return out;
}

/// `bytes` of a data file with a status block, the status and processed date of the block
/// set as a PROCESS marks them.
inline std::string markedAs(std::string bytes, const std::string& status, float date) {
  const std::size_t block = bytes.size() - kStatusBlockSize;
  bytes.replace(block + status_field::kFileStatus, 4, status);
  std::uint8_t single[4];
  writeSingle(single, date);
  bytes.replace(block + status_field::kProcessedDate, 4, reinterpret_cast<const char*>(single), 4);
  return bytes;
}

}  // namespace bramble::fixture
