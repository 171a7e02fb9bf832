// Builds formats with reformats from statement text, so that a test reads as the reformat it
// runs: "**R1 80", "IF CODE = 'A', 'B' THEN SET AMT = AMT * 2 ELSE EXIT", "WRITE NAME; RECADV".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data_file_builder.h"
#include "format/format_file.h"
#include "format_builder.h"

namespace bramble::fixture {

/// The token bytes of one reformat line written as its listing reads. Words are the token
/// table's texts, *WF0-*WF29, **R1-**R9 and the Field Ids of `fields` (field n is entry n - 1);
/// any other word is an undefined field. 'text' is a quoted literal, a number (-1 after an
/// operator or a keyword) a number literal, and #n the token byte n as it stands.
std::string assembleLine(std::string_view text, const std::vector<std::string>& fieldIds);

/// One level of a format for reformatting.
struct ReformatLevel {
  std::string formatCode;
  std::string nextLevel = "1";
  std::vector<FieldSpec> fields;
  std::vector<std::string> reformats;  ///< statement texts, assembled with the level's Field Ids
  std::string title{};                 ///< "Level n" when empty
  std::vector<std::string> heading{};  ///< screen rows from row 1 on
};

/// A Version 7 format of `levels` (levels 1 on; level 0 is an empty batch level).
struct ReformatFormatSpec {
  int recordLength = 80;
  bool crLf = false;
  std::string initialLevel = "1";
  std::vector<ReformatLevel> levels;
};

/// The format `spec` describes, ready for the format writer.
FormatFile reformatFormat(const ReformatFormatSpec& spec);

/// The sample timecard format HOURS: employee and week records; reformat 1 makes pay slips,
/// reformat 2 a list of the hours.
FormatFile sampleHoursFormat();

/// A data file of format HOURS: three employees, their weeks (one a correction of minus four
/// hours) and a deleted record.
DataFileSpec sampleHoursData();

}  // namespace bramble::fixture
