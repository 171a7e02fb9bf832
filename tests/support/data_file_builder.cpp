/*
 * Lays out a data file as one byte string: fixed-length records, a closing record and, on request,
 * a status block after zero padding. numberedRecords and pieceDataFileSpec prepare the input,
 * buildDataFile turns a specification into bytes, and writeHostFile and readHostFile move bytes to
 * and from the host in binary mode, so CR LF and zero bytes stay as they are. The calls share no
 * state, so a test can alter a specification before building it.
 */
#include "data_file_builder.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "datafile/data_file.h"

namespace bramble::fixture {

std::vector<Record> numberedRecords(int count, const std::vector<int>& deleted) {
  std::vector<Record> records;
  for (int i = 1; i <= count; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "RECORD %04d", i);
    std::string data = text;
    for (int d : deleted) {
      // The mark replaces the R, so the length and number stay: record 2 becomes the mark followed
      // by "ECORD 0002".
      if (d == i) data[0] = kDeletedMark;
    }
    records.push_back(Record{data, "01"});
  }
  return records;
}

std::string buildDataFile(const DataFileSpec& spec) {
  // The distance from one record to the next: 1000 data bytes with format codes and CR LF take
  // 1004.
  const int physLength = spec.recLength + (spec.formatCodes ? 2 : 0) + (spec.crLf ? 2 : 0);
  std::string bytes;
  for (const Record& record : spec.records) {
    std::string data = record.data.substr(0, static_cast<std::size_t>(spec.recLength));
    data.resize(static_cast<std::size_t>(spec.recLength), ' ');
    bytes += data;
    if (spec.formatCodes) bytes += (record.formatCode + "  ").substr(0, 2);
    if (spec.crLf) bytes += "\r\n";
  }
  std::string closing = closingRecord(spec.formatCodes, spec.recLength, spec.verifiedCount, spec.verifyPosition,
                                      physLength, spec.closingCounts);
  // Overwrites two bytes instead of appending, so the closing record keeps its length.
  if (spec.closingCrLf && physLength >= 2) closing.replace(closing.size() - 2, 2, "\r\n");
  bytes += closing;
  if (!spec.statusBlock) return bytes;

  DataFileInfo info;
  info.recLength = spec.recLength;
  info.hasCrLf = spec.crLf;
  info.nextRecord = static_cast<int>(spec.records.size()) + 1;
  info.activeCount = 0;
  for (const Record& record : spec.records) {
    // Empty data counts as active, because it was written above as blanks.
    if (record.data.empty() || record.data[0] != kDeletedMark) ++info.activeCount;
  }
  info.verifiedCount = spec.verifiedCount;
  info.verifyPosition = spec.verifyPosition;
  info.keyOperator = spec.keyOperator;
  info.verifyOperator = spec.verifyOperator;
  info.processedDate = spec.processedDate;
  info.fileStatus = spec.fileStatus;
  info.verifyRule = spec.verifyRule;
  info.balanceRule = spec.balanceRule;
  info.formatName = !spec.formatName.empty() ? spec.formatName : spec.formatCodes ? "PAY" : "";
  // Has to come after the assignments above and before info.statusBlock is copied out below.
  storeStatusFields(info);

  std::int64_t index = newStatusBlockIndex(static_cast<std::int64_t>(bytes.size()));
  // The index counts blocks from 1, so index 3 puts the block at twice kStatusBlockSize. An index
  // before the end of the data would make resize cut records off.
  bytes.resize(static_cast<std::size_t>((index - 1) * kStatusBlockSize), '\0');
  bytes.append(reinterpret_cast<const char*>(info.statusBlock.data()), kStatusBlockSize);
  return bytes;
}

DataFileSpec pieceDataFileSpec(bool statusBlock, bool crLf) {
  DataFileSpec spec;
  spec.recLength = 1000;
  spec.formatCodes = true;
  spec.crLf = crLf;
  spec.statusBlock = statusBlock;
  spec.records = numberedRecords(150, {2, 70, 149});
  spec.verifiedCount = 100;
  spec.verifyPosition = 100;
  return spec;
}

std::string pieceDataFile(bool statusBlock, bool crLf) { return buildDataFile(pieceDataFileSpec(statusBlock, crLf)); }

void writeHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace bramble::fixture
