// LISTOS: the operator statistics report on the printer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error_code.h"

namespace bramble {

struct Context;
class File;

/// The figures of one report line, and the totals they are added into.
struct LineFigures {
  float records = 0;
  float strokes = 0;
  float seconds = 0;
  float totalSeconds = 0;
  float corrections = 0;

  void add(const LineFigures& other);
  /// True when the line is worth printing: records or total seconds are not 0.
  bool any() const { return records != 0 || totalSeconds != 0; }
};

/// The name and user columns of a report line, views of texts that outlive the line; an empty
/// column prints blank.
struct ReportColumns {
  std::string_view format;
  std::string_view file;
  std::string_view date;
  std::string_view user;
};

/// One line of the report without its line end: the name columns in the places of `order`
/// (1 format, 2 file, 3 date first), the type, the user column and the figures; a VFY line
/// also carries the corrections.
std::string reportLine(int order, const ReportColumns& columns, std::string_view type, const LineFigures& figures);

/// The name of a work file: `prefix` ("ZJDTA" or "ZJSRT"), the operator id with every
/// character that cannot stand in a file name replaced by "_", and ".SYS".
std::string workFileName(std::string_view prefix, std::string_view operatorId);

/// Writes the lines of work file `from` into the new file `to`, ascending in byte order of whole
/// lines; `order`, when given, gets for each written line its place (from 0) among the lines
/// read.
ErrorCode sortWorkFile(File& from, File& to, std::vector<std::uint32_t>* order = nullptr);

/// Runs the LISTOS task: selects, sorts and prints the history records.
void listosTask(Context& ctx);

}  // namespace bramble
