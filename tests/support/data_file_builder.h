// Builds data files byte by byte for tests and the sample data.
#pragma once

#include <string>
#include <vector>

namespace bramble::fixture {

/// One record: its data (padded with blanks or cut to the record length) and format code.
struct Record {
  std::string data;
  std::string formatCode = "01";
};

/// What a data file holds; the defaults make a keyed 80-byte file with a status block.
struct DataFileSpec {
  int recLength = 80;
  bool crLf = false;
  bool formatCodes = false;
  std::vector<Record> records;
  bool statusBlock = true;
  bool closingCounts = true;       ///< the closing record carries the two counts
  bool closingCrLf = false;        ///< the closing record keeps CR LF in its last two bytes
  int verifiedCount = 0;
  int verifyPosition = 0;
  std::string keyOperator = "ABC";
  std::string verifyOperator = "   ";
  std::string fileStatus = "K   ";
  float processedDate = 0;
  char verifyRule = ' ';
  char balanceRule = ' ';
  std::string formatName;          ///< empty: "PAY     " with format codes, blanks without
};

/// `count` records "RECORD 0001 ...", the ones listed in `deleted` (1-based) marked deleted.
std::vector<Record> numberedRecords(int count, const std::vector<int>& deleted = {});

/// The bytes of the data file `spec` describes: records, closing record, status block.
std::string buildDataFile(const DataFileSpec& spec);

/// A data file of more than one read piece: 150 records of 1,000 bytes with format codes,
/// records 2, 70 and 149 deleted, verified up to record 100.
std::string pieceDataFile(bool statusBlock, bool crLf);
DataFileSpec pieceDataFileSpec(bool statusBlock, bool crLf);

/// Writes `bytes` to the host file `path`.
void writeHostFile(const std::string& path, const std::string& bytes);
/// The bytes of host file `path` ("" when it cannot be read).
std::string readHostFile(const std::string& path);

}  // namespace bramble::fixture
