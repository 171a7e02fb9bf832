#include "reformat/loaded_format.h"

#include <algorithm>

#include "datafile/data_file.h"
#include "frame/text_format.h"
#include "platform/dos_names.h"
#include "platform/file_system.h"

namespace bramble {
namespace {

constexpr char kLiteralToken = 2;

// A number as attribute columns and level items hold it: blanks ignored, rounded.
int wholeNumber(std::string_view text) {
  return static_cast<int>(std::clamp(roundToWhole(readNumber(text, true)), -32768L, 32767L));
}

FieldFormat fieldFormat(const std::string& attributeString) {
  FieldFormat f;
  f.id = fieldIdOf(attributeString);
  f.attributes = attributeString.size() > 6 ? attributeString.substr(6, 18) : std::string();
  f.attributes.resize(18, ' ');
  f.prefillValue = attributeString.size() > 24 ? attributeString.substr(24) : std::string();
  const std::string_view a = f.attributes;
  f.length = std::max(0, wholeNumber(a.substr(0, 2)));
  f.start = std::max(0, wholeNumber(a.substr(2, 3)));
  f.dataType = a[5];
  f.adjFill = a[6];
  f.preFill = a[11];
  // A record code is compared with the record at exactly the field's length.
  if (f.recordCode()) f.prefillValue.resize(static_cast<std::size_t>(f.length), ' ');
  return f;
}

// What the bytes of a format can be wrong with is all one to the operator: 219. A failing
// device keeps its own code.
ErrorCode unusable(ErrorCode code) {
  return code == kInputPastEnd || code == kOldFormatVersion || code == kDamagedFormat ? kFormatUnusable : code;
}

// A format name is one file name of the format directory, never a path of its own.
bool plainFileName(std::string_view name) {
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 32; });
}

std::string_view withoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Records the marker line just appended as line `index` of a level.
ErrorCode noteMarker(std::string_view line, int index, LevelFormat& level) {
  const int number = markerNumber(line);
  if (number == 0) return kOk;
  ReformatEntry& entry = level.reformatTable[static_cast<std::size_t>(number)];
  entry.start = index;
  if (line[1] == kLiteralToken) {
    std::string_view literal = line.substr(2);
    literal = literal.substr(0, literal.find('`'));
    const int length = wholeNumber(literal);
    // The output writer stages records of at most the longest record length.
    if (length > kMaxRecordLength) return kFormatUnusable;
    entry.outputLength = std::max(0, length);
  }
  return kOk;
}

ErrorCode readLevels(FormatReader& in, LoadedFormat& format) {
  for (int l = 0; l <= format.lastLevel; ++l) {
    FormatLevel read;
    ErrorCode code = in.readLevelHeader(read.header);
    if (code == kOk) code = in.readLevelBody(read);
    if (code != kOk) return code;
    LevelFormat& level = format.levels[static_cast<std::size_t>(l)];
    level.fieldCount = read.header.fieldCount;
    level.nextLevel = read.header.nextLevel;
    if (wholeNumber(level.nextLevel) > format.lastLevel) level.nextLevel.clear();
    level.formatCode = read.header.formatCode;
    level.reformatLineCount = read.header.reformatCount;
    for (int f = 0; f < level.fieldCount; ++f) {
      level.fields[static_cast<std::size_t>(f)] = fieldFormat(read.fields[static_cast<std::size_t>(f)].attributes);
    }
    // The batch level has no statements of its own.
    if (l == 0) continue;
    if (format.lineCount() + level.reformatLineCount > kMaxReformatLines) return kFormatUnusable;
    for (const std::string& line : read.reformats) {
      format.appendLine(line);
      if (ErrorCode marker = noteMarker(line, format.lineCount(), level)) return marker;
    }
    level.reformatEnd = format.lineCount();
  }
  return kOk;
}

ErrorCode readLoadedFormat(File& file, LoadedFormat& format) {
  FormatReader in(file);
  FormatHeader header;
  BatchLine batch;
  ErrorCode code = in.readHeader(header);
  // Records are rebuilt by a format in use only: a suspended one is refused, as an older one.
  if (code == kOk && header.versionTag != "Version 7") code = kFormatUnusable;
  if (code == kOk) code = in.readBatchLine(batch);
  if (code != kOk) return code;
  format.formatRecordLength = wholeNumber(header.recordLength);
  format.formatCrLf = header.crLf == "Y";
  format.lastLevel = header.lastLevel;
  if ((code = readLevels(in, format))) return code;
  const int initial = wholeNumber(header.initialLevel);
  format.currentLevel = initial < 1 || initial > format.lastLevel ? 1 : initial;
  return kOk;
}

}  // namespace

std::string_view LoadedFormat::line(int index) const {
  if (index < 1 || index > lineCount()) return {};
  const std::size_t from = index == 1 ? 0 : lineEnds_[static_cast<std::size_t>(index - 2)];
  return std::string_view(lineBytes_).substr(from, lineEnds_[static_cast<std::size_t>(index - 1)] - from);
}

bool LoadedFormat::definesReformat(int number) const {
  for (int l = 1; l <= lastLevel && l < static_cast<int>(levels.size()); ++l) {
    if (levels[static_cast<std::size_t>(l)].reformatTable[static_cast<std::size_t>(number)].start != 0) return true;
  }
  return false;
}

void LoadedFormat::appendLine(std::string_view bytes) {
  lineBytes_ += bytes;
  lineEnds_.push_back(lineBytes_.size());
}

void LoadedFormat::clear() {
  loadedName.clear();
  formatRecordLength = 0;
  formatCrLf = false;
  lastLevel = 0;
  currentLevel = 0;
  // Fields past a level's count were never filled, so only the counted ones are emptied.
  for (LevelFormat& level : levels) {
    for (int f = 0; f < level.fieldCount; ++f) level.fields[static_cast<std::size_t>(f)] = FieldFormat{};
    level.fieldCount = 0;
    level.nextLevel.clear();
    level.formatCode.clear();
    level.reformatLineCount = 0;
    level.reformatEnd = 0;
    level.reformatTable = {};
  }
  lineBytes_.clear();
  lineEnds_.clear();
}

int markerNumber(std::string_view line) {
  if (line.size() < 2) return 0;
  const int token = static_cast<unsigned char>(line[0]);
  return token >= kFirstMarker && token <= kLastMarker ? token - kFirstMarker + 1 : 0;
}

std::string reformatPath(std::string_view name, std::string_view formatDirectory) {
  std::string directory(withoutTrailingBlanks(upperCase(formatDirectory)));
  std::replace(directory.begin(), directory.end(), '/', '\\');
  std::string drive;
  if (std::size_t colon = directory.find(':', 1); colon != std::string::npos) {
    drive = directory.substr(colon - 1, 2);
    directory.erase(0, colon + 1);
  }
  if (!directory.empty() && directory.back() != '\\') directory += '\\';
  return drive + directory + std::string(withoutTrailingBlanks(name)) + ".FMT";
}

ErrorCode loadFormat(FileSystem& files, std::string_view formatDirectory, std::string_view name, LoadedFormat& format) {
  if (!format.loadedName.empty() && name == format.loadedName) return kOk;
  format.clear();
  if (!plainFileName(withoutTrailingBlanks(name))) return kBadFileName;
  File file;
  // held shared while it is read, so that no run replaces it under the reading
  ErrorCode code = files.open(reformatPath(name, formatDirectory), OpenMode::kRead, file, Lock::kShared);
  if (code == kOk) code = unusable(readLoadedFormat(file, format));
  file.release();
  if (code != kOk) {
    format.clear();
    return code;
  }
  format.loadedName = std::string(name);
  ++format.generation;
  return kOk;
}

}  // namespace bramble
