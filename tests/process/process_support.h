// Helpers for the PROCESS and DELETE tests: the messages of row 25 as they were shown, and the
// output a run is expected to write.
#pragma once

#include <string>
#include <vector>

#include "data_file_builder.h"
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
