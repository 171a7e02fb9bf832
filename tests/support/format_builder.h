// Builds format files for tests and the sample data: Version 7 through the format writer, and
// the older layouts that the conversion reads.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "format/format_file.h"

namespace bramble::fixture {

class TestPlatform;

/// The bytes of a Version 7 format.
std::string formatBytes(const FormatFile& format);

/// Reads the format in file `name` of the platform's directory through the format reader.
ErrorCode readFormatFile(TestPlatform& platform, const std::string& name, FormatFile& format);

/// A heading image (18 rows of 79) with `rows` written from row 1 on.
std::string headingImage(const std::vector<std::string>& rows);

/// A field line: attribute columns given one by one, as a definer writes them.
struct FieldSpec {
  std::string id{};       ///< columns 1-6
  int length = 1;         ///< columns 7-8
  int start = 1;          ///< columns 9-11
  char dataType = 'A';    ///< column 12
  char adjFill = ' ';     ///< column 13
  std::string check{};    ///< columns 14-15
  char fieldType = ' ';   ///< column 16
  char fieldTotal = ' ';  ///< column 17
  char preFill = ' ';     ///< column 18
  int row = 7;            ///< columns 19-20
  int column = 1;         ///< columns 21-22
  std::string prefillValue{};
  std::string rangeLow{};
  std::string rangeHigh{};
};
FieldLine fieldLine(const FieldSpec& spec);

/// Token bytes: each argument is a token byte or, as a string, bytes taken as they stand.
std::string tokens(std::initializer_list<std::string> parts);
std::string token(int byte);

/// The sample payroll format: four levels with headings, a record code, ranges, edits with a
/// label, reformats and a table section.
FormatFile samplePayrollFormat();

/// A small suspended format (expense claims): a batch level, one record level and a table.
FormatFile sampleClaimsFormat();

/// A field of the oldest layouts (Version 3 and untagged), sixteen items.
struct OldField {
  std::string dataType = "A";
  std::string length = "1";
  std::string start = "1";
  std::string adjFill = " ";
  std::string check = " ";
  std::string fieldType = " ";
  std::string fieldTotal = " ";
  std::string preFill = " ";
  int screenRow = 8;
  int screenColumn = 1;
  std::string rangeLow;
  std::string rangeHigh;
  std::string prefillValue;
};

/// A level of an older layout; what a layout lacks is not written.
struct OldLevel {
  std::string title;
  std::string nextLevel = "2";
  int highestPosition = 0;
  std::array<int, 3> reserved{};
  std::string heading;                    ///< Versions 4 to 6
  std::vector<FieldLine> fields;          ///< Versions 4 to 6
  std::vector<std::string> edits;         ///< Versions 5 and 6
  std::array<std::string, 6> screenLines; ///< Version 3 and untagged
  std::vector<OldField> oldFields;        ///< Version 3 and untagged
};

/// A table of the untagged layout: its number and its entry lines.
struct OldTable {
  int number = 1;
  std::vector<std::string> entries;
};

/// A format of an older layout, chosen by its tag ("" is the untagged layout).
struct OldFormatSpec {
  std::string tag;
  std::string recordLength = "80";  ///< Version 3 and untagged: "Y" in it for CR/LF
  std::string crLf = "N";
  std::string initialLevel = "1";
  int suspendValue = 0;
  BatchLine batch;                    ///< Version 6
  std::vector<OldLevel> levels;       ///< levels 0 on; Version 3 and untagged: levels 1 on
  std::vector<std::string> tables;    ///< table lines, except for the untagged layout
  std::vector<OldTable> oldTables;    ///< untagged
};

/// The bytes of an older format.
std::string oldFormatBytes(const OldFormatSpec& spec);

/// One sample format of each older layout, with the file name it is kept under.
std::vector<std::pair<std::string, std::string>> sampleOldFormats();

}  // namespace bramble::fixture
