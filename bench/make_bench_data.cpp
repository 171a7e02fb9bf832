// Writes the inputs of the data-file benchmark:
//   BIG.DE     32,766 records of 1,024 bytes with format codes and CR LF, every tenth deleted,
//              of format BIG (BIG.FMT: reformat 1 numbers the records in front of their text)
//   FLAT.DE    the same records without CR LF
//   LINES.TXT  32,766 lines of 1,024 characters
//   MENU.DE    a menu specification of 32,766 records of 80 bytes with format codes and CR LF,
//              a group head ("O") every twelfth record
//   MANY/      500 small data files, F000.DE to F499.DE
//   LEDGER.DE  32,766 order records of 200 bytes of format LEDGER (LEDGER.FMT: reformat 1 of
//              31 statements a record)
// Usage: make_bench_data DIRECTORY
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "data_file_builder.h"
#include "datafile/data_file.h"
#include "generator_args.h"
#include "ledger.h"
#include "reformat_assembler.h"

namespace {

using namespace bramble;
using namespace bramble::fixture;

constexpr int kRecLength = 1024;

std::string recordData(int n) {
  std::string data = "RECORD " + std::to_string(n) + " ";
  while (data.size() < static_cast<std::size_t>(kRecLength)) data += static_cast<char>('A' + (data.size() + n) % 26);
  if (n % 10 == 0) data[0] = kDeletedMark;
  return data;
}

bool write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The format of BIG.DE, with a reformat of a few statements per record.
std::string bigFormat() {
  ReformatLevel level;
  level.formatCode = "01";
  level.reformats = {"**R1 1024", "IF *RECORD(1, 1) = 'X' THEN EXIT", "SET *WF1 = *WF1 + 1",
                     "WRITE *WF1, *RECORD(1, 1000); RECADV"};
  ReformatFormatSpec spec;
  spec.recordLength = kRecLength;
  spec.crLf = true;
  spec.levels = {level};
  return formatBytes(reformatFormat(spec));
}

constexpr const char* kUsage =
    "usage: make_bench_data DIRECTORY\n"
    "Writes the inputs of the benchmarks under bench/ into DIRECTORY, which must exist.\n";

}  // namespace

int main(int argc, char** argv) {
  int exitStatus = 0;
  const std::optional<std::string> given = bramble::fixture::generatorDirectory(argc, argv, kUsage, exitStatus);
  if (!given) return exitStatus;
  const std::string& dir = *given;
  if (!write(dir + "/BIG.FMT", bigFormat())) {
    std::fprintf(stderr, "make_bench_data: cannot write to %s\n", dir.c_str());
    return 1;
  }
  DataFileSpec spec;
  spec.recLength = kRecLength;
  spec.formatCodes = true;
  spec.crLf = true;
  spec.verifiedCount = 20000;
  spec.verifyPosition = 20000;
  spec.verifyOperator = "BOB";
  spec.fileStatus = "KV  ";
  spec.formatName = "BIG";
  std::string text;
  for (int n = 1; n <= kMaxRecords; ++n) {
    spec.records.push_back(Record{recordData(n), "01"});
    text += 'L' + spec.records.back().data.substr(1) + "\r\n";
  }
  bool written = write(dir + "/BIG.DE", buildDataFile(spec)) && write(dir + "/LINES.TXT", text);
  spec.crLf = false;
  written = written && write(dir + "/FLAT.DE", buildDataFile(spec));

  DataFileSpec menu;
  menu.crLf = true;
  menu.formatCodes = true;
  for (int n = 0; n < kMaxRecords; ++n) {
    menu.records.push_back(Record{(n % 12 == 0 ? "O MENU " : "C COMMAND ") + std::to_string(n), "01"});
  }
  written = written && write(dir + "/MENU.DE", buildDataFile(menu));
  written = written && write(dir + "/LEDGER.FMT", ledgerFormat()) && write(dir + "/LEDGER.DE", buildDataFile(ledgerData()));

  DataFileSpec small;
  small.recLength = 80;
  small.keyOperator = "ANN";
  small.fileStatus = "K   ";
  for (int n = 1; n <= 20; ++n) small.records.push_back(Record{recordData(n).substr(0, 80), ""});
  std::error_code failed;
  std::filesystem::create_directory(dir + "/MANY", failed);
  const std::string many = buildDataFile(small);
  for (int n = 0; n < 500 && written; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "/MANY/F%03d.DE", n);
    written = write(dir + name, many);
  }
  if (!written) {
    std::fprintf(stderr, "make_bench_data: cannot write to %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
