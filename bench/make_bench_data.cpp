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
//   EXP.DE     32,766 records of 1,024 bytes with format codes and CR LF, of format EXP (EXP.FMT):
//              20 fields of text, numbers, signed numbers and a date; every tenth deleted
//   EXP.TXT    the active records' data as lines, and EXP.SCHEMA the fields' columns (from 0),
//              for a fixed-width reader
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

// The 20 fields of EXP.FMT: Field Id, length, Data Type.
struct ExportField {
  const char* id;
  int length;
  char dataType;
};
constexpr ExportField kExportFields[] = {
    {"CUSTNO", 8, 'N'}, {"NAME", 40, 'A'},    {"STREET", 40, 'A'}, {"CITY", 30, 'A'},    {"STATE", 2, 'A'},
    {"ZIP", 10, 'A'},   {"PHONE", 14, 'A'},   {"ACCT", 12, 'N'},   {"BAL", 12, 'N'},     {"CREDIT", 10, 'N'},
    {"LASTPY", 9, 'S'}, {"DATE", 6, 'D'},     {"CODE", 3, 'A'},    {"QTY", 7, 'N'},      {"PRICE", 10, 'N'},
    {"AMOUNT", 12, 'C'}, {"NOTE1", 99, 'A'},  {"NOTE2", 99, 'A'},  {"NOTE3", 99, 'A'},   {"REF", 20, 'A'},
};

// The value of field `f` in record `n`, as keyed: text left-aligned, numbers right-aligned.
std::string exportValue(const ExportField& f, int n) {
  const int k = static_cast<int>(&f - kExportFields);
  std::string text;
  if (f.dataType == 'A') {
    text = std::string(f.id) + " OF RECORD " + std::to_string(n);
    while (text.size() + 12 < static_cast<std::size_t>(f.length)) text += ", MORE TEXT";
    text.resize(static_cast<std::size_t>(f.length), ' ');
    return text;
  }
  if (f.dataType == 'D') return "26" + std::to_string(1010 + n % 1200).substr(0, 4);
  long value = (static_cast<long>(n) * 7919 + k * 104729) % 99999999;
  text = f.dataType == 'N' && k % 2 == 0 ? std::to_string(value / 100) + "." + std::to_string(10 + value % 90)
                                         : std::to_string(value);
  if (f.dataType == 'S' && n % 3 == 0) text.back() = "}JKLMNOPQR"[text.back() - '0'];
  if (f.dataType == 'C' && n % 3 == 0) text.back() = " !\"#$%&'()"[text.back() - '0'];
  if (text.size() > static_cast<std::size_t>(f.length)) text = text.substr(text.size() - f.length);
  return std::string(static_cast<std::size_t>(f.length) - text.size(), f.dataType == 'N' ? ' ' : '0') + text;
}

// EXP.FMT, EXP.DE, and the same records for a fixed-width reader.
bool writeExportData(const std::string& dir) {
  ReformatLevel level;
  level.formatCode = "01";
  std::string schema = "column,start,length\n";
  int start = 1;
  for (const ExportField& f : kExportFields) {
    level.fields.push_back(FieldSpec{f.id, f.length, start, f.dataType});
    schema += std::string(f.id) + "," + std::to_string(start - 1) + "," + std::to_string(f.length) + "\n";
    start += f.length;
  }
  ReformatFormatSpec format;
  format.recordLength = kRecLength;
  format.crLf = true;
  format.levels = {level};

  DataFileSpec spec;
  spec.recLength = kRecLength;
  spec.formatCodes = true;
  spec.crLf = true;
  spec.formatName = "EXP";
  std::string lines;
  for (int n = 1; n <= kMaxRecords; ++n) {
    std::string data;
    for (const ExportField& f : kExportFields) data += exportValue(f, n);
    data += recordData(n).substr(data.size());
    if (n % 10 == 0) data[0] = kDeletedMark;
    spec.records.push_back(Record{data, "01"});
    if (n % 10 != 0) lines += data + "\r\n";
  }
  return write(dir + "/EXP.FMT", formatBytes(reformatFormat(format))) && write(dir + "/EXP.SCHEMA", schema) &&
         write(dir + "/EXP.DE", buildDataFile(spec)) && write(dir + "/EXP.TXT", lines);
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
  written = written && writeExportData(dir);
  if (!written) {
    std::fprintf(stderr, "make_bench_data: cannot write to %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
