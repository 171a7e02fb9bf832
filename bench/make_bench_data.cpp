// Writes the inputs of the data-file benchmark, a record at a time:
//   BIG.DE     32,766 records of 1,024 bytes with format codes and CR LF, every tenth deleted
//   FLAT.DE    the same records without CR LF
//   LINES.TXT  32,766 lines of 1,024 characters
// Usage: make_bench_data DIRECTORY
#include <cstdio>
#include <fstream>
#include <string>

#include "datafile/data_file.h"

namespace {

using namespace bramble;

constexpr int kRecLength = 1024;

std::string recordData(int n) {
  std::string data = "RECORD " + std::to_string(n) + " ";
  while (data.size() < static_cast<std::size_t>(kRecLength)) data += static_cast<char>('A' + (data.size() + n) % 26);
  if (n % 10 == 0) data[0] = kDeletedMark;
  return data;
}

bool writeDataFile(const std::string& path, bool crLf) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const int physLength = kRecLength + 2 + (crLf ? 2 : 0);
  int active = 0;
  for (int n = 1; n <= kMaxRecords; ++n) {
    std::string record = recordData(n) + "01" + (crLf ? "\r\n" : "");
    if (record[0] != kDeletedMark) ++active;
    out.write(record.data(), static_cast<std::streamsize>(record.size()));
  }
  const int verified = 20000;
  std::string closing = closingRecord(true, kRecLength, verified, verified, physLength);
  out.write(closing.data(), static_cast<std::streamsize>(closing.size()));

  DataFileInfo info;
  info.recLength = kRecLength;
  info.hasCrLf = crLf;
  info.nextRecord = kMaxRecords + 1;
  info.activeCount = active;
  info.verifiedCount = verified;
  info.verifyPosition = verified;
  info.keyOperator = "ANN";
  info.verifyOperator = "BOB";
  info.fileStatus = "KV  ";
  info.formatName = "BENCH";
  storeStatusFields(info);
  const std::int64_t dataSize = static_cast<std::int64_t>(kMaxRecords + 1) * physLength;
  const std::int64_t blockStart = (newStatusBlockIndex(dataSize) - 1) * kStatusBlockSize;
  out.seekp(blockStart);
  out.write(reinterpret_cast<const char*>(info.statusBlock.data()), kStatusBlockSize);
  return static_cast<bool>(out);
}

bool writeText(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (int n = 1; n <= kMaxRecords; ++n) {
    std::string line = recordData(n);
    line[0] = 'L';
    line += "\r\n";
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_bench_data DIRECTORY\n");
    return 2;
  }
  const std::string dir = argv[1];
  if (!writeDataFile(dir + "/BIG.DE", true) || !writeDataFile(dir + "/FLAT.DE", false) ||
      !writeText(dir + "/LINES.TXT")) {
    std::fprintf(stderr, "make_bench_data: cannot write to %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
