/*
 * Makes sample format files for the tests, as structures and as bytes. The present-day samples are
 * put together from levels: field descriptions become fixed-column lines, heading rows become one
 * encoded screen image, and the header's counts are derived from the lists given. Edit and
 * reformat statements are strings of token bytes mixed with plain text. formatBytes() hands a
 * finished structure to FormatWriter, while oldFormatBytes() writes the earlier layouts itself,
 * line by line, and picks the items of each layout by its tag; sampleOldFormats() feeds it one
 * specification per layout.
 */
#include "format_builder.h"

#include "test_platform.h"

#include <algorithm>
#include <cstdlib>

namespace bramble::fixture {
namespace {

// Pads but never cuts: 6 in width 2 gives " 6", while 120 in width 2 stays "120" and would push
// the later columns of a field line to the right.
std::string rightAligned(int value, int width) {
  std::string text = std::to_string(value);
  return text.size() >= static_cast<std::size_t>(width) ? text : std::string(width - text.size(), ' ') + text;
}

// One level of the sample format.
FormatLevel level(const std::string& title, const std::string& nextLevel, const std::string& formatCode,
                  const std::vector<std::string>& heading, const std::vector<FieldSpec>& fields,
                  std::vector<std::string> edits = {}, std::vector<std::string> reformats = {}) {
  FormatLevel l;
  l.header.recordTitle = title;
  l.header.nextLevel = nextLevel;
  l.header.formatCode = formatCode;
  l.heading = encodeHeading(headingImage(heading));
  for (const FieldSpec& f : fields) {
    l.fields.push_back(fieldLine(f));
    // Record positions count from 1, so a field of 8 bytes at 45 ends at 52. The maximum is taken
    // over the fields, which therefore need not be listed in record order.
    l.header.highestPosition = std::max(l.header.highestPosition, f.start + f.length - 1);
  }
  l.header.fieldCount = static_cast<int>(l.fields.size());
  // Both counts must be taken before the lists are moved into the level below; a moved-from vector
  // no longer tells its size reliably.
  l.header.editCount = static_cast<int>(edits.size());
  l.header.reformatCount = static_cast<int>(reformats.size());
  l.edits = std::move(edits);
  l.reformats = std::move(reformats);
  return l;
}

// Token bytes used by the sample statements.
enum : int {
  kApostrophed = 1, kLiteral = 2, kBor = 20, kLabel = 21, kEor = 23, kPlus = 25, kMinus = 27, kTimes = 28,
  kEquals = 30, kGreater = 31, kIn = 36, kNi = 37, kSemicolon = 38, kComma = 39, kClear = 40, kError = 41,
  kGoto = 43, kIf = 44, kSet = 46, kWarn = 47, kThen = 50, kExit = 54, kOpen = 68, kClose = 69,
  kLabelLiteral = 170,
};
// Fields are numbered from 1 in the order of their level's list, so field(5) is byte 175. field(0)
// would equal kLabelLiteral, and field(51) would equal reformat(1), so only 1 to 50 are distinct
// from both.
int field(int n) { return 170 + n; }
int reformat(int n) { return 220 + n; }

// The comma goes before each item but the first, so a line never ends in one; `first` belongs to
// the caller and carries over between calls.
void item(std::string& out, bool& first, const std::string& text) {
  if (!first) out += ',';
  first = false;
  out += text;
}

// Writes the items of one line: text items quoted, integers bare.
struct Line {
  // Appends straight to the caller's string, which must outlive the Line. Each output line needs a
  // new Line, since nothing sets `first` back to true.
  std::string& out;
  bool first = true;
  Line& text(const std::string& t) {
    // Nothing is escaped, so the text must not hold a double quote of its own.
    item(out, first, "\"" + t + "\"");
    return *this;
  }
  Line& integer(long v) {
    item(out, first, std::to_string(v));
    return *this;
  }
  // Returns nothing, so it can only close a chain of items.
  void end() { out += "\r\n"; }
};

void raw(std::string& out, const std::string& bytes) { out += bytes + "\r\n"; }

}  // namespace

std::string formatBytes(const FormatFile& format) {
  std::string bytes;
  FormatWriter writer(bytes);
  static_cast<void>(writer.writeFormat(format));  // a string takes every byte
  return bytes;
}

// When the file cannot be opened, its code is returned and `format` is left untouched. Otherwise
// the result is that of readFormat().
ErrorCode readFormatFile(TestPlatform& platform, const std::string& name, FormatFile& format) {
  File file;
  ErrorCode code = platform.files->open(name, OpenMode::kRead, file);
  if (code != kOk) return code;
  FormatReader in(file);
  return readFormat(in, format);
}

std::string headingImage(const std::vector<std::string>& rows) {
  // Starts as all blanks, so short and absent rows need no padding. Each row replaces exactly as
  // many characters as it brings, which keeps the image at kHeadingSize; longer rows are cut at
  // kHeadingColumns and rows past kHeadingRows are dropped.
  std::string image(kHeadingSize, ' ');
  for (std::size_t r = 0; r < rows.size() && r < kHeadingRows; ++r) {
    image.replace(r * kHeadingColumns, std::min<std::size_t>(rows[r].size(), kHeadingColumns),
                  rows[r].substr(0, kHeadingColumns));
  }
  return image;
}

// Builds the fixed columns: id 1-6, length 7-8, start 9-11, data type 12, adjust and fill 13,
// check 14-15, field type 16, total 17, prefill 18, row 19-20, column 21-22, two blanks, and the
// prefill value from 25 on. EMPNO with length 5 at position 3 thus begins "EMPNO  5  3N". The
// range limits stay outside this string.
FieldLine fieldLine(const FieldSpec& f) {
  std::string a = f.id;
  // Pads a short id and cuts one longer than six characters, so the columns behind it keep their
  // places.
  a.resize(6, ' ');
  a += rightAligned(f.length, 2) + rightAligned(f.start, 3);
  a += f.dataType;
  a += f.adjFill;
  std::string check = f.check;
  // The place within the two columns is kept: "R" becomes "R " while " R" stays as it is, and the
  // samples use both.
  check.resize(2, ' ');
  a += check;
  a += f.fieldType;
  a += f.fieldTotal;
  a += f.preFill;
  a += rightAligned(f.row, 2) + rightAligned(f.column, 2) + "  " + f.prefillValue;
  return FieldLine{a, f.rangeLow, f.rangeHigh};
}

// Values above 127 do not fit a signed char, hence the cast; the stored byte is the same.
std::string token(int byte) { return std::string(1, static_cast<char>(byte)); }

// Joins the parts without separators. In the samples, text after kApostrophed carries its own
// apostrophes and text after kLiteral or kLabelLiteral ends in a backquote, so the statement
// itself shows where the text stops.
std::string tokens(std::initializer_list<std::string> parts) {
  std::string bytes;
  for (const std::string& part : parts) bytes += part;
  return bytes;
}

FormatFile samplePayrollFormat() {
  FormatFile f;
  // Levels count from 0 here, so the 3 is the index of the last of the four levels pushed below.
  // It is written by hand and must follow any change in their number.
  f.header = {"Version 7", "80", "N", 3, "1", 0};
  // The names Hours, Gross Pay and Deductions stand in the order of the total digits 1, 2 and 3
  // that HOURS, GROSS and AMT carry in their field lines.
  f.batch.items = {"BCHymm01", std::string(1, kEscape) + "        ", "R", "W", "Hours", "Gross Pay", "Deductions",
                   "", "", "", "", "", ""};

  const std::string rule(79, '\xC4');  // a box-drawing line across the screen
  f.levels.push_back(level("Batch Header", "1", "", {"", " Batch date ......", " Clerk ......"},
                           {{"BDATE", 6, 1, 'N', ' ', "", ' ', ' ', ' ', 8, 20, "", "", ""},
                            {"CLERK", 3, 7, 'A', ' ', "", ' ', ' ', ' ', 9, 20, "", "", ""}}));

  // Heading row 1 belongs to screen row 7: " Employee No." is the third heading row and its field
  // EMPNO sits in row 9. Moving a heading means moving its field by as many rows. The fields join
  // without gaps, from RECCD at 1-2 to GROSS at 45-52, which makes 52 the highest position. The
  // statements name fields by their place in this list, so field(7) = field(5) * field(6) sets
  // GROSS from HOURS and RATE; inserting a field renumbers those behind it.
  FormatLevel employee = level(
      "Employee Record", "2", "01",
      {" Record Code", "", " Employee No.", " Name", " Department", "",
       " Hours worked                         Overtime over 60 hours is flagged",
       " Hourly rate", " Gross pay", "", "", "", "", "", "", "", rule,
       " PgDn=Next record   Esc=Skip field                        Alt+F10=End of batch"},
      {{"RECCD", 2, 1, 'A', ' ', "", ' ', ' ', 'C', 7, 15, "01", "", ""},
       {"EMPNO", 5, 3, 'N', 'R', "R", 'M', ' ', ' ', 9, 15, "", "10000", "99999"},
       {"NAME", 24, 8, 'A', 'L', "", 'M', ' ', ' ', 10, 15, "", "", ""},
       {"DEPT", 3, 32, 'N', 'Z', " R", ' ', ' ', 'D', 11, 15, "100", "100", "450"},
       {"HOURS", 4, 35, 'N', 'R', "R", ' ', '1', ' ', 13, 15, "", "0", "80"},
       {"RATE", 6, 39, 'N', 'R', "", ' ', ' ', ' ', 14, 15, "", "", ""},
       {"GROSS", 8, 45, 'N', 'R', "", ' ', '2', ' ', 15, 15, "", "", ""}},
      {tokens({token(kLabel), token(kLabelLiteral), "START`", token(kIf), token(field(5)), token(kGreater),
               token(kApostrophed), "'60'", token(kThen), token(kWarn), token(kApostrophed),
               "'Overtime above 60 hours'"}),
       tokens({token(kIf), token(field(4)), token(kIn), token(kApostrophed), "'100 200 450'", token(kThen),
               token(kGoto), token(kLiteral), "START`"}),
       tokens({token(kBor), token(kSet), token(field(7)), token(kEquals), token(field(5)), token(kTimes),
               token(field(6))}),
       tokens({token(kIf), token(kOpen), token(field(5)), token(kGreater), token(kApostrophed), "'40'",
               token(kClose), token(kThen), token(kSet), token(81), token(kEquals), token(field(5)), token(kMinus),
               token(kApostrophed), "'40'"}),
       tokens({token(kLabel), token(field(2)), token(kIf), token(field(2)), token(kEquals), token(kApostrophed),
               "'00000'", token(kThen), token(kError), token(kApostrophed), "'Employee number missing'",
               token(kSemicolon), token(kClear), token(field(3)), token(kEor)})},
      {tokens({token(reformat(1)), token(kLiteral), "80`"}),
       tokens({token(71), token(kEquals), token(field(2)), token(kComma), token(field(3))}),
       tokens({token(72), token(kEquals), token(field(7)), token(kPlus), token(121)}),
       tokens({token(reformat(2)), token(kLiteral), "40`"}),
       tokens({token(71), token(kEquals), token(field(2)), token(kComma), token(field(7))})});
  f.levels.push_back(employee);

  // Names itself as the next level, unlike the employee level, which leads here. The blank heading
  // rows put the rule in row 17, the same row as on the employee screen.
  f.levels.push_back(level(
      "Deduction Record", "2", "02",
      {" Record Code", "", " Deduction code", " Amount", "", "", "", "", "", "", "", "", "", "", "", "", rule,
       " PgDn=Next record   Alt+F10=End of batch"},
      {{"RECCD", 2, 1, 'A', ' ', "R", ' ', ' ', 'C', 7, 17, "02", "02", "03"},
       {"CODE", 3, 3, 'N', 'Z', "R", 'M', ' ', ' ', 9, 17, "", "100", "199"},
       {"AMT", 8, 6, 'N', 'R', "", ' ', '3', ' ', 10, 17, "", "", ""}},
      {tokens({token(kIf), token(field(2)), token(kNi), token(110 + 1), token(kThen), token(kError),
               token(kApostrophed), "'Unknown deduction code'"}),
       tokens({token(kIf), token(field(3)), token(kEquals), token(kApostrophed), "'X'", token(kThen),
               token(kExit)})},
      {tokens({token(reformat(1)), token(kLiteral), "80`"}),
       tokens({token(71), token(kEquals), token(field(2)), token(kSemicolon), token(72), token(kEquals),
               token(field(3))})}));

  f.levels.push_back(level("Batch Trailer", "0", "99", {" Record Code", "", " Records in batch"},
                           {{"RECCD", 2, 1, 'A', ' ', "", ' ', ' ', 'C', 7, 20, "99", "", ""},
                            {"COUNT", 5, 3, 'N', 'R', "", 'M', ' ', ' ', 9, 20, "", "", ""}}));

  // Shows both ways of laying out entries: table 1 has one code and text per line, table 2 runs
  // seven pairs together on a single line. The last entry of table 1 also holds a byte outside
  // ASCII.
  f.tables = {"** 1",
              "101,Federal tax",
              "102,State tax",
              "150,Union dues",
              "199,Pension \x9C",
              "** 2",
              "100,Administration,200,Toolroom,300,Assembly,400,Shipping,450,Maintenance,500,Canteen,600,Yard"};
  return f;
}

FormatFile sampleClaimsFormat() {
  FormatFile f;
  // The tag begins with "Suspend", and the last item is not zero, unlike in the payroll sample.
  // The 1 is again the index of the last level.
  f.header = {"Suspend 7", "64", "Y", 1, "1", 3};
  f.batch = convertedBatchLine();
  // A level without heading rows or fields: its heading image is all blanks and its counts are
  // zero.
  f.levels.push_back(level("Claims Batch", "1", "", {}, {}));
  f.levels.push_back(level(
      "Expense Claim", "1", "EC", {" Expense claim", "", " Claim no.", " Type", " Amount"},
      {{"RECCD", 2, 1, 'A', ' ', "", ' ', ' ', 'C', 7, 14, "EC", "", ""},
       {"CLAIM", 6, 3, 'N', 'Z', "", 'M', ' ', ' ', 9, 14, "", "", ""},
       {"TYPE", 1, 9, 'A', ' ', "R", ' ', ' ', ' ', 10, 14, "", "A", "F"},
       {"AMOUNT", 9, 10, 'N', 'R', "", ' ', '1', ' ', 11, 14, "", "", ""}},
      {tokens({token(kIf), token(field(3)), token(kNi), token(111), token(kThen), token(kError), token(kApostrophed),
               "'Unknown claim type'"})},
      {tokens({token(reformat(3)), token(kLiteral), "20`"}),
       tokens({token(71), token(kEquals), token(field(2)), token(kComma), token(field(4))})}));
  f.tables = {"** 1", "A,Travel", "B,Meals", "F,Other"};
  return f;
}

std::string oldFormatBytes(const OldFormatSpec& spec) {
  const std::string& tag = spec.tag;
  // The tag alone selects the layout. Version 5 and Suspend 5 set none of the version flags and
  // take the branches that remain: no free-format screen, no batch line, but a heading length and
  // edit statements.
  const bool untagged = tag.empty();
  const bool version3 = tag == "Version 3";
  const bool version4 = tag == "Version 4";
  const bool version6 = tag == "Version 6" || tag == "Suspend 6";
  const bool suspended = tag.rfind("Suspend", 0) == 0;
  const bool oldest = untagged || version3;
  // The oldest layouts count levels from 1, the later ones from 0, so two levels give 2 under
  // "Version 3" and 1 under "Version 5".
  const int lastLevel = static_cast<int>(spec.levels.size()) - (oldest ? 0 : 1);

  std::string out;
  Line header{out};
  // Without a tag the file opens directly with the record length.
  if (!untagged) header.text(tag);
  header.text(spec.recordLength);
  if (!oldest) header.text(spec.crLf);
  header.integer(lastLevel).text(spec.initialLevel);
  if (suspended) header.integer(spec.suspendValue);
  header.end();

  if (oldest) {
    // The old free-format screen, which the conversion replaces.
    int lines = std::atoi(spec.recordLength.c_str()) > 70 ? 9 : 8;
    // atoi() stops at the first character that is no digit, so a length of "120Y" counts as 120
    // and gives nine lines, while "64" gives eight.
    for (int i = 1; i <= lines; ++i) raw(out, "FREE FORMAT " + std::to_string(i));
  }
  if (version6) {
    Line batch{out};
    for (const std::string& text : spec.batch.items) batch.text(text);
    batch.end();
  }
  for (const OldLevel& l : spec.levels) {
    Line head{out};
    if (oldest) {
      // The next level is written as a bare number here but as quoted text in the later layouts.
      head.text(l.title).integer(static_cast<long>(l.oldFields.size())).integer(std::atoi(l.nextLevel.c_str()));
      head.end();
      for (const std::string& line : l.screenLines) raw(out, line);
      for (const OldField& f : l.oldFields) {
        Line items{out};
        items.text(f.dataType).text(f.length).text(f.start).text(f.adjFill).text(f.check).text(f.fieldType);
        // The two zeros, and the empty text that ends the line, hold places for which OldField has
        // no member; without them the line would fall short of sixteen items.
        items.text(f.fieldTotal).text(f.preFill).integer(f.screenRow).integer(f.screenColumn).integer(0).integer(0);
        items.text(f.rangeLow).text(f.rangeHigh).text(f.prefillValue).text("");
        items.end();
      }
      // The oldest levels end with their fields; heading and edit statements belong to the later
      // layouts.
      continue;
    }
    head.text(l.title).integer(static_cast<long>(l.fields.size())).text(l.nextLevel).integer(l.highestPosition);
    // Version 4 has neither an edit count nor the reserved numbers, and its edits are left out
    // further down to agree with that.
    if (!version4) {
      head.integer(static_cast<long>(l.edits.size()));
      for (int r : l.reserved) head.integer(r);
    }
    head.end();
    if (version4) {
      raw(out, l.heading);
    } else {
      Line length{out};
      // Counts the encoded heading alone, without the CR LF that raw() adds after it.
      length.integer(static_cast<long>(l.heading.size())).end();
      raw(out, l.heading);
    }
    for (const FieldLine& f : l.fields) {
      Line items{out};
      items.text(f.attributes).text(f.rangeLow).text(f.rangeHigh).end();
    }
    if (!version4) {
      for (const std::string& e : l.edits) raw(out, e);
    }
  }
  // Untagged files give each table a line with its number and entry count, such as "-2,1" for a
  // table with one entry. Tagged files carry their table lines as they stand, with "** 1" opening
  // a table.
  if (untagged) {
    for (const OldTable& t : spec.oldTables) {
      Line head{out};
      head.integer(t.number).integer(static_cast<long>(t.entries.size())).end();
      for (const std::string& e : t.entries) raw(out, e);
    }
  } else {
    for (const std::string& line : spec.tables) raw(out, line);
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> sampleOldFormats() {
  std::vector<std::pair<std::string, std::string>> samples;

  // The oldest layouts: no heading strings, sixteen items per field, screens of six lines.
  auto oldest = [](const std::string& tag, const std::string& recordLength) {
    OldFormatSpec spec;
    spec.tag = tag;
    spec.recordLength = recordLength;
    OldLevel order;
    order.title = "Order Header";
    order.nextLevel = "2";
    order.screenLines = {"  Customer ....        Order date ......", "  Salesman ...", "", "", "",
                         "  Enter the order as written on the form"};
    // Lengths and starts are text and are not checked here, so they must be kept in step by hand.
    // The fourth field has length 0 and takes no bytes, which is why the fifth starts at 15 as
    // well.
    order.oldFields = {
        {"A", "2", "1", " ", " ", "H", " ", "C", 14, 60, "", "", "OH"},
        {"N", "6", "3", "R", "R", " ", " ", " ", 14, 13, "100000", "999999", ""},
        {"N", "6", "9", "Z", " ", "C", "010126", "S", 14, 35, "", "", ""},
        {"A", "0", "15", " ", " ", " ", " ", " ", 15, 3, "", "", ""},
        {"N", "3", "15", " ", "D", "G", " ", "D", 15, 13, "", "", ""},
    };
    OldLevel line;
    line.title = "Order Line";
    line.nextLevel = "2";
    line.screenLines = {"  Item ........  Quantity .....", "", "  Price ......", "", "", ""};
    line.oldFields = {
        {"A", "2", "1", " ", " ", " ", " ", "C", 14, 60, "", "", "OL"},
        {"A", "20", "3", " ", " ", " ", " ", "I", 14, 9, "", "", "DEFAULT ITEM"},
        {"N", "5", "23", "R", "R", " ", "1", " ", 14, 28, "1", "99999", ""},
        {"N", "7", "28", "R", " ", " ", "2", " ", 18, 10, "", "", ""},
    };
    spec.levels = {order, line};
    return spec;
  };
  // The Y travels inside the record length, because the oldest header writes no crLf item of its
  // own.
  OldFormatSpec untagged = oldest("", "120Y");
  // Tables of fixed-width cells, each followed by a backquote.
  untagged.oldTables = {{1, {"AB`CD`EF`  `GH`  `  `  `  `  `  `  `  `  `  `  `  `  `  `  `  `  `  `  `  `",
                             "NO CELLS HERE"}},
                        {-2, {"NORTH `SOUTH `      `EAST  `      `      `      `      `      `      `      `"}}};
  samples.emplace_back("OLDEST.FMT", oldFormatBytes(untagged));
  OldFormatSpec version3 = oldest("Version 3", "64");
  version3.tables = {"** 1", "A,Active", "I,Inactive"};
  samples.emplace_back("VER3.FMT", oldFormatBytes(version3));

  // Versions 4 to 6: the layout of today, with fewer items.
  auto tagged = [](const std::string& tag) {
    OldFormatSpec spec;
    spec.tag = tag;
    spec.recordLength = "40";
    spec.crLf = "Y";
    // Set for each tag, though oldFormatBytes() writes it only under a Suspend tag and the batch
    // line only under the two version 6 tags.
    spec.suspendValue = 7;
    spec.batch = convertedBatchLine();
    spec.batch.items[0] = "BCHymm02";
    spec.batch.items[2] = "W";
    OldLevel batch;
    batch.title = "Batch";
    batch.nextLevel = "1";
    batch.heading = encodeHeading(headingImage({"", " Batch"}));
    OldLevel stock;
    stock.title = "Stock Count";
    stock.nextLevel = "1";
    // Written by hand, as level() is not used here: COUNT has 6 bytes from 15 and so ends at 20.
    stock.highestPosition = 20;
    stock.heading = encodeHeading(headingImage({" Stock count", "", " Part number", " Bin", " Count"}));
    const bool version4 = tag == "Version 4";
    for (const FieldSpec& f : std::initializer_list<FieldSpec>{
             {"RECCD", 2, 1, 'A', ' ', "", ' ', ' ', 'C', 7, 14, "SC", "", ""},
             {"PART", 8, 3, 'A', 'L', "DD", 'M', ' ', 'D', 9, 14, "", "A0000000", "Z9999999"},
             {"BIN", 4, 11, 'N', 'R', "", ' ', '1', 'D', 10, 14, "0001", "", ""},
             {"COUNT", 6, 15, 'N', 'R', "R", ' ', '1', ' ', 11, 14, "", "0", "999999"}}) {
      FieldLine line = fieldLine(f);
      // Offset 22 is column 23, so the prefill value moves up to directly follow the screen
      // column.
      if (version4) line.attributes.erase(22, 2);  // Version 4 had no columns 23-24
      stock.fields.push_back(line);
    }
    if (!version4) {
      stock.edits = {tokens({token(kIf), token(field(4)), token(kEquals), token(kApostrophed), "'0'", token(kThen),
                             token(kWarn), token(kApostrophed), "'Empty bin'"})};
    }
    spec.levels = {batch, stock};
    spec.tables = {"** 1", "0001,Front store", "0002,Back store"};
    return spec;
  };
  for (const char* tag : {"Version 4", "Version 5", "Suspend 5", "Version 6", "Suspend 6"}) {
    // Both words have seven letters and a space, so tag[8] is the digit: "Version 4" gives
    // VER4.FMT and "Suspend 5" gives SUSP5.FMT.
    std::string name = std::string(tag[0] == 'V' ? "VER" : "SUSP") + tag[8] + ".FMT";
    samples.emplace_back(name, oldFormatBytes(tagged(tag)));
  }
  return samples;
}

}  // namespace bramble::fixture
