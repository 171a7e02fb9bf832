// LISTFMT: the printed listing of a Version 7 format, one page per level and one of tables.
#include <cstdio>

#include "format/format_file.h"
#include "format/format_path.h"
#include "format/format_tasks.h"
#include "frame/context.h"
#include "frame/messages.h"
#include "frame/printer_lines.h"

namespace bramble {
namespace {

constexpr std::string_view kNotice = "Format is being printed!";
constexpr std::string_view kTitle = "DATA ENTRY FORMAT LISTING";
constexpr std::string_view kBatchTitle = "Batch Specifications";
constexpr std::string_view kBatchName = " Batch Name (Ex: BCHymm01)  . . . . . . .    ";
constexpr std::string_view kVerification = " Mandatory Verification (W/R) . . . . . .    ";
constexpr std::string_view kBalancing = " Mandatory Balancing    (W/R) . . . . . .    ";
constexpr std::string_view kFirstTotal = " Field Total Descriptions:   #1   . . . .    ";
constexpr std::string_view kAttributeHeads[] = {
    " Field      Start  Data  Adj/  Field  Field  Field  Pre-  Prefill",
    " Id     Lng  Pos   Type  Fill  Check  Type   Total  Fill  Value",
};

std::string stars(std::size_t count) { return std::string(count, '*'); }

// The listing line of a field: the attribute columns spaced out under their headings.
std::string attributeLine(std::string_view attributes) {
  std::string a(attributes);
  // Padding to 24 keeps every substr below in range; a string of exactly 24 characters gives an
  // empty prefill value.
  if (a.size() < 24) a.resize(24, ' ');
  // Columns are counted from 1 and both ends are included: columns(9, 11) takes three characters
  // from index 8.
  auto columns = [&](std::size_t from, std::size_t to) { return a.substr(from - 1, to - from + 1); };
  // Columns 19 to 24 are not listed; what follows column 24 is printed whole as the prefill value.
  return " " + columns(1, 6) + "  " + columns(7, 8) + "  " + columns(9, 11) + "    " + columns(12, 12) + "     " +
         columns(13, 13) + "     " + columns(14, 15) + "     " + columns(16, 16) + "      " + columns(17, 17) +
         "      " + columns(18, 18) + "    " + a.substr(24);
}

// Prints while it reads, in one forward pass. The reader cannot go back, so level() has to take
// every line of its level, even those it does not print, or the next read would start in the wrong
// place. `header` and `batch` must be filled before the first level() call, and tables() can only
// follow the last level.
struct Listing {
  FormatReader& in;
  LinePrinter& out;
  std::string date;
  std::string name;
  FormatHeader header;
  BatchLine batch;

  void pageTop() {
    out.control("\n");
    out.endLine();
    out.text(" " + date);
    out.column(26);
    out.text(kTitle);
    out.control("\n\n");
    out.endLine();
  }

  void batchSpecifications() {
    out.control("\n");
    out.endLine();
    out.text(stars(79));
    out.control("\n\n");
    out.endLine();
    out.column(26);
    out.text(kBatchTitle);
    out.control("\n\n");
    out.endLine();
    out.text(std::string(kBatchName) + batch.batchName());
    out.control("\n");
    out.endLine();
    out.line(std::string(kVerification) + batch.verification());
    out.text(std::string(kBalancing) + batch.balancing());
    out.control("\n");
    out.endLine();
    for (int k = 1; k <= 9; ++k) {
      // The 29 blanks are as wide as the text before "#1" in kFirstTotal, so "#2" to "#9" line up
      // below it.
      std::string label = k == 1 ? std::string(kFirstTotal)
                                 : std::string(29, ' ') + "#" + std::to_string(k) + "   . . . .    ";
      out.line(label + batch.totalDescription(k));
    }
  }

  // A field's line and, for the record code field or a range check, the line below it.
  void field(int number, const FieldLine& line) {
    out.line(attributeLine(line.attributes));
    std::string a = line.attributes;
    // A short attribute string is padded so that columns 14, 15 and 18 can be looked at; a blank
    // there matches neither test.
    a.resize(std::max<std::size_t>(a.size(), 18), ' ');
    // Only the first field of a level can be the record code field, marked by "C" in column 18; an
    // "R" in either field check column means a range. Both notes may share the one line.
    const bool recordCode = number == 1 && a[17] == 'C';
    const bool ranged = a[13] == 'R' || a[14] == 'R';
    if (!recordCode && !ranged) return;
    if (recordCode) out.text(" RECORD CODE");
    if (ranged) {
      out.column(25);
      out.text("Ranges  " + line.rangeLow + " to " + line.rangeHigh);
    }
    out.endLine();
  }

  ErrorCode statements(std::string_view title, int count, const FieldIds& ids) {
    if (count > 0) out.line(std::string(title) + stars(64));
    std::string line;
    // Nothing in the file marks the end of the statements: `count` from the level header alone
    // decides how many lines belong to them, and a wrong count would shift all later reads.
    for (int i = 0; i < count; ++i) {
      if (ErrorCode code = in.readRawLine(line)) return code;
      out.line(detokenise(line, ids));
    }
    return kOk;
  }

  ErrorCode level(int number) {
    LevelHeader level;
    std::string heading;
    ErrorCode code = in.readLevelHeader(level);
    // The heading is taken for level 0 as well, though only later levels print it, because the
    // field lines come after it.
    if (code == kOk) code = in.readLevelHeading(heading);
    if (code != kOk) return code;

    pageTop();
    out.text(" Format Name  : " + name);
    out.column(28);
    out.line("Current Level:  " + std::to_string(number) + " ");
    out.text(" Record Length: " + header.recordLength);
    out.column(28);
    out.text("Initial Level: " + header.initialLevel);
    out.column(51);
    out.text("CR/LF: " + header.crLf);

    FieldIds ids;
    FieldLine line;
    if (number == 0) {
      batchSpecifications();
      // Level 0 shows batch specifications instead of its fields. Their lines are read and dropped
      // to reach the edit lines, and `ids` stays empty for its statements.
      for (int f = 0; f < level.fieldCount; ++f) {
        if ((code = in.readFieldLine(line))) return code;
      }
    } else {
      out.column(62);
      out.line("Format Code: " + level.formatCode);
      out.text(" Next Level   : " + level.nextLevel);
      out.column(28);
      out.text("Record Title : " + level.recordTitle);
      out.control("\n");
      out.endLine();
      out.line("*** Headings **" + stars(64));
      const std::string image = decodeHeading(heading);
      for (int row = 1; row <= kHeadingRows; ++row) out.line(headingRow(image, row));
      out.text("*** Attributes " + stars(64));
      out.control("\n");
      out.endLine();
      for (std::string_view head : kAttributeHeads) out.line(head);
      for (int f = 0; f < level.fieldCount; ++f) {
        if ((code = in.readFieldLine(line))) return code;
        // Field 1 goes to entry 0, the order detokenise expects. The index stays inside the 50
        // entries because readLevelHeader refuses larger counts. The ids must be complete before
        // the statements are printed, as an edit line may name any field of the level.
        ids[static_cast<std::size_t>(f)] = fieldIdOf(line.attributes);
        field(f + 1, line);
      }
    }
    if (level.editCount > 0) out.endLine();
    if ((code = statements("*** Edits *****", level.editCount, ids))) return code;
    if ((code = statements("*** Reformats *", level.reformatCount, ids))) return code;
    out.control("\f");
    // A printer failure is returned like a read failure, which ends the loop over the levels.
    return out.failure();
  }

  ErrorCode tables() {
    pageTop();
    out.text("Table Definitions");
    out.control("\n");
    out.endLine();
    out.line("*** Tables " + stars(68));
    std::string line;
    // A final end-of-file mark counts as the end, so it is not printed as a table line.
    while (!in.atEnd()) {
      if (ErrorCode code = in.readRawLine(line)) return code;
      out.line(line);
    }
    out.control("\f");
    return out.failure();
  }
};

std::string listingDate(const DateTime& now) {
  char text[16];
  // The remainders bound the width of each number, so the text fits the 16 bytes whatever the
  // clock returns; 3 July 2024 gives "07-03-2024".
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", now.month % 100, now.day % 100, now.year % 10000);
  return text;
}

}  // namespace

void listFormatTask(Context& ctx) {
  FormatReader in(ctx.formatFile);
  LinePrinter out(ctx.os.printer);
  Listing listing{in, out, listingDate(ctx.os.clock.now()), formatDisplayName(ctx.formatPath), {}, {}};

  ErrorCode code = in.readHeader(listing.header);
  if (code == kOk) code = in.readBatchLine(listing.batch);
  if (code == kOk) {
    setPair(ctx, 6);
    ctx.os.screen.write(kNotice);
    setPair(ctx, 4);
    for (int level = 0; code == kOk && level <= listing.header.lastLevel; ++level) code = listing.level(level);
    // The tables page is left out when nothing follows the last level.
    if (code == kOk && !in.atEnd()) code = listing.tables();
  }
  // The file is let go on success and failure alike; `in` must not be read after this.
  ctx.formatFile.release();
  // What was printed before a failure stays printed.
  ErrorCode printed = out.flush();
  ErrorCode finished = ctx.os.printer.finish();
  // Flush and finish have both run by now, whatever happened before. The earliest failure is the
  // one reported: reading or printing, then the flush, then the finish.
  if (code == kOk) code = printed;
  if (code == kOk) code = finished;
  if (code != kOk) giveUp(ctx, code, ctx.formatPath);
}

}  // namespace bramble
