// The format file (.FMT): its items and raw lines, the Version 7 layout, the heading image and
// the token bytes of edit and reformat lines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/buffered_file.h"
#include "platform/error_code.h"

namespace bramble {

/// Format files are read through a buffer of this size, as the format-name check opens them.
inline constexpr std::size_t kFormatBufferSize = 8192;

inline constexpr int kMaxLevel = 32;
inline constexpr int kMaxFields = 50;
inline constexpr int kMaxStatementLines = 1100;  ///< edit lines, and reformat lines, of a file
inline constexpr int kHeadingRows = 18;
inline constexpr int kHeadingColumns = 79;
inline constexpr std::size_t kHeadingSize = kHeadingRows * kHeadingColumns;  ///< 1,422
inline constexpr char kEscape = 27;
/// A format whose counts lie beyond what a format can hold (levels, fields, edit and reformat
/// lines) is refused as a format that something is wrong with.
inline constexpr ErrorCode kDamagedFormat = kFormatUnusable;

/// The header line.
struct FormatHeader {
  std::string versionTag;    ///< "Version 7" or "Suspend 7" (older tags in older layouts)
  std::string recordLength;  ///< decimal digits, possibly with one leading blank
  std::string crLf;          ///< "Y" or "N"
  int lastLevel = 0;
  std::string initialLevel;
  int suspendValue = 0;  ///< only for a tag that begins "Suspend"

  bool suspended() const { return versionTag.rfind("Suspend", 0) == 0; }
};

/// True for the tags of the current layout, "Version 7" and "Suspend 7".
bool isVersion7(std::string_view versionTag);

/// The batch line: Batch Name, batch screen string, Mandatory Verification, Mandatory
/// Balancing and the nine Field Total Descriptions.
struct BatchLine {
  std::array<std::string, 13> items;

  const std::string& batchName() const { return items[0]; }
  const std::string& verification() const { return items[2]; }
  const std::string& balancing() const { return items[3]; }
  /// Field Total Description `k` (1-9).
  const std::string& totalDescription(int k) const { return items[static_cast<std::size_t>(3 + k)]; }
};

/// The batch line of a format converted from a layout that had none.
BatchLine convertedBatchLine();

/// The level header line.
struct LevelHeader {
  std::string recordTitle;
  int fieldCount = 0;
  std::string nextLevel;
  bool nextLevelBare = false;  ///< written as a bare integer, as converted old formats hold it
  int highestPosition = 0;
  int editCount = 0;
  std::array<int, 3> reserved{};
  int reformatCount = 0;
  std::string formatCode;
};

/// One field line: the attribute string and the bounds of its range check.
struct FieldLine {
  std::string attributes;
  std::string rangeLow;
  std::string rangeHigh;
};

/// A whole level, as MERGE and the sample formats handle it.
struct FormatLevel {
  LevelHeader header;
  std::string heading;  ///< the encoded heading string
  std::vector<FieldLine> fields;
  std::vector<std::string> edits;      ///< token bytes, without CR LF
  std::vector<std::string> reformats;  ///< token bytes, without CR LF
};

/// A whole Version 7 format.
struct FormatFile {
  FormatHeader header;
  BatchLine batch;
  std::vector<FormatLevel> levels;  ///< levels 0 to header.lastLevel
  std::vector<std::string> tables;  ///< the table section, one entry per line
};

/// Reads a format file strictly front to back: items, raw lines, heading bytes, and the parts
/// of the Version 7 layout built from them. Every read fails with 62 at the end of the file.
class FormatReader {
 public:
  explicit FormatReader(File& file, std::size_t bufferSize = kFormatBufferSize);

  /// One text item, quoted or not; `quoted` tells which it was.
  ErrorCode readText(std::string& text, bool* quoted = nullptr);
  /// One integer item; 255 when it does not fit 16 bits.
  ErrorCode readInteger(int& value);
  /// One raw line, without its CR and the byte after it.
  ErrorCode readRawLine(std::string& line);
  /// Exactly `length` bytes and the two bytes (CR LF) after them.
  ErrorCode readHeading(int length, std::string& heading);
  /// True when nothing but a final end-of-file mark (26) is left.
  bool atEnd();

  /// The header line: five items, and the suspend value after a "Suspend 7" tag; 236 for a tag
  /// other than "Version 7" and "Suspend 7", 255 for a last level beyond 0 to 32.
  ErrorCode readHeader(FormatHeader& header);
  ErrorCode readBatchLine(BatchLine& batch);
  /// The ten items of a level header line; 255 for counts beyond a level's limits.
  ErrorCode readLevelHeader(LevelHeader& level);
  /// A heading length line and the heading string after it.
  ErrorCode readLevelHeading(std::string& heading);
  ErrorCode readFieldLine(FieldLine& field);
  /// The rest of a level after its header line: heading, fields, edit and reformat lines.
  ErrorCode readLevelBody(FormatLevel& level);

 private:
  // The next byte (`ahead` 0) or the one after it (1) without taking it; false at the end of
  // the file.
  bool peek(char& byte, std::size_t ahead = 0);
  void take();
  ErrorCode skipToItem();
  void endItem();
  // What a read that finds the end reports: a failure of the file itself, else 62.
  ErrorCode endOfFile() const { return failure_ != kOk ? failure_ : kInputPastEnd; }

  BufferedReader in_;
  // The bytes looked at and not yet taken: a reader looks at most two ahead.
  std::array<char, 2> ahead_{};
  std::size_t aheadCount_ = 0;
  bool exhausted_ = false;
  ErrorCode failure_ = kOk;
};

/// Reads a whole Version 7 format: header, batch line, every level and the table section.
ErrorCode readFormat(FormatReader& in, FormatFile& format);

/// Writes a format file in the form every writer of this system produces: text items quoted,
/// integers bare, items of a line separated by commas, every line ended by CR LF. A text item
/// that holds a quote would be read back as other items: its line is not written, and refused
/// with `kDamagedFormat`.
class FormatWriter {
 public:
  explicit FormatWriter(BufferedWriter& out) : file_(&out) {}
  explicit FormatWriter(std::string& out) : text_(&out) {}

  /// Adds a text item to the current line.
  FormatWriter& text(std::string_view item);
  /// Adds an integer item to the current line.
  FormatWriter& integer(long item);
  /// Ends the current line.
  ErrorCode endLine();
  /// Writes `bytes` as a line of their own.
  ErrorCode rawLine(std::string_view bytes);

  ErrorCode writeHeader(const FormatHeader& header);
  ErrorCode writeBatchLine(const BatchLine& batch);
  ErrorCode writeLevelHeader(const LevelHeader& level);
  /// The heading length line and the heading string.
  ErrorCode writeHeading(std::string_view heading);
  ErrorCode writeFieldLine(const FieldLine& field);
  /// Heading, fields, edit and reformat lines of a level (not its header line).
  ErrorCode writeLevelBody(const FormatLevel& level);
  ErrorCode writeFormat(const FormatFile& format);

 private:
  void separate();

  BufferedWriter* file_ = nullptr;
  std::string* text_ = nullptr;
  std::string line_;
  bool itemsOnLine_ = false;
  bool unwritable_ = false;  // the line holds a text item that cannot be quoted
};

/// The heading image of a heading string: 1,422 characters, 18 rows of 79.
std::string decodeHeading(std::string_view heading);

/// The heading string of a heading image (shorter images count as padded with blanks).
std::string encodeHeading(std::string_view image);

/// Row `row` (1-18) of a heading image.
std::string headingRow(std::string_view image, int row);

/// The token table: entry `index` (1-69) is the text of token `index`; "" when empty or
/// outside the table.
std::string_view tokenText(int index);

/// The Field Ids a level's edit and reformat lines name: field n is entry n - 1.
using FieldIds = std::array<std::string, kMaxFields>;

/// The Field Id of an attribute string (columns 1-6), trailing blanks removed.
std::string fieldIdOf(std::string_view attributes);

/// The listing text of an edit or reformat line: 79 characters.
std::string detokenise(std::string_view line, const FieldIds& fieldIds);

}  // namespace bramble
