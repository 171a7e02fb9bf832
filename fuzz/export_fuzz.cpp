// EXPORT on any format and any records: the CSV it writes parses back as RFC 4180 into a
// header and one row per active record, every row as wide as the header; a file refused for
// its format writes nothing.
//
// Input: one byte of options (1 stored text, 2 whole records without a format), one the record
// form, two (little-endian) the length of the format bytes that follow; the rest are records,
// each its data and a format code.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data_file_builder.h"
#include "datafile/data_file.h"
#include "format_builder.h"
#include "fuzz_support.h"
#include "reformat_assembler.h"
#include "sample_files.h"
#include "test_platform.h"

using namespace bramble::fixture;

namespace {

constexpr int kMostRecordLength = 65;  // 2 + the form byte modulo 64
constexpr int kCrLfForm = 64;

// An input of `options` for `format` over `data`'s records.
std::string seedOf(char options, const bramble::FormatFile& format, const DataFileSpec& data) {
  const int length = std::min(data.recLength, kMostRecordLength);
  const std::string formatText = formatBytes(format);
  std::string input(1, options);
  input += static_cast<char>((length - 2) | (data.crLf ? kCrLfForm : 0));
  input += bramble::fuzz::numberBytes(static_cast<int>(formatText.size()));
  input += formatText;
  for (const Record& record : data.records) {
    std::string text = record.data;
    text.resize(static_cast<std::size_t>(length), ' ');
    input += text + (record.formatCode + "  ").substr(0, 2);
  }
  return input;
}

// The number of fields of each row of RFC 4180 text (every row ended by CR LF); false when the
// text is not well formed.
bool csvRows(const std::string& text, std::vector<std::size_t>& widths) {
  std::size_t i = 0;
  std::size_t fields = 1;
  while (i < text.size()) {
    if (text[i] == '"') {
      for (++i;; ++i) {
        if (i >= text.size()) return false;
        if (text[i] != '"') continue;
        if (i + 1 < text.size() && text[i + 1] == '"') {
          ++i;
        } else {
          ++i;
          break;
        }
      }
    } else {
      while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
        if (text[i] == '"') return false;
        ++i;
      }
    }
    if (i < text.size() && text[i] == ',') {
      ++fields;
      ++i;
    } else if (text.compare(i, 2, "\r\n") == 0) {
      widths.push_back(fields);
      fields = 1;
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

namespace bramble::fuzz {

// The sample formats over records of their own kind, whole records of a format refused (the
// suspended claims format), and the stored text.
Seeds seeds() {
  DataFileSpec payroll;
  payroll.recLength = 80;
  payroll.records = samplePayrollRecords();
  payroll.records.resize(12);
  DataFileSpec numbered;
  numbered.recLength = 60;
  numbered.records = numberedRecords(12, {3});
  return {{"payroll", seedOf(0, samplePayrollFormat(), payroll)},
          {"payroll-text", seedOf(1, samplePayrollFormat(), payroll)},
          {"hours", seedOf(0, sampleHoursFormat(), sampleHoursData())},
          {"claims-whole", seedOf(2, sampleClaimsFormat(), numbered)},
          {"claims-refused", seedOf(0, sampleClaimsFormat(), numbered)}};
}

}  // namespace bramble::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bramble::fuzz::keepFilesInMemory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using bramble::fuzz::require;
  bramble::fuzz::Input in{data, size};
  const std::uint8_t options = in.byte();
  const std::uint8_t form = in.byte();
  const auto formatLength = static_cast<std::size_t>(in.number());
  const std::string format = in.bytes(formatLength);

  DataFileSpec spec;
  spec.recLength = 2 + form % 64;
  spec.crLf = (form & kCrLfForm) != 0;
  spec.formatCodes = true;
  spec.formatName = "F";
  std::size_t active = 0;
  while (in.at < in.size && spec.records.size() < 200) {
    std::string record = in.bytes(static_cast<std::size_t>(spec.recLength));
    if (!record.empty() && record[0] != bramble::kDeletedMark) ++active;
    spec.records.push_back(Record{record, in.bytes(2)});
  }

  TestPlatform platform;
  platform.writeFile("F.FMT", format);
  platform.writeFile("A.DE", buildDataFile(spec));
  std::string tail = "EXPORT A CSV ";
  if ((options & 1) != 0) tail += 'T';
  if ((options & 2) != 0) tail += 'R';
  const int status = platform.run(tail);
  const std::string& csv = platform.output.written();
  if (csv.empty()) {
    require(status == 1 && (options & 2) == 0);  // only a file refused for its format writes nothing
    return 0;
  }
  std::vector<std::size_t> widths;
  require(csvRows(csv, widths));
  require(widths.size() == active + 1);
  for (std::size_t width : widths) require(width == widths.front());
  return 0;
}
