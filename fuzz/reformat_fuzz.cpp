// The reformat loader and engine on any format and any records: every file ends, cancelled or
// not, and the output holds whole output records only.
//
// Input: one byte choosing the reformat number, one the record form, two (little-endian) the
// length of the format bytes that follow; the rest are records, each its data and a format code.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data_file_builder.h"
#include "format_builder.h"
#include "format_records.h"
#include "fuzz_support.h"
#include "reformat_assembler.h"
#include "reformat_run.h"

using namespace bramble::fixture;

namespace {

// An input for the reformat `number` of `format` over `data`'s records.
std::string seedOf(char number, const bramble::FormatFile& format, const DataFileSpec& data) {
  return bramble::fuzz::formatRecordsInput(static_cast<char>(number - '1'), format, data);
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
  const bramble::fuzz::FormatRecords input = bramble::fuzz::formatRecordsFrom(in);
  const DataFileSpec& spec = input.data;

  TestPlatform platform;
  ReformatRun run(platform);
  run.memory.statementBudget = 1000;  // a loop is cut off as surely, and sooner
  run.writeFormat("F", input.format);
  // The second file finds the format loaded, or loads it again after a failure.
  run.reformat("A.DE", spec, selection);
  run.reformat("B.DE", spec, selection);
  const std::size_t slot = static_cast<std::size_t>(run.run.outputSlotLength);
  require(slot != 0 && run.output().size() % slot == 0 && run.run.bufferFill == 0);
  return 0;
}
