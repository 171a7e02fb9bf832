/*
 * Works out the layout and counts of a data file, and encodes the two places that hold them: a
 * binary status block at the end of the file and a closing record that starts with SUB. Reading
 * tries the status block first and falls back to a backward search for the closing record. Both
 * paths fill one DataFileInfo, and what a status block claims is accepted as read. The pre-task
 * checks then compare the record count with the place of the closing record before a task goes on.
 * The writing functions produce the same forms that the reading functions decode.
 */
#include "datafile/data_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "frame/context.h"
#include "frame/messages.h"
#include "frame/task_files.h"
#include "frame/text_format.h"
#include "platform/file_system.h"

namespace bramble {
namespace {

constexpr int kScanBlock = 128;
// Bytes of the following block kept behind the current one, so that a closing record whose mark
// stands near a block's end can still be read through its numbers.
constexpr int kCarryLength = 20;
// Blocks of nothing but blanks do not count towards this limit; blocks of NUL do.
constexpr int kMaxBlocksWithoutMark = 20;
constexpr std::size_t kHeadLength = 1028;

// Reads the 128-byte blocks of a file from its end towards its start, a large piece at a time.
class BackwardBlocks {
 public:
  BackwardBlocks(File& file, std::int64_t fileSize) : file_(file), fileSize_(fileSize) {}

  // Block n (1-based) into `out`; bytes past the end of the file are NUL.
  ErrorCode read(std::int64_t n, char* out) {
    std::int64_t offset = (n - 1) * kScanBlock;
    // The first call loads too, since the piece starts out empty.
    if (offset < start_ || offset + kScanBlock > start_ + static_cast<std::int64_t>(piece_.size())) {
      // The new piece ends with the block asked for, so that the blocks before it, which the
      // backward scan wants next, are already in memory. For a file of 300 bytes, block 3 starts
      // at 256 and the piece runs to 384, with bytes 300 to 383 left NUL by the fill below.
      std::int64_t end = std::min<std::int64_t>(offset + kScanBlock, ((fileSize_ + kScanBlock - 1) / kScanBlock) * kScanBlock);
      start_ = std::max<std::int64_t>(0, end - kPiece);
      piece_.assign(static_cast<std::size_t>(end - start_), '\0');
      std::size_t got = 0;
      if (ErrorCode code = file_.readAt(start_, piece_.data(), piece_.size(), got)) return code;
    }
    std::memcpy(out, piece_.data() + (offset - start_), kScanBlock);
    return kOk;
  }

 private:
  static constexpr std::int64_t kPiece = 64 * 1024;
  File& file_;
  std::int64_t fileSize_;
  std::int64_t start_ = 0;
  std::vector<char> piece_;
};

// The number written at `from` in `text` up to the next blank, and not past `end`; `found`
// tells whether one followed. Without a blank, `fallback` characters are read (0: none,
// giving 0).
long numberUpToBlank(const std::string& text, std::size_t from, std::size_t fallback, bool& found,
                     std::size_t end = std::string::npos) {
  if (from >= text.size() || from >= end) {
    found = false;
    return 0;
  }
  std::size_t blank = text.find(' ', from);
  found = blank != std::string::npos;
  std::string field = found ? text.substr(from, blank - from) : text.substr(from, fallback);
  if (end != std::string::npos && field.size() > end - from) field.resize(end - from);
  return roundToWhole(readNumber(field));
}

// Counts a minus sign as well, so it gives the width of a number as std::to_string writes it; the
// caller steps over a field with this width plus one for the blank.
std::size_t digitCount(long value) { return std::to_string(value).size(); }

std::string fieldText(const std::uint8_t* bytes, std::size_t length) {
  return std::string(reinterpret_cast<const char*>(bytes), length);
}

void readStatusBlock(DataFileInfo& info) {
  using namespace status_field;
  const std::uint8_t* b = info.statusBlock.data();
  info.recLength = readInt16(b + kRecLength);
  info.hasCrLf = readInt16(b + kHasCrLf) != 0;
  info.nextRecord = readInt16(b + kNextRecord);
  info.activeCount = readInt16(b + kActiveCount);
  info.verifiedCount = readInt16(b + kVerifiedCount);
  info.verifyPosition = readInt16(b + kVerifyPosition);
  info.keyOperator = fieldText(b + kKeyOperator, 3);
  info.verifyOperator = fieldText(b + kVerifyOperator, 3);
  info.processedDate = readSingle(b + kProcessedDate);
  info.fileStatus = fieldText(b + kFileStatus, 4);
  info.verifyRule = static_cast<char>(b[kVerifyRule]);
  info.balanceRule = static_cast<char>(b[kBalanceRule]);
  info.formatName = fieldText(b + kFormatName, 8);
  // The block has no flag for format codes: a name that sorts above eight blanks means that
  // records carry them. A name of NUL bytes sorts below blanks and so means none.
  info.hasFormatCode = info.formatName > std::string(8, ' ');
  info.hasStatusBlock = true;
  // A record length of 80 with CR LF and format codes gives 84 bytes for each record in the file.
  info.physLength = info.recLength + (info.hasCrLf ? 2 : 0) + (info.hasFormatCode ? 2 : 0);
}

ErrorCode readClosingRecord(File& file, DataFileInfo& info) {
  char head[kHeadLength] = {};
  std::size_t got = 0;
  if (ErrorCode code = file.readAt(0, head, kHeadLength, got)) return code;
  // An empty file is refused here as well, since `head` stays NUL when nothing is read.
  if (head[0] == 0 || head[0] == kClosingMark) return kNotDataFile;
  info.hasCrLf = std::string_view(head, kHeadLength).find("\r\n") != std::string_view::npos;

  BackwardBlocks blocks(file, info.fileSize);
  std::int64_t n = (info.fileSize + kScanBlock - 1) / kScanBlock;
  std::string carry(kCarryLength, ' ');
  std::string text;
  std::size_t mark = std::string::npos;
  int blocksWithoutMark = 0;
  for (;;) {
    if (n == 0) return kNotDataFile;
    char block[kScanBlock];
    if (ErrorCode code = blocks.read(n, block)) return code;
    // Blank blocks are passed over without touching `carry`, which keeps the start of the last
    // block that was not blank.
    if (std::all_of(block, block + kScanBlock, [](char c) { return c == ' '; })) {
      --n;
      continue;
    }
    text.assign(block, kScanBlock);
    text += carry.substr(0, kCarryLength);
    // `text` holds this block and 20 carried bytes, but just its first 20 are taken in the next
    // round, so the carry does not grow.
    carry = text;
    // The first mark in the block wins when it holds several. A mark within the carried bytes
    // would have ended the scan one round earlier.
    mark = text.find(kClosingMark);
    if (mark != std::string::npos) break;
    if (n == 1) return kNotDataFile;
    // Twenty blocks without a mark are tolerated; the twenty-first ends the search, which bounds
    // the work on a large file of another kind.
    if (++blocksWithoutMark > kMaxBlocksWithoutMark) return kNotDataFile;
    --n;
  }

  std::size_t q = mark + 1;
  if (text.compare(q, 2, "FC") == 0) {
    info.hasFormatCode = true;
    q += 2;
  }
  bool found = false;
  const std::size_t lengthAt = q;
  // Read without a limit at first, because the record's end can be worked out only from this
  // length; the second reading below applies the limit.
  long length = numberUpToBlank(text, q, 4, found);
  if (length < kMinRecordLength || length > kMaxRecordLength) return kNotDataFile;
  info.recLength = static_cast<int>(length);
  // The record ends where its length puts its end: its digits read no further. A length that
  // needs digits past it is no record's length.
  const std::size_t end = mark + static_cast<std::size_t>(length + (info.hasCrLf ? 2 : 0) + (info.hasFormatCode ? 2 : 0));
  if (numberUpToBlank(text, lengthAt, 4, found, end) != length) return kNotDataFile;
  // For a record of SUB and "FC80 12 5 ", the length 80 moves `q` by 3 to the verified count 12,
  // which moves it by 3 again to the position 5. A count with no blank after it is taken as 0.
  q += digitCount(length) + 1;
  long verified = numberUpToBlank(text, q, 0, found, end);
  if (!found) verified = 0;
  q += digitCount(verified) + 1;
  long position = numberUpToBlank(text, q, 0, found, end);
  if (!found) position = 0;
  // Kept within 16 bits, the width these two fields have in a status block.
  info.verifiedCount = static_cast<int>(std::clamp(verified, -32768L, 32767L));
  info.verifyPosition = static_cast<int>(std::clamp(position, -32768L, 32767L));

  info.physLength = info.recLength + (info.hasCrLf ? 2 : 0) + (info.hasFormatCode ? 2 : 0);
  double before = static_cast<double>((n - 1) * kScanBlock + static_cast<std::int64_t>(mark));
  info.closingRecordOffset = static_cast<std::int64_t>(before);
  // The record number follows from the mark's place: at byte 840 with 84-byte records it is 840 /
  // 84 + 1 = 11, so 10 records come before it. A mark at 850 also rounds to 11, and
  // closingRecordInPlace then refuses it because 10 * 84 is not 850.
  long next = roundToWhole(before / info.physLength + 1);
  info.nextRecord = static_cast<int>(std::min<long>(next, 2000000000L));
  info.activeCount = info.nextRecord - 1;
  info.hasStatusBlock = false;
  info.formatName = info.hasFormatCode ? "Unknown " : "        ";
  return kOk;
}

// The closing record of a file with a status block stands where the block's counts put it,
// before the block; `closingRecordOffset` is that place when its first byte is the SUB mark,
// else -1. Read, the counts of a block that does not belong to its records would give records
// shifted against their data.
ErrorCode findClosingMark(File& file, DataFileInfo& info) {
  info.closingRecordOffset = -1;
  const std::int64_t offset = static_cast<std::int64_t>(info.nextRecord - 1) * info.physLength;
  // Counts that point before the file or into the block are no read error: the offset stays -1 and
  // kOk is returned, so STATUS can still show such a file.
  if (offset < 0 || offset >= (info.statusBlockIndex - 1) * kStatusBlockSize) return kOk;
  char mark = 0;
  std::size_t got = 0;
  if (ErrorCode code = file.readAt(offset, &mark, 1, got)) return code;
  if (got == 1 && mark == kClosingMark) info.closingRecordOffset = offset;
  return kOk;
}

}  // namespace

int readInt16(const std::uint8_t* bytes) {
  // Low byte first, and the cast through int16_t restores the sign: FF FF gives -1.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

// Keeps the low 16 bits alone, so a value above 32767 comes back negative from readInt16: 40000 is
// read as -25536.
void writeInt16(std::uint8_t* bytes, int value) {
  auto v = static_cast<std::uint16_t>(value);
  bytes[0] = static_cast<std::uint8_t>(v & 0xFF);
  bytes[1] = static_cast<std::uint8_t>(v >> 8);
}

float readSingle(const std::uint8_t* bytes) {
  // The bits are put together by shifts, so the stored order is low byte first whatever the host's
  // own order is.
  std::uint32_t bits = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                       (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void writeSingle(std::uint8_t* bytes, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::int64_t statusBlockIndexFor(std::int64_t fileSize) {
  // A remainder of two bytes or more counts as a block, since the two marker bytes are enough to
  // recognise one; a single byte left over does not.
  return fileSize / kStatusBlockSize + (fileSize % kStatusBlockSize >= 2 ? 1 : 0);
}

std::int64_t newStatusBlockIndex(std::int64_t dataSize) { return statusBlockIndexFor(dataSize) + 1; }

ErrorCode readDataFileInfo(FileSystem& files, std::string_view name, DataFileInfo& info) {
  info = DataFileInfo{};
  File file;
  // A directory, FIFO or device under the name is no data file.
  if (ErrorCode code = files.open(name, OpenMode::kRead, file)) return code == kNotRegularFile ? kNotDataFile : code;
  return readDataFileInfo(file, info);
}

ErrorCode readDataFileInfo(File& file, DataFileInfo& info) {
  info = DataFileInfo{};
  if (ErrorCode code = file.size(info.fileSize)) return code;
  std::int64_t k = statusBlockIndexFor(info.fileSize);
  if (k >= 1) {
    std::size_t got = 0;
    info.statusBlock.fill(0);
    if (ErrorCode code = file.readAt((k - 1) * kStatusBlockSize, info.statusBlock.data(), kStatusBlockSize, got)) {
      return code;
    }
    // ESC and "S" decide between the two forms. Without them the bytes read are plain data, so
    // they are cleared before the closing record is searched for.
    if (got >= 2 && info.statusBlock[0] == 27 && info.statusBlock[1] == 'S') {
      info.statusBlockIndex = k;
      readStatusBlock(info);
      return findClosingMark(file, info);
    }
    info.statusBlock.fill(0);
  }
  return readClosingRecord(file, info);
}

bool statusBlockFits(const DataFileInfo& info) {
  // Without a block the counts were derived from the closing record's own place, so there is
  // nothing to compare here.
  if (!info.hasStatusBlock) return true;
  if (info.recLength < kMinRecordLength || info.recLength > kMaxRecordLength) return false;
  if (info.nextRecord < 1 || info.activeCount < 0 || info.activeCount > info.nextRecord - 1) return false;
  if (info.statusBlockIndex * kStatusBlockSize > info.fileSize) return false;  // the block was cut short
  // The records before the closing one must end no later than the block begins. The product is
  // taken in 64 bits because the counts come straight from the file.
  return static_cast<std::int64_t>(info.nextRecord - 1) * info.physLength <=
         (info.statusBlockIndex - 1) * kStatusBlockSize;
}

bool closingRecordInPlace(const DataFileInfo& info) {
  return info.closingRecordOffset == static_cast<std::int64_t>(info.nextRecord - 1) * info.physLength;
}

namespace {

// The end of the pre-task check, whose reading gave `code`.
bool finishCheck(Context& ctx, const std::string& name, ErrorCode code) {
  const std::string& word = ctx.params.commandWord;
  // STATUS skips the consistency checks, so it can report on a file whose counts and records
  // disagree. A read error still fails it, without a message from here.
  if (code == kOk && word != "STATUS" && !(statusBlockFits(ctx.dataFile) && closingRecordInPlace(ctx.dataFile))) {
    code = kNotDataFile;
  }
  if (code == kOk) return true;
  if (word == "MENUSPC") {
    ctx.errorReported = true;
  } else if (word != "STATUS") {
    showMessage(ctx, code, name);
  }
  ctx.taskFailed = true;
  return false;
}

}  // namespace

bool checkDataFile(Context& ctx, const std::string& name) {
  ctx.taskFailed = false;
  return finishCheck(ctx, name, readDataFileInfo(ctx.os.files, name, ctx.dataFile));
}

bool checkDataFile(Context& ctx, const std::string& name, FileUse use, File& held) {
  ctx.taskFailed = false;
  // Cleared before the open, so that a failed open does not leave the previous file's details in
  // the context.
  ctx.dataFile = DataFileInfo{};
  ErrorCode code = openTaskFile(ctx, name, use, held);
  if (code == kNotRegularFile) code = kNotDataFile;  // a directory, FIFO or device
  if (code == kOk) code = readDataFileInfo(held, ctx.dataFile);
  if (finishCheck(ctx, name, code)) return true;
  // On success `held` stays open for the task that follows; on failure it is given up here.
  held.release();
  return false;
}

std::string closingRecord(bool hasFormatCode, int recLength, int verifiedCount, int verifyPosition, int physLength,
                          bool withCounts) {
  std::string text(1, kClosingMark);
  if (hasFormatCode) text += "FC";
  text += std::to_string(recLength);
  // The blank at the end matters: the reader takes a count as 0 unless a blank follows it.
  if (withCounts) text += " " + std::to_string(verifiedCount) + " " + std::to_string(verifyPosition) + " ";
  // Fills up with NUL, or cuts, to one record's length. Length 80 with format codes and counts 12
  // and 5 makes 11 characters, followed by 73 NULs when `physLength` is 84.
  text.resize(static_cast<std::size_t>(std::max(physLength, 0)), '\0');
  return text;
}

void storeStatusFields(DataFileInfo& info) {
  using namespace status_field;
  // Writes over the block already in `info`, so bytes outside these fields keep their values. The
  // physical length is not stored, and readStatusBlock derives it again from the length, the CR LF
  // flag and the format name.
  std::uint8_t* b = info.statusBlock.data();
  b[kMarker] = 27;
  b[kMarker + 1] = 'S';
  writeInt16(b + kRecLength, info.recLength);
  writeInt16(b + kHasCrLf, info.hasCrLf ? -1 : 0);
  writeInt16(b + kNextRecord, info.nextRecord);
  writeInt16(b + kActiveCount, info.activeCount);
  writeInt16(b + kVerifiedCount, info.verifiedCount);
  writeInt16(b + kVerifyPosition, info.verifyPosition);
  auto put = [&](int offset, const std::string& text, std::size_t width) {
    // Cut or padded with blanks to the exact width, so no byte of an older, longer text remains in
    // the field.
    std::string field = text.substr(0, width);
    field.resize(width, ' ');
    std::memcpy(b + offset, field.data(), width);
  };
  put(kKeyOperator, info.keyOperator, 3);
  put(kVerifyOperator, info.verifyOperator, 3);
  writeSingle(b + kProcessedDate, info.processedDate);
  put(kFileStatus, info.fileStatus, 4);
  b[kVerifyRule] = static_cast<std::uint8_t>(info.verifyRule);
  b[kBalanceRule] = static_cast<std::uint8_t>(info.balanceRule);
  put(kFormatName, info.formatName, 8);
}

}  // namespace bramble
