#include "export/export.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "datafile/data_file.h"
#include "datafile/record_io.h"
#include "export/export_writer.h"
#include "frame/context.h"
#include "frame/messages.h"
#include "frame/task_files.h"
#include "frame/text_format.h"
#include "opstats/history.h"
#include "platform/buffered_file.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "reformat/field_value.h"
#include "reformat/loaded_format.h"

namespace bramble {
namespace {

constexpr std::string_view kHistoryFileName = "DEHIST.SYS";
// The one field of a record that no level cuts.
constexpr std::string_view kWholeRecord = "RECORD";
// The CSV columns in front of the fields.
constexpr std::string_view kFixedColumns[] = {"FILE", "RECORD", "LEVEL"};

// The CSV columns of the fields, named in CP437, in the order they first appear.
class Columns {
 public:
  // The column of the field named `fieldName`, added at the end when it is new. A field named
  // as one of the columns in front gets a "*" before its name.
  int columnOf(const std::string& fieldName) {
    std::string name = fieldName;
    if (std::find(std::begin(kFixedColumns), std::end(kFixedColumns), name) != std::end(kFixedColumns)) {
      name.insert(0, "*");
    }
    const auto found = std::find(names_.begin(), names_.end(), name);
    if (found != names_.end()) return static_cast<int>(found - names_.begin());
    names_.push_back(name);
    return static_cast<int>(names_.size()) - 1;
  }
  const std::vector<std::string>& names() const { return names_; }

 private:
  std::vector<std::string> names_;
};

// A field that the records of a level are cut into: where it lies, its key in a JSON object
// (with the colon) and its CSV column.
struct CutField {
  FieldFormat field;
  std::string key;
  int column;
};

// How the records of one level are cut: its fields, and those of the levels its records go on
// in (Next Level "C ").
struct LevelCut {
  int number = 0;
  char code[2] = {' ', ' '};
  std::vector<CutField> fields;
  std::vector<int> fieldAtColumn;  // for each CSV column: the index in `fields`, -1 for none
};

// How the records of the data files of one format are written; without levels, whole.
struct FilePlan {
  std::vector<LevelCut> levels;  // levels 1 on
  int initialLevel = -1;         // the index in `levels` for records without a format code
  int wholeColumn = 0;           // the CSV column of a record written whole
  std::size_t columns = 0;       // CSV columns of fields
  bool byFormat = false;         // a format is known: a record that no level cuts is counted
};

// A data file that passed its checks, and the plan it is written by.
struct ExportFile {
  std::string name;
  std::size_t plan = 0;
};

// What the files of one run are written by: a plan for each format, and one for whole records.
struct Plans {
  std::vector<FilePlan> plans;
  std::vector<std::string> formatNames;  // of each plan; empty for the whole records
  Columns columns;

  // The plan of format `name`, or of whole records for an empty name; npos when none is made yet.
  std::size_t find(const std::string& name) const {
    const auto found = std::find(formatNames.begin(), formatNames.end(), name);
    return found == formatNames.end() ? std::string::npos : static_cast<std::size_t>(found - formatNames.begin());
  }
  std::size_t add(const std::string& name, const LoadedFormat* format);
  // Gives every plan the columns of them all.
  void finish();
};

// The name of field `n` (from 1) of a level: its Field Id, "#n" when it has none, and a
// number after it when an earlier field of the same records has that name.
std::string fieldName(const FieldFormat& field, int n, std::vector<std::string>& taken) {
  const std::string base = field.id.empty() ? "#" + std::to_string(n) : field.id;
  std::string name = base;
  for (int k = 2; std::find(taken.begin(), taken.end(), name) != taken.end(); ++k) name = base + "#" + std::to_string(k);
  taken.push_back(name);
  return name;
}

// The plan of files cut by `format` (null: written whole), its columns added to `columns`.
FilePlan planFor(const LoadedFormat* format, Columns& columns) {
  FilePlan plan;
  plan.byFormat = format != nullptr;
  if (format != nullptr) {
    for (int l = 1; l <= format->lastLevel; ++l) {
      LevelCut cut;
      cut.number = l;
      const std::string& code = format->levels[static_cast<std::size_t>(l)].formatCode;
      std::copy_n(code.begin(), std::min<std::size_t>(code.size(), 2), cut.code);
      std::vector<std::string> taken;
      for (int k = l; k <= format->lastLevel; ++k) {
        const LevelFormat& level = format->levels[static_cast<std::size_t>(k)];
        for (int f = 0; f < level.fieldCount; ++f) {
          const FieldFormat& field = level.fields[static_cast<std::size_t>(f)];
          const std::string name = fieldName(field, f + 1, taken);
          cut.fields.push_back(CutField{field, jsonString(cp437ToUtf8(name, false)) + ":", columns.columnOf(name)});
        }
        if (!level.chained()) break;
      }
      plan.levels.push_back(std::move(cut));
    }
    const int initial = format->currentLevel - 1;  // the Initial Level, as the format was loaded
    if (initial >= 0 && initial < static_cast<int>(plan.levels.size())) plan.initialLevel = initial;
  }
  // Where a format is known, a record whose format code no level has is written whole too.
  plan.wholeColumn = columns.columnOf(std::string(kWholeRecord));
  return plan;
}

std::size_t Plans::add(const std::string& name, const LoadedFormat* format) {
  plans.push_back(planFor(format, columns));
  formatNames.push_back(name);
  return plans.size() - 1;
}

void Plans::finish() {
  for (FilePlan& plan : plans) {
    plan.columns = columns.names().size();
    for (LevelCut& cut : plan.levels) {
      cut.fieldAtColumn.assign(plan.columns, -1);
      for (std::size_t i = cut.fields.size(); i-- > 0;) {
        cut.fieldAtColumn[static_cast<std::size_t>(cut.fields[i].column)] = static_cast<int>(i);
      }
    }
  }
}

// The level that cuts `record`: the one whose Format Code is the record's, or the Initial Level
// for records without codes; null when there is none.
const LevelCut* levelOf(const FilePlan& plan, const DataFileInfo& info, const char* record) {
  if (plan.levels.empty()) return nullptr;
  if (!info.hasFormatCode) {
    return plan.initialLevel >= 0 ? &plan.levels[static_cast<std::size_t>(plan.initialLevel)] : nullptr;
  }
  const char* code = record + info.recLength;
  for (const LevelCut& cut : plan.levels) {
    if (cut.code[0] == code[0] && cut.code[1] == code[1]) return &cut;
  }
  return nullptr;
}

// Where a format path names a file, from the root of its drive.
std::string fullPath(Context& ctx, const std::string& path) {
  if (driveLetterOf(path) != 0) return path;
  std::string directory = ctx.os.files.currentDirectory();
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) return directory.substr(0, 2) + path;
  if (directory.back() != '\\') directory += '\\';
  return directory + path;
}

// Shows `text` as a message line that does not end the task.
void note(Context& ctx, const std::string& text) {
  setPair(ctx, 5);
  ctx.os.screen.writeLine(text);
  setPair(ctx, 4);
}

// Checks data file `name` and finds the plan it is written by, reading its format into
// `format` when no file before had it; false when the file is refused (shown).
bool prepare(Context& ctx, const std::string& name, LoadedFormat& format, Plans& plans, ExportFile& file) {
  File held;  // shared with other readers while it is checked; checked again when it is read
  if (!checkDataFile(ctx, name, FileUse::kRead, held)) return false;
  file = ExportFile{name, 0};
  const DataFileInfo& info = ctx.dataFile;
  std::string formatName = info.hasStatusBlock ? info.formatName : std::string(8, ' ');
  if (formatName == std::string(8, ' ')) formatName.clear();
  if (!formatName.empty() && plans.find(formatName) == std::string::npos) {
    const std::string directory = ctx.os.env.get("DEFMTDIR").value_or("");
    if (ErrorCode code = loadFormat(ctx.os.files, directory, formatName, format)) {
      // A format directory that is not there holds no format either.
      if (code == kPathNotFound) code = kFileNotFound;
      note(ctx, messageText(code, fullPath(ctx, reformatPath(formatName, directory)), {}, MessageMode::kDelete));
      if (!ctx.params.exportRawRows) {
        giveUp(ctx, kExportNeedsFormat, name);
        return false;
      }
      formatName.clear();
    } else {
      plans.add(formatName, &format);
    }
  }
  file.plan = plans.find(formatName);
  if (file.plan == std::string::npos) file.plan = plans.add("", nullptr);
  return true;
}

// Writes the text of a whole record: its data, and its format code where it has one.
void writeWhole(ExportWriter& out, const DataFileInfo& info, const char* record, bool storedText) {
  const std::string_view text(record, static_cast<std::size_t>(info.recLength + (info.hasFormatCode ? 2 : 0)));
  out.text(storedText ? text : withoutTrailingBlanks(text));
}

void writeCsvRecord(ExportWriter& out, const FilePlan& plan, const LevelCut* cut, std::string_view data,
                    const DataFileInfo& info, const char* record, bool storedText) {
  if (cut != nullptr) out.integer(cut->number);
  for (std::size_t c = 0; c < plan.columns; ++c) {
    out.punctuation(",");
    if (cut != nullptr) {
      const int f = cut->fieldAtColumn[c];
      if (f < 0) continue;
      const FieldFormat& field = cut->fields[static_cast<std::size_t>(f)].field;
      writeFieldValue(out, fieldText(data, field), field.dataType, storedText);
    } else if (static_cast<int>(c) == plan.wholeColumn) {
      writeWhole(out, info, record, storedText);
    }
  }
  out.punctuation("\r\n");
}

void writeJsonRecord(ExportWriter& out, const LevelCut* cut, std::string_view data, const DataFileInfo& info,
                     const char* record, bool storedText) {
  if (cut == nullptr) {
    out.punctuation(",\"level\":null,\"fields\":{\"RECORD\":");
    writeWhole(out, info, record, storedText);
  } else {
    out.punctuation(",\"level\":");
    out.integer(cut->number);
    out.punctuation(",\"fields\":{");
    for (std::size_t i = 0; i < cut->fields.size(); ++i) {
      const CutField& f = cut->fields[i];
      if (i > 0) out.punctuation(",");
      out.punctuation(f.key);
      writeFieldValue(out, fieldText(data, f.field), f.field.dataType, storedText);
    }
  }
  out.punctuation("}}\n");
}

// Writes the active records of `file`, checked again and held while they are read; false when
// it could not be read to its end (shown) or standard output failed. `refused` is set for a
// file that no longer passes its check.
bool exportRecords(Context& ctx, const ExportFile& file, const FilePlan& plan, ExportWriter& out, bool& refused) {
  File data;
  if (!checkDataFile(ctx, file.name, FileUse::kRead, data)) {
    refused = true;
    return true;
  }
  // The description read now bounds every read, should the file have changed since.
  const DataFileInfo& info = ctx.dataFile;
  const bool storedText = ctx.params.exportStoredText;
  const bool csv = out.form() == ExportForm::kCsv;
  const std::string name = hostFromCp437(file.name);
  const std::string lead = csv ? csvField(name) + "," : "{\"file\":" + jsonString(name) + ",\"record\":";
  ErrorCode code = kOk;
  BufferedReader in(data);
  long unknown = 0;
  int firstUnknown = 0;
  for (int n = 1; code == kOk && n <= info.totalRecords() && out.failure() == kOk; ++n) {
    const char* record = nullptr;
    if ((code = viewWholeRecord(in, static_cast<std::size_t>(info.physLength), record)) != kOk) break;
    if (record[0] == kDeletedMark) continue;
    const LevelCut* cut = levelOf(plan, info, record);
    if (cut == nullptr && plan.byFormat && unknown++ == 0) firstUnknown = n;
    const std::string_view fields(record, static_cast<std::size_t>(info.recLength));
    out.punctuation(lead);
    out.integer(n);
    if (csv) {
      out.punctuation(",");
      writeCsvRecord(out, plan, cut, fields, info, record, storedText);
    } else {
      writeJsonRecord(out, cut, fields, info, record, storedText);
    }
  }
  if (code != kOk) {
    giveUp(ctx, code, file.name);
    return false;
  }
  if (unknown > 0) {
    note(ctx, file.name + ":" + messageNumber(unknown) + (unknown == 1 ? " record" : " records") +
                  " with a format code no level has, written whole (" + (unknown == 1 ? "" : "the first: ") +
                  "record" + messageNumber(firstUnknown) + ").");
  }
  return out.failure() == kOk;
}

// Ends the run on a failed write of standard output: a reader that went away needs no message.
void outputFailed(Context& ctx, const OutputStream& stream) {
  if (stream.readerGone()) {
    ctx.taskFailed = true;
  } else {
    giveUp(ctx, kExportOutputFailed, stream.failureReason());
  }
}

void writeCsvHeader(ExportWriter& out, const Columns& columns) {
  for (std::size_t i = 0; i < std::size(kFixedColumns); ++i) {
    if (i > 0) out.punctuation(",");
    out.text(kFixedColumns[i]);
  }
  for (const std::string& name : columns.names()) {
    out.punctuation(",");
    out.text(name);
  }
  out.punctuation("\r\n");
}

void exportDataFiles(Context& ctx, OutputStream& stream) {
  const TaskParameters& p = ctx.params;
  std::vector<std::string> names;
  if (hasWildcard(p.fileName)) {
    std::vector<DirEntry> matches;
    if (ErrorCode code = ctx.os.files.find(p.fileName, matches)) {
      giveUp(ctx, code, p.fileName);
      return;
    }
    for (const DirEntry& match : matches) names.push_back(match.dosPath);
  } else {
    names.push_back(p.fileName);
  }
  if (names.empty()) {
    giveUp(ctx, kFileNotFound, p.fileName);
    return;
  }

  // Every file is checked and its format read before anything is written, so that the CSV
  // header holds the fields of them all, and a refused file leaves nothing behind.
  LoadedFormat format;
  Plans plans;
  std::vector<ExportFile> files;
  bool refused = false;
  for (const std::string& name : names) {
    ExportFile file;
    if (prepare(ctx, name, format, plans, file)) {
      files.push_back(std::move(file));
    } else {
      refused = true;
    }
  }
  plans.finish();
  if (!files.empty()) {
    ExportWriter out(stream, p.exportJson ? ExportForm::kJsonLines : ExportForm::kCsv);
    if (!p.exportJson) writeCsvHeader(out, plans.columns);
    bool going = true;
    for (std::size_t i = 0; i < files.size() && going; ++i) {
      going = exportRecords(ctx, files[i], plans.plans[files[i].plan], out, refused);
    }
    if (out.flush() != kOk) {
      outputFailed(ctx, stream);
      return;
    }
    if (!going) return;
  }
  ctx.taskFailed = refused;
}

void exportHistory(Context& ctx, OutputStream& stream) {
  const std::string& given = ctx.params.fileName;
  const std::size_t cut = given.find_last_of("\\/:");
  const std::string directory = cut == std::string::npos ? "" : given.substr(0, cut + 1);
  const std::string name =
      historyDirectory(directory, ctx.os.env.get("DEHSTDIR").value_or("")) + std::string(kHistoryFileName);
  File file;
  std::int64_t bytes = 0;
  ErrorCode code = openTaskFile(ctx, name, FileUse::kRead, file);
  if (code == kOk) code = file.size(bytes);
  const long count = historyRecordCount(bytes);
  if (code == kFileNotFound || (code == kOk && count == 0)) {
    giveUp(ctx, kHistoryEmpty, name);
    return;
  }
  if (code != kOk) {
    giveUp(ctx, code, name);
    return;
  }

  ExportWriter out(stream, ctx.params.exportJson ? ExportForm::kJsonLines : ExportForm::kCsv);
  const bool csv = out.form() == ExportForm::kCsv;
  std::vector<std::string> keys;
  if (csv) out.text("RECORD");
  for (const HistoryField& field : kHistoryFields) {
    if (csv) {
      out.punctuation(",");
      out.text(field.name);
    }
    keys.push_back("," + jsonString(field.name) + ":");
  }
  if (csv) out.punctuation("\r\n");

  BufferedReader in(file);
  for (long n = 1; n <= count && code == kOk && out.failure() == kOk; ++n) {
    char bytesRead[kHistoryRecordLength];
    std::size_t got = 0;
    if ((code = in.read(bytesRead, sizeof bytesRead, got)) != kOk) break;
    const HistoryRecord record = historyRecordFrom(std::string_view(bytesRead, got));
    out.punctuation(csv ? "" : "{\"record\":");
    out.integer(n);
    for (std::size_t i = 0; i < std::size(kHistoryFields); ++i) {
      const HistoryField& field = kHistoryFields[i];
      out.punctuation(csv ? std::string_view(",") : std::string_view(keys[i]));
      // The date stays the six characters it is stored as.
      const bool asStored = ctx.params.exportStoredText || field.name == "entryDate";
      writeFieldValue(out, record.text(field), field.numeric ? 'N' : 'A', asStored);
    }
    out.punctuation(csv ? "\r\n" : "}\n");
  }
  const ErrorCode written = out.flush();
  if (code != kOk) {
    giveUp(ctx, code, name);
  } else if (written != kOk) {
    outputFailed(ctx, stream);
  }
}

}  // namespace

bool namesHistory(std::string_view fileName) {
  const std::size_t cut = fileName.find_last_of("\\/:");
  return equalsIgnoringCase(cut == std::string_view::npos ? fileName : fileName.substr(cut + 1), kHistoryFileName);
}

void exportTask(Context& ctx) {
  OutputStream* stream = ctx.os.standardOutput;
  if (stream == nullptr) {
    giveUp(ctx, kExportOutputFailed, "no standard output");
    return;
  }
  if (namesHistory(ctx.params.fileName)) {
    exportHistory(ctx, *stream);
  } else {
    exportDataFiles(ctx, *stream);
  }
}

}  // namespace bramble
