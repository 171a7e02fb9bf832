// CONVFMT: every older format of a directory becomes a Version 7 format, in place.
#include <algorithm>
#include <vector>

#include "format/format_file.h"
#include "format/format_path.h"
#include "format/format_tasks.h"
#include "frame/console.h"
#include "frame/context.h"
#include "frame/messages.h"
#include "frame/rewrite.h"
#include "frame/task_files.h"
#include "frame/text_format.h"
#include "platform/dos_names.h"

namespace bramble {
namespace {

constexpr std::size_t kConversionBufferSize = 16384;
// Matches the 30 characters of kFieldLetters. oldLevel takes the letter of field j from index j -
// 1, so a higher limit without more letters would read past their end.
constexpr int kMaxOldFields = 30;
constexpr std::string_view kFieldLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ@#$%";
constexpr int kFreeFormatWidth = 70;

enum class Layout { kUntagged, kVersion3, kVersion4, kVersion5, kVersion6 };

// A tag that matches no name counts as untagged, because that layout has no tag and starts with
// the record length. Version 7 tags must be filtered out before the call, or they would be taken
// for untagged too.
Layout layoutOf(std::string_view tag) {
  if (tag == "Version 3") return Layout::kVersion3;
  if (tag == "Version 4") return Layout::kVersion4;
  if (tag == "Version 5" || tag == "Suspend 5") return Layout::kVersion5;
  if (tag == "Version 6" || tag == "Suspend 6") return Layout::kVersion6;
  return Layout::kUntagged;
}

// Holds the rounded number to the 16-bit range, so 40000 gives 32767. Sums of two such values, as
// for the highest position in oldLevel, then stay far from overflowing an int.
int wholeNumber(std::string_view text) {
  return static_cast<int>(std::clamp(roundToWhole(readNumber(text)), -32768L, 32767L));
}

// Writes `text` into `s` from column `column` (1-based), cut to `width` characters.
void put(std::string& s, std::size_t column, std::string_view text, std::size_t width = 1) {
  // `column` must be at least 1. A gap before it is filled with blanks, and a text shorter than
  // `width` replaces just its own length: "5" put at column 7 with width 2 leaves column 8 as it
  // was.
  std::string_view cut = text.substr(0, width);
  if (s.size() < column - 1 + cut.size()) s.resize(column - 1 + cut.size(), ' ');
  s.replace(column - 1, cut.size(), cut);
}

// The older code "D" becomes "M" in each of `columns` of an attribute string.
void dToM(std::string& attributes, std::initializer_list<std::size_t> columns) {
  for (std::size_t column : columns) {
    if (column <= attributes.size() && attributes[column - 1] == 'D') attributes[column - 1] = 'M';
  }
}

char firstOf(std::string_view item) { return item.empty() ? ' ' : item[0]; }

// Writes `text` into heading image row `row` from column `column`, dropping what falls outside.
void putOnImage(std::string& image, int row, int column, std::string_view text) {
  // Rows are tested once and columns per character, so a marker starting at column 0 loses its
  // caret and keeps the rest. Without the tests a character could land in a neighbouring row or
  // outside the string.
  if (row < 1 || row > kHeadingRows) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int c = column + static_cast<int>(i);
    if (c >= 1 && c <= kHeadingColumns) image[static_cast<std::size_t>((row - 1) * kHeadingColumns + c - 1)] = text[i];
  }
}

// Header for a level that is built here rather than copied. The next level is marked bare so that
// FormatWriter writes it without quotes; the edit and reformat counts keep the defaults of
// LevelHeader.
LevelHeader convertedLevelHeader(std::string title, int fieldCount, int nextLevel, int highest) {
  LevelHeader level;
  level.recordTitle = std::move(title);
  level.fieldCount = fieldCount;
  level.nextLevel = std::to_string(nextLevel);
  level.nextLevelBare = true;
  level.highestPosition = highest;
  return level;
}

// Streams one format from `in` to `out`. convert is the entry: it handles the header, then calls
// the level and table methods in file order. The reading methods expect the reader at the first
// byte of their part and leave it at the next part, so one miscounted item or line shifts
// everything after it. An error code ends the conversion with the output incomplete.
struct Converter {
  FormatReader& in;
  FormatWriter& out;
  Layout layout;

  // Line ends are written anew as CR LF. An end-of-file mark standing alone after the last line is
  // not copied, since atEnd already answers true there.
  ErrorCode copyRemainingLines() {
    std::string line;
    while (!in.atEnd()) {
      if (ErrorCode code = in.readRawLine(line)) return code;
      if (ErrorCode code = out.rawLine(line)) return code;
    }
    return kOk;
  }

  // Versions 4 to 6: the level as it stands, with no reformats and no Format Code. Version 4
  // has no counts after the highest position, its heading on one raw line and no edit lines,
  // and its attribute strings gain columns 23-24; the "D" codes of Versions 4 and 5 become "M".
  ErrorCode taggedLevel() {
    const bool version4 = layout == Layout::kVersion4;
    LevelHeader level;
    bool quoted = true;
    ErrorCode code = in.readText(level.recordTitle);
    if (code == kOk) code = in.readInteger(level.fieldCount);
    if (code == kOk) code = in.readText(level.nextLevel, &quoted);
    if (code == kOk) code = in.readInteger(level.highestPosition);
    if (code == kOk && !version4) code = in.readInteger(level.editCount);
    for (int& reserved : level.reserved) {
      if (code == kOk && !version4) code = in.readInteger(reserved);
    }
    if (code != kOk) return code;
    level.nextLevelBare = !quoted;
    // Both counts drive loops below, so a damaged header is refused before a line of this level is
    // written.
    if (level.fieldCount < 0 || level.fieldCount > kMaxFields || level.editCount < 0 ||
        level.editCount > kMaxStatementLines) {
      return kDamagedFormat;
    }
    std::string heading;
    // A Version 4 heading ends at its first CR, while the later ones follow a byte count.
    // writeHeading puts the count in front in both cases.
    code = version4 ? in.readRawLine(heading) : in.readLevelHeading(heading);
    if (code || (code = out.writeLevelHeader(level)) || (code = out.writeHeading(heading))) return code;
    FieldLine field;
    for (int f = 0; f < level.fieldCount; ++f) {
      if ((code = in.readFieldLine(field))) return code;
      if (layout != Layout::kVersion6) dToM(field.attributes, {14, 15, 18});
      // The blanks go in at index 22, so what stood in column 23 moves to column 25. The minimum
      // appends them to a shorter string, because insert throws for a position past the end.
      if (version4) field.attributes.insert(std::min<std::size_t>(22, field.attributes.size()), "  ");
      if ((code = out.writeFieldLine(field))) return code;
    }
    std::string line;
    for (int e = 0; e < level.editCount; ++e) {
      if ((code = in.readRawLine(line)) || (code = out.rawLine(line))) return code;
    }
    return kOk;
  }

  // The level 0 of a format that had none: one field of up to 70 positions per screen row,
  // under a ruler of the positions.
  ErrorCode freeFormatLevel(int recordLength) {
    std::string image(kHeadingSize, ' ');
    // Seven pieces of ten characters start at columns 6 to 66, so the ruler ends at column 75 and
    // spans the 70 columns of a full field.
    for (int i = 1; i <= 7; ++i) putOnImage(image, 2, 6 + 10 * (i - 1), std::to_string(i) + ".... ....");
    std::vector<FieldLine> fields;
    // Start positions from 1000 on would not fit their attribute columns; a record of up to
    // 1,050 positions is covered before that.
    for (int start = 1, row = 3; start < recordLength && start < 1000; start += kFreeFormatWidth, ++row) {
      // A record of 150 positions gets starts 1, 71 and 141 on image rows 3, 4 and 5, with lengths
      // 70, 70 and 10. The label ends at column 4, which leaves column 5 blank before the field.
      std::string label = std::to_string(start);
      putOnImage(image, row, 5 - static_cast<int>(label.size()), label);
      std::string attributes(24, ' ');
      put(attributes, 7, std::to_string(std::min(kFreeFormatWidth, recordLength - start + 1)), 2);
      put(attributes, 9, std::to_string(start), 3);
      // Image row 3 is screen row 9. oldLevel subtracts the same 6 to get from a screen row to an
      // image row.
      put(attributes, 19, std::to_string(row + 6), 2);
      put(attributes, 21, "6", 2);
      fields.push_back({attributes, "", ""});
    }
    LevelHeader level = convertedLevelHeader("Free Format", static_cast<int>(fields.size()), 0, 0);
    ErrorCode code = out.writeLevelHeader(level);
    if (code == kOk) code = out.writeHeading(encodeHeading(image));
    for (const FieldLine& field : fields) {
      if (code == kOk) code = out.writeFieldLine(field);
    }
    return code;
  }

  // Versions 3 and older: the heading is rebuilt from the screen lines and a marker per field.
  ErrorCode oldLevel() {
    // Everything is gathered before the first write: the header stands first in the file, but its
    // field count is known only after the dropped fields are left out.
    std::string title;
    int fieldCount = 0;
    int nextLevel = 0;
    ErrorCode code = in.readText(title);
    if (code == kOk) code = in.readInteger(fieldCount);
    if (code == kOk) code = in.readInteger(nextLevel);
    if (code != kOk) return code;
    if (fieldCount < 0 || fieldCount > kMaxOldFields) return kDamagedFormat;

    std::string image(kHeadingSize, ' ');
    putOnImage(image, 4, 27, std::string_view(title).substr(0, 25));
    std::string line;
    for (int row : {7, 8, 11, 12, 15, 16}) {
      if ((code = in.readRawLine(line))) return code;
      putOnImage(image, row, 1, std::string_view(line).substr(0, kHeadingColumns));
    }

    std::vector<FieldLine> kept;
    int highest = 0;
    for (int j = 1; j <= fieldCount; ++j) {
      std::string dataType, length, start, adjFill, check, fieldType, fieldTotal, preFill;
      int screenRow = 0, screenColumn = 0, unused = 0;
      FieldLine field;
      std::string prefillValue, unusedText;
      // A field is sixteen items: eight texts, four numbers and four texts. They are read in full
      // before the test for length 0, so the reader stands at the next field even when this one is
      // dropped.
      for (std::string* item : {&dataType, &length, &start, &adjFill, &check, &fieldType, &fieldTotal, &preFill}) {
        if ((code = in.readText(*item))) return code;
      }
      for (int* item : {&screenRow, &screenColumn, &unused, &unused}) {
        if ((code = in.readInteger(*item))) return code;
      }
      for (std::string* item : {&field.rangeLow, &field.rangeHigh, &prefillValue, &unusedText}) {
        if ((code = in.readText(*item))) return code;
      }
      int fieldLength = wholeNumber(length);
      const int startPosition = wholeNumber(start);
      // Taken before the drop and before the limit of 15 below, so the stored values count: start
      // 40 with length 0 gives 39.
      highest = std::max(highest, fieldLength + startPosition - 1);
      // The field is dropped, yet j moves on and later fields keep the letter of their place:
      // without the second of three, the others are A and C.
      if (fieldLength == 0) continue;

      char type = firstOf(fieldType), total = firstOf(fieldTotal), fill = firstOf(preFill);
      // The untagged layout has other type codes. Setting the fill to S makes the next step take
      // the value from fieldTotal. The D set here goes to column 16, which the dToM call below
      // does not touch.
      if (layout == Layout::kUntagged) {
        if (type == 'C') type = 'D', fill = 'S';
        else if (type == 'H') type = ' ', fill = 'S';
        else if (type == 'G') type = 'S', fill = 'S';
      }
      std::string value;
      if (fill == 'S' || fill == 'F') {
        value = fieldTotal;
        total = ' ';
      } else if (fill == 'C' || fill == 'I') {
        value = prefillValue;
        if (fieldLength > 15) {
          fieldLength = 15;
          length = "15";
        }
      }
      // A stored row of 10 becomes 9 in the attributes and row 3 on the image.
      --screenRow;
      const char letter = kFieldLetters[static_cast<std::size_t>(j - 1)];
      // The letter covers the first position and the dots the others, so field A of length 5 shows
      // ^A.... on the image. The maximum keeps a negative length from turning into a huge count.
      const std::string dots(static_cast<std::size_t>(std::max(0, fieldLength - 1)), '.');
      const std::string marker = "^" + std::string(1, letter) + dots;
      // The caret takes the column before the field, so the letter stands at screenColumn itself.
      putOnImage(image, screenRow - 6, screenColumn - 1, marker);

      std::string& a = field.attributes;
      // The value follows the 24 fixed columns and so starts at column 25. The calls below fill
      // those columns by position; the letter in column 1 is what fieldIdOf returns as the field's
      // ID.
      a = std::string(24, ' ') + value;
      put(a, 1, std::string(1, letter));
      put(a, 7, length, 2);
      put(a, 9, start, 3);
      put(a, 12, std::string(1, firstOf(dataType)));
      put(a, 13, std::string(1, firstOf(adjFill)));
      put(a, 14, std::string(1, firstOf(check)));
      put(a, 16, std::string(1, type));
      put(a, 17, std::string(1, total));
      put(a, 18, std::string(1, fill));
      put(a, 19, std::to_string(screenRow), 2);
      put(a, 21, std::to_string(screenColumn), 2);
      dToM(a, {14, 18});
      kept.push_back(std::move(field));
    }

    LevelHeader level = convertedLevelHeader(title, static_cast<int>(kept.size()), nextLevel, highest);
    if ((code = out.writeLevelHeader(level)) || (code = out.writeHeading(encodeHeading(image)))) return code;
    for (const FieldLine& field : kept) {
      if ((code = out.writeFieldLine(field))) return code;
    }
    return kOk;
  }

  // The untagged layout's tables: a head of table number and entry count, then the entries.
  ErrorCode untaggedTables() {
    // Reading the entry count also takes its line end, so the next raw line is the first entry
    // with its leading blanks. The count is used up here and not written.
    std::string line;
    while (!in.atEnd()) {
      int table = 0;
      int entries = 0;
      ErrorCode code = in.readInteger(table);
      if (code == kOk) code = in.readInteger(entries);
      if (code == kOk) code = out.rawLine("**" + messageNumber(table));
      for (int e = 0; code == kOk && e < entries; ++e) {
        code = in.readRawLine(line);
        if (code == kOk) code = out.rawLine(convertTableEntry(line));
      }
      if (code != kOk) return code;
    }
    return kOk;
  }

  // The reader starts at the front of the file again, so tagged layouts read their tag a second
  // time. The untagged layout must not skip an item, as its first one is the record length.
  ErrorCode convert(std::string_view tag) {
    const bool suspended = tag == "Suspend 5" || tag == "Suspend 6";
    FormatHeader header;
    std::string ignoredTag;
    ErrorCode code = kOk;
    if (layout == Layout::kUntagged || layout == Layout::kVersion3) {
      std::string recordLength;
      if (layout == Layout::kVersion3) code = in.readText(ignoredTag);
      if (code == kOk) code = in.readText(recordLength);
      if (code == kOk) code = in.readInteger(header.lastLevel);
      if (code == kOk) code = in.readText(header.initialLevel);
      // One item carries both values here: a Y in it means CR LF, and its number is the record
      // length.
      header.crLf = recordLength.find('Y') != std::string::npos ? "Y" : "N";
      header.recordLength = messageNumber(wholeNumber(recordLength));
    } else {
      code = in.readText(ignoredTag);
      if (code == kOk) code = in.readText(header.recordLength);
      if (code == kOk) code = in.readText(header.crLf);
      if (code == kOk) code = in.readInteger(header.lastLevel);
      if (code == kOk) code = in.readText(header.initialLevel);
      if (code == kOk && suspended) code = in.readInteger(header.suspendValue);
    }
    if (code != kOk) return code;
    if (header.lastLevel < 0 || header.lastLevel > kMaxLevel) return kDamagedFormat;
    header.versionTag = suspended ? "Suspend 7" : "Version 7";

    BatchLine batch = convertedBatchLine();
    if (layout == Layout::kVersion6 && (code = in.readBatchLine(batch))) return code;
    if ((code = out.writeHeader(header)) || (code = out.writeBatchLine(batch))) return code;

    switch (layout) {
      case Layout::kVersion4:
      case Layout::kVersion5:
      case Layout::kVersion6:
        for (int level = 0; level <= header.lastLevel; ++level) {
          if ((code = taggedLevel())) return code;
        }
        return copyRemainingLines();
      case Layout::kVersion3:
      case Layout::kUntagged: {
        const int recordLength = wholeNumber(header.recordLength);
        std::string skipped;
        // Level 0 has eight raw lines, or nine when the record is longer than 70 positions. They
        // are read past because freeFormatLevel writes a new level 0; a wrong number would start
        // oldLevel in the wrong place.
        for (int i = 0; i < (recordLength > 70 ? 9 : 8); ++i) {
          if ((code = in.readRawLine(skipped))) return code;
        }
        if ((code = freeFormatLevel(recordLength))) return code;
        for (int level = 1; level <= header.lastLevel; ++level) {
          if ((code = oldLevel())) return code;
        }
        return layout == Layout::kVersion3 ? copyRemainingLines() : untaggedTables();
      }
    }
    return kOk;
  }
};

// The first item of the open format file, or the error that kept it from being read.
ErrorCode firstItem(File& file, std::string& item) {
  FormatReader in(file, kConversionBufferSize);
  return in.readText(item);
}

void showProgress(Context& ctx, const std::string& text) {
  setPair(ctx, 6);
  ctx.os.screen.writeLine(text);
  setPair(ctx, 4);
}

// Converts one file; false when it failed (the message has been shown).
bool convertFormat(Context& ctx, const std::string& path) {
  // Held to the end of its conversion: another run neither converts nor reads it meanwhile.
  File oldFile;
  std::string tag;
  ErrorCode code = openTaskFile(ctx, path, FileUse::kChange, oldFile);
  if (code == kOk) code = firstItem(oldFile, tag);
  if (code != kOk) {
    showMessage(ctx, code, path);
    return false;
  }
  // A converted file counts as success, so running the task again does not make it fail.
  if (isVersion7(tag)) {
    showProgress(ctx, path + " has already been converted.");
    return true;
  }
  if (!makeBackup(ctx, path)) return false;
  showProgress(ctx, path + " being converted to Version 7 format.");

  // The converted file is written beside the old one and takes its name once complete; the old
  // one is not kept.
  code = rewriteFile(ctx, {path, "", ""}, oldFile, [&](File& newFile) {
    FormatReader in(oldFile, kConversionBufferSize);
    BufferedWriter buffer(newFile, 0, kConversionBufferSize);
    FormatWriter out(buffer);
    ErrorCode converted = Converter{in, out, layoutOf(tag)}.convert(tag);
    // Bytes may still wait in the buffer after the last line. Flushing inside the callback makes a
    // failed final write count as a failed conversion.
    return converted != kOk ? converted : buffer.flush();
  });
  if (code != kOk) {
    giveUpUnchanged(ctx, code, path, path);
    return false;
  }
  return true;
}

// A format that a stopped run left between its renames is missing from the search: its
// finished work takes its name first. False when one was (the message has been shown).
bool completeStoppedConversions(Context& ctx, const std::string& prefix) {
  std::vector<DirEntry> work;
  if (ctx.os.files.find(prefix + "*.$*", work) != kOk) return true;  // the search below tells
  std::vector<std::string> stems;
  for (const DirEntry& entry : work) {
    // ORDERS.FMT.$1 gives the stem ORDERS.FMT. The upper-case copy serves the search alone, so the
    // stem keeps the case of the name found, and several work files of one format give one stem.
    const std::string upper = upperCase(entry.name);
    const std::size_t at = upper.find(".FMT.$");
    if (at == std::string::npos) continue;
    const std::string stem = prefix + entry.name.substr(0, at + 4);
    if (std::find(stems.begin(), stems.end(), stem) == stems.end()) stems.push_back(stem);
  }
  bool none = true;
  for (const std::string& stem : stems) {
    if (ctx.os.files.exists(stem)) continue;
    Leftovers found;
    ErrorCode code = clearLeftovers(ctx.os.files, stem, found);
    showNotes(ctx, found.notes);
    // Finished work gets a code of its own, so it is shown and makes the result false just as an
    // error does.
    if (code == kOk && found.completed) code = kCompletedFromStoppedRun;
    if (code != kOk) {
      showMessage(ctx, code, stem);
      none = false;
    }
  }
  return none;
}

}  // namespace

// Turns fixed-width cells, separated by backquotes, into comma-separated text. The first backquote
// sets the width: at column 20 it means cells of 19 characters at columns 1, 21, 41 and 61. Blank
// cells vanish with their comma, the others keep their padding.
std::string convertTableEntry(std::string_view line) {
  const std::size_t backquote = line.find('`');
  if (backquote == std::string_view::npos || backquote == 0) return std::string(line);
  const std::size_t k = backquote + 1;  // the cell width and its backquote
  const std::size_t width = k - 1;
  std::string result(line.substr(0, width));
  for (std::size_t n = 1; n <= 40; ++n) {
    const std::size_t start = k * n + 1;  // column of the next cell
    // With k = 20, start 61 gives 81 and is still taken, while start 81 gives 101 and ends the
    // loop.
    if (start + k > 81) break;
    // Column start - 1 must hold the backquote that ends the cell before. If it is missing or the
    // line is too short, the entry is not in cells and goes back unchanged.
    if (start - 2 >= line.size() || line[start - 2] != '`') return std::string(line);
    std::string_view cell = start - 1 < line.size() ? line.substr(start - 1, width) : std::string_view();
    if (cell.find_first_not_of(' ') != std::string_view::npos) {
      result += ',';
      result += cell;
    }
  }
  return result;
}

void convertFormatsTask(Context& ctx) {
  std::string prefix = underFormatDirectory(ctx.params.pathName, ctx.os.env.get("DEFMTDIR").value_or(""));
  // An empty prefix stays empty, which means the current directory. After a drive colon no
  // backslash is added, because that would turn the drive's current directory into its root.
  if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != ':') prefix += '\\';
  const std::string pattern = prefix + "*.FMT";
  // Has to run before the search, so that a format which regains its name here is among the
  // matches.
  bool failed = !completeStoppedConversions(ctx, prefix);
  std::vector<DirEntry> matches;
  if (ErrorCode code = ctx.os.files.find(pattern, matches, true)) {
    giveUp(ctx, code, pattern);
    return;
  }
  if (matches.empty()) ctx.os.screen.writeLine("No 'FMT' files found");
  for (const DirEntry& match : matches) {
    const std::string path = prefix + match.name;
    if (!match.regular) {
      // a directory, FIFO or device under a format's name is never opened, and told
      setPair(ctx, 5);
      ctx.os.screen.writeLine(path + " has not been changed.");
      showMessage(ctx, kNotRegularFile, path);
      failed = true;
    } else if (!convertFormat(ctx, path)) {
      failed = true;
    }
  }
  ctx.taskFailed = failed;
}

}  // namespace bramble
