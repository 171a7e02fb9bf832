// Data files and screens shared by the end-to-end tests of PROCESS and DELETE.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "data_file_builder.h"
#include "datafile/data_file.h"
#include "harness.h"
#include "reformat_assembler.h"
#include "test_platform.h"

namespace bramble::e2e {

constexpr const char* kAltF10 = "\x1b[21;3~";

/// A keyed file of `records` records (the second one deleted) with format codes and CR LF.
inline fixture::DataFileSpec finished(int records, std::string status = "KVB ") {
  fixture::DataFileSpec spec;
  spec.formatCodes = true;
  spec.crLf = true;
  spec.records = fixture::numberedRecords(records, {2});
  spec.fileStatus = std::move(status);
  return spec;
}

/// The active records of `spec` as the output holds them, at the file's own record length.
inline std::string outputOf(const fixture::DataFileSpec& spec) {
  std::string out;
  for (const fixture::Record& record : spec.records) {
    if (record.data[0] == kDeletedMark) continue;
    std::string data = record.data;
    data.resize(static_cast<std::size_t>(spec.recLength), ' ');
    out += data + (spec.crLf ? "\r\n" : "");
  }
  return out;
}

/// The status letters of data file `path` and its processed date.
inline std::pair<std::string, long> statusOf(const std::string& path) {
  const std::string bytes = fixture::readHostFile(path);
  const auto* block = reinterpret_cast<const std::uint8_t*>(bytes.data() + bytes.size() - kStatusBlockSize);
  return {bytes.substr(bytes.size() - kStatusBlockSize + status_field::kFileStatus, 4),
          static_cast<long>(readSingle(block + status_field::kProcessedDate))};
}

/// Today as YYMMDD, as a run marks its files.
inline long today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return (local.tm_year % 100) * 10000L + (local.tm_mon + 1) * 100L + local.tm_mday;
}

inline bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

inline void write(const fixture::TempDir& dir, const std::string& name, const fixture::DataFileSpec& spec) {
  fixture::writeHostFile(dir.file(name), fixture::buildDataFile(spec));
}

/// The environment of a run at the terminal: its own state directory (the keypad flag) and a
/// short Esc delay.
inline std::map<std::string, std::string> terminalEnv(const fixture::TempDir& dir) {
  return {{"XDG_STATE_HOME", dir.file("state")}, {"HOME", dir.path()}, {"ESCDELAY", "25"}};
}

/// fmt/T.FMT in `dir`: one level whose reformat 1 runs `line`, then writes the first 11
/// characters of each record into records of 20.
inline void writeFormatT(const fixture::TempDir& dir, const std::string& line) {
  fixture::ReformatLevel level;
  level.formatCode = "01";
  level.fields = {{"NUMBER", 4, 8}};
  level.reformats = {"**R1 20", line, "WRITE *RECORD(1, 11); RECADV"};
  fixture::ReformatFormatSpec format;
  format.levels = {level};
  std::filesystem::create_directories(dir.file("fmt"));
  fixture::writeHostFile(dir.file("fmt/T.FMT"), fixture::formatBytes(fixture::reformatFormat(format)));
}

/// A file of format T with `records` records "RECORD 0001" on.
inline fixture::DataFileSpec ofFormatT(int records) {
  fixture::DataFileSpec spec;
  spec.formatCodes = true;
  spec.formatName = "T";
  spec.records = fixture::numberedRecords(records);
  return spec;
}

}  // namespace bramble::e2e
