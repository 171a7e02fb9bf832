// The reformat loader and engine on any format and any records: every file ends, cancelled or
// not, and the output holds whole output records only.
//
// Input: one byte choosing the reformat number, one the record form, two (little-endian) the
// length of the format bytes that follow; the rest are records, each its data and a format code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data_file_builder.h"
#include "fuzz_input.h"
#include "reformat_run.h"

using namespace bramble::fixture;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::filesystem::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  const std::uint8_t choice = in.byte();
  // Mostly a valid reformat number; now and then a byte the command line could bring.
  const char selection = choice < 240 ? static_cast<char>('1' + choice % 9) : static_cast<char>(choice);
  const std::uint8_t form = in.byte();
  const auto formatLength = static_cast<std::size_t>(in.number());
  const std::string format = in.bytes(formatLength);

  DataFileSpec spec;
  spec.recLength = 2 + form % 64;
  spec.crLf = (form & 64) != 0;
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
  if (slot == 0 || run.output().size() % slot != 0 || run.run.bufferFill != 0) std::abort();
  return 0;
}
