// The data file: fixed-length records, the closing record and the 256-byte status block.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error_code.h"

namespace bramble {

class File;
class FileSystem;
struct Context;
enum class FileUse;

inline constexpr int kStatusBlockSize = 256;
inline constexpr int kMinRecordLength = 2;
inline constexpr int kMaxRecordLength = 1024;
/// The most records the 16-bit counts of the status block and closing record can describe.
inline constexpr int kMaxRecords = 32766;
inline constexpr char kDeletedMark = '|';
inline constexpr char kClosingMark = 26;

/// Byte offsets of the status block fields.
namespace status_field {
inline constexpr int kMarker = 0;
inline constexpr int kRecLength = 2;
inline constexpr int kHasCrLf = 4;
inline constexpr int kNextRecord = 6;
inline constexpr int kActiveCount = 8;
inline constexpr int kVerifiedCount = 10;
inline constexpr int kVerifyPosition = 12;
inline constexpr int kKeyOperator = 14;
inline constexpr int kVerifyOperator = 17;
inline constexpr int kProcessedDate = 20;
inline constexpr int kFileStatus = 24;
inline constexpr int kBatchTotals = 28;
inline constexpr int kBatchTotalCount = 19;
inline constexpr int kVerifyRule = 180;
inline constexpr int kBalanceRule = 181;
inline constexpr int kFormatName = 182;
}  // namespace status_field

/// The description of one data file.
struct DataFileInfo {
  std::int64_t fileSize = 0;
  int recLength = 0;
  bool hasCrLf = false;
  int nextRecord = 0;
  int activeCount = 0;
  int verifiedCount = 0;
  int verifyPosition = 0;
  std::string keyOperator = "   ";
  std::string verifyOperator = "   ";
  float processedDate = 0;
  std::string fileStatus = "    ";
  char verifyRule = ' ';
  char balanceRule = ' ';
  std::string formatName = "        ";
  bool hasFormatCode = false;
  int physLength = 0;
  bool hasStatusBlock = false;
  std::int64_t statusBlockIndex = 0;
  std::int64_t closingRecordOffset = 0;  ///< where the closing record begins; -1 when it is not in its place
  std::array<std::uint8_t, kStatusBlockSize> statusBlock{};

  /// Records in the file, deleted ones included.
  int totalRecords() const { return nextRecord - 1; }
};

/// Reads the description of data file `name` from its status block or, for an older file,
/// its closing record (a name that is no regular file is 255). Trusts a status block as it
/// stands. `info.fileSize` is set as soon as the file could be opened, also when the check
/// then fails.
ErrorCode readDataFileInfo(FileSystem& files, std::string_view name, DataFileInfo& info);
/// The same of the open data file `file`.
ErrorCode readDataFileInfo(File& file, DataFileInfo& info);

/// True when a status block's record length and counts fit the file, so that a task can
/// work through it without reading or writing outside the records.
bool statusBlockFits(const DataFileInfo& info);

/// True when the closing record stands right after the records the file's counts (or, without
/// status block, its position) give, so that no record a task reads holds a part of it and no
/// record is read out of step with its data.
bool closingRecordInPlace(const DataFileInfo& info);

/// The pre-task check of a data-file task: reads `name` into `ctx.dataFile`. A failure is shown
/// (except during STATUS and MENUSPC) and sets `taskFailed`. A status block that does not fit
/// its file, or a closing record out of place, fails with 255.
bool checkDataFile(Context& ctx, const std::string& name);
/// The same check of a file that the task then works on: it is opened for `use` into `held`
/// (see `openTaskFile`: locked, and refused when another run holds it or, to be changed, when
/// it is write protected or has other hard links) and stays open and locked until the task
/// closes it; on failure `held` is closed.
bool checkDataFile(Context& ctx, const std::string& name, FileUse use, File& held);

/// The closing record: SUB, "FC" with format codes, the record length, and (unless
/// `withCounts` is false) a blank, the verified count, a blank, the verification position and
/// a blank; NUL-filled to `physLength`, the text cut when longer.
std::string closingRecord(bool hasFormatCode, int recLength, int verifiedCount, int verifyPosition, int physLength,
                          bool withCounts = true);

/// The block index of the status block of a file of `fileSize` bytes: size div 256, plus 1 when
/// the remainder is 2 or more.
std::int64_t statusBlockIndexFor(std::int64_t fileSize);

/// Where a new file's status block goes once its `dataSize` bytes of records and closing record
/// are written: the block after the one `statusBlockIndexFor` gives.
std::int64_t newStatusBlockIndex(std::int64_t dataSize);

/// Little-endian 16-bit field access of a status block.
int readInt16(const std::uint8_t* bytes);
void writeInt16(std::uint8_t* bytes, int value);
/// IEEE single-precision field access of a status block.
float readSingle(const std::uint8_t* bytes);
void writeSingle(std::uint8_t* bytes, float value);
/// Fills the status block fields from `info`'s description fields (marker included); batch
/// totals and bytes 190-255 are left as they are in `info.statusBlock`.
void storeStatusFields(DataFileInfo& info);

}  // namespace bramble
