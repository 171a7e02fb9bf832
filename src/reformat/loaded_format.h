// The format a PROCESS task reformats by: what the reformat engine needs of a Version 7 format
// file, read once and kept for the following data files of the same format.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "format/format_file.h"
#include "platform/error_code.h"

namespace bramble {

class FileSystem;

/// Reformat lines all levels of one format may hold together.
inline constexpr int kMaxReformatLines = 1000;
/// Reformat numbers run from 1 to this.
inline constexpr int kMaxReformatNumber = 9;
/// The first and last token bytes of a reformat marker line (reformats 1 to 9).
inline constexpr int kFirstMarker = 221;
inline constexpr int kLastMarker = 229;

/// What the engine reads of one field.
struct FieldFormat {
  std::string id;            ///< the Field Id, columns 1-6 without trailing blanks
  std::string attributes;    ///< columns 7-24 of the attribute string, 18 characters
  std::string prefillValue;  ///< columns 25 on; a record code field's is exactly `length` long
  int length = 0;            ///< Lng, 0-99
  int start = 0;             ///< Start Pos, 0 when the field has none
  char dataType = ' ';
  char adjFill = ' ';
  char preFill = ' ';

  /// True for the record code of a level (Pre-Fill "C").
  bool recordCode() const { return preFill == 'C'; }
};

/// One reformat of a level: where its marker line stands and the length of its output records.
struct ReformatEntry {
  int start = 0;  ///< index of the marker line in `reformatLines`; 0 when the level has none
  /// Data length of the output records; 0 when the marker gives none, which means the record
  /// length of the data file being reformatted.
  int outputLength = 0;
};

/// One level of the loaded format.
struct LevelFormat {
  int fieldCount = 0;
  std::string nextLevel;  ///< empty when it names a level the format does not have
  std::string formatCode;
  int reformatLineCount = 0;
  int reformatEnd = 0;                         ///< index of the level's last reformat line, counted over the levels
  std::array<FieldFormat, kMaxFields> fields;  ///< field n is entry n - 1
  std::array<ReformatEntry, kMaxReformatNumber + 1> reformatTable;  ///< entries 1 to 9

  /// True when a record of this level continues in the next level ("C ").
  bool chained() const { return nextLevel == "C "; }
};

/// The format held in memory for the whole PROCESS task.
struct LoadedFormat {
  std::string loadedName;  ///< the name last loaded; empty when none is, or the last load failed
  int formatRecordLength = 0;
  bool formatCrLf = false;
  int lastLevel = 0;
  int currentLevel = 0;  ///< set from Initial Level by a load, then moved by the engine
  std::vector<LevelFormat> levels = std::vector<LevelFormat>(kMaxLevel + 1);
  /// Counts the format files read into it, so that what is made of a format is made again
  /// after each.
  int generation = 0;

  /// Reformat lines in all levels together.
  int lineCount() const { return static_cast<int>(lineEnds_.size()); }
  /// Reformat line `index` (1 to `lineCount()`), without its CR LF; empty outside.
  std::string_view line(int index) const;
  /// True when some level of the format has reformat `number` (1-9).
  bool definesReformat(int number) const;
  /// Adds a line at the end of `reformatLines`.
  void appendLine(std::string_view bytes);
  /// Forgets every level, field, line and table entry, and the loaded name.
  void clear();

 private:
  // All lines in one piece: line i runs from the end of line i - 1 to lineEnds_[i - 1].
  std::string lineBytes_;
  std::vector<std::size_t> lineEnds_;
};

/// The reformat number a marker line opens (1-9), or 0 when the line is no marker line.
int markerNumber(std::string_view line);

/// The path of format `name` (8 characters, trailing blanks not part of the file name) under
/// directory setting `formatDirectory` (DEFMTDIR): its drive and directory, then name and ".FMT".
std::string reformatPath(std::string_view name, std::string_view formatDirectory);

/// Loads format `name` (a data file's 8-character format name) found through
/// `formatDirectory` into `format`; nothing is read when it is the format loaded already.
/// 219 for a file that is not a usable Version 7 format, 52 for a name that is no plain file
/// name, or the code of the failing file operation; after a failure nothing is loaded.
ErrorCode loadFormat(FileSystem& files, std::string_view formatDirectory, std::string_view name, LoadedFormat& format);

}  // namespace bramble
