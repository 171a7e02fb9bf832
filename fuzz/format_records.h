// The input of the fuzz targets that run a format over records: a byte of the target's own,
// one the record form, two (little-endian) the length of the format bytes that follow, then
// records, each its data and a format code.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "data_file_builder.h"
#include "format/format_file.h"
#include "format_builder.h"
#include "fuzz_support.h"

namespace bramble::fuzz {

inline constexpr int kMostRecordLength = 65;  // 2 + the form byte modulo 64
inline constexpr int kCrLfForm = 64;
/// Records one input holds at most.
inline constexpr std::size_t kMostRecords = 200;

/// An input of the target's byte `own`, the format bytes `formatText` and `data`'s records (cut
/// to the longest record length an input can give).
inline std::string formatRecordsInput(char own, const std::string& formatText, const fixture::DataFileSpec& data) {
  const int length = std::min(data.recLength, kMostRecordLength);
  std::string input(1, own);
  input += static_cast<char>((length - 2) | (data.crLf ? kCrLfForm : 0));
  input += numberBytes(static_cast<int>(formatText.size()));
  input += formatText;
  for (const fixture::Record& record : data.records) {
    std::string text = record.data;
    text.resize(static_cast<std::size_t>(length), ' ');
    input += text + (record.formatCode + "  ").substr(0, 2);
  }
  return input;
}

/// The same for the bytes of `format`.
inline std::string formatRecordsInput(char own, const FormatFile& format, const fixture::DataFileSpec& data) {
  return formatRecordsInput(own, fixture::formatBytes(format), data);
}

/// What an input holds after the target's own byte: the format's bytes, and the records as a
/// data file of format F with format codes.
struct FormatRecords {
  std::string format;
  fixture::DataFileSpec data;
};

inline FormatRecords formatRecordsFrom(Input& in) {
  FormatRecords taken;
  const std::uint8_t form = in.byte();
  const auto formatLength = static_cast<std::size_t>(in.number());
  taken.format = in.bytes(formatLength);
  fixture::DataFileSpec& spec = taken.data;
  spec.recLength = 2 + form % 64;
  spec.crLf = (form & kCrLfForm) != 0;
  spec.formatCodes = true;
  spec.formatName = "F";
  while (in.at < in.size && spec.records.size() < kMostRecords) {
    std::string record = in.bytes(static_cast<std::size_t>(spec.recLength));
    spec.records.push_back(fixture::Record{record, in.bytes(2)});
  }
  return taken;
}

}  // namespace bramble::fuzz
