// LISTOS: the operator statistics report on the printer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bramble {

struct Context;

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

/// The order of `lines`, each at most 24 bytes, in byte order of whole lines (a line before a
/// longer one it begins): for each place in that order, the index of the line that stands there.
/// The report takes the selected records in the order of their lines "key",n.
std::vector<std::uint32_t> byteOrder(const std::vector<std::string_view>& lines);

/// Runs the LISTOS task: selects, sorts and prints the history records.
void listosTask(Context& ctx);

}  // namespace bramble
