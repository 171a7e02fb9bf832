// The reformat loader and engine on any format and any records: every file ends, cancelled or
// not, and the output holds whole output records only.
//
// Input: one byte choosing the reformat number, one the record form, two (little-endian) the
// length of the format bytes that follow; the rest are records, each its data and a format code.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "data_file_builder.h"
#include "format_builder.h"
#include "fuzz_support.h"
#include "reformat_assembler.h"
#include "reformat_run.h"

using namespace bramble::fixture;

namespace {

constexpr int kMostRecordLength = 65;  // 2 + the form byte modulo 64
constexpr int kCrLfForm = 64;

// An input for the reformat `number` of `format` over `data`'s records.
std::string seedOf(char number, const bramble::FormatFile& format, const DataFileSpec& data) {
  const int length = std::min(data.recLength, kMostRecordLength);
  const std::string formatText = formatBytes(format);
  std::string input(1, static_cast<char>(number - '1'));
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

}  // namespace

namespace bramble::fuzz {

// The sample formats with reformats over records of their own kind, and the listing-only
// reformats of the payroll and claims formats.
Seeds seeds() {
  const DataFileSpec hours = sampleHoursData();
  DataFileSpec numbered;
  numbered.recLength = 60;
  numbered.records = numberedRecords(12, {3});
  return {{"hours1", seedOf('1', sampleHoursFormat(), hours)},
          {"hours2", seedOf('2', sampleHoursFormat(), hours)},
          {"payroll", seedOf('1', samplePayrollFormat(), numbered)},
          {"claims", seedOf('1', sampleClaimsFormat(), numbered)}};
}

}  // namespace bramble::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bramble::fuzz::keepFilesInMemory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using bramble::fuzz::require;
  bramble::fuzz::Input in{data, size};
  const std::uint8_t choice = in.byte();
  // Mostly a valid reformat number; now and then a byte the command line could bring.
  const char selection = choice < 240 ? static_cast<char>('1' + choice % 9) : static_cast<char>(choice);
  const std::uint8_t form = in.byte();
  const auto formatLength = static_cast<std::size_t>(in.number());
  const std::string format = in.bytes(formatLength);

  DataFileSpec spec;
  spec.recLength = 2 + form % 64;
  spec.crLf = (form & kCrLfForm) != 0;
  spec.formatCodes = true;
  spec.formatName = "F";
  while (in.at < in.size && spec.records.size() < 200) {
    std::string record = in.bytes(static_cast<std::size_t>(spec.recLength));
    spec.records.push_back(Record{record, in.bytes(2)});
  }

  TestPlatform platform;
  ReformatRun run(platform);
  run.memory.statementBudget = 1000;  // a loop is cut off as surely, and sooner
  run.writeFormat("F", format);
  // The second file finds the format loaded, or loads it again after a failure.
  run.reformat("A.DE", spec, selection);
  run.reformat("B.DE", spec, selection);
  const std::size_t slot = static_cast<std::size_t>(run.run.outputSlotLength);
  require(slot != 0 && run.output().size() % slot == 0 && run.run.bufferFill == 0);
  return 0;
}
