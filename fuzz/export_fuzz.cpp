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
#include "format_records.h"
#include "fuzz_support.h"
#include "reformat_assembler.h"
#include "sample_files.h"
#include "test_platform.h"

using namespace bramble::fixture;
using bramble::fuzz::formatRecordsInput;

namespace {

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
  return {{"payroll", formatRecordsInput(0, samplePayrollFormat(), payroll)},
          {"payroll-text", formatRecordsInput(1, samplePayrollFormat(), payroll)},
          {"hours", formatRecordsInput(0, sampleHoursFormat(), sampleHoursData())},
          {"claims-whole", formatRecordsInput(2, sampleClaimsFormat(), numbered)},
          {"claims-refused", formatRecordsInput(0, sampleClaimsFormat(), numbered)}};
}

}  // namespace bramble::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using bramble::fuzz::require;
  bramble::fuzz::Input in{data, size};
  const std::uint8_t options = in.byte();
  const bramble::fuzz::FormatRecords input = bramble::fuzz::formatRecordsFrom(in);
  std::size_t active = 0;
  for (const Record& record : input.data.records) active += record.data[0] != bramble::kDeletedMark ? 1 : 0;

  TestPlatform platform;
  platform.writeFile("F.FMT", input.format);
  platform.writeFile("A.DE", buildDataFile(input.data));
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
