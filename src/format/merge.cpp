// MERGE: the record levels of one format appended to another, which is rewritten in place.
#include <algorithm>

#include "format/format_file.h"
#include "format/format_path.h"
#include "format/format_tasks.h"
#include "frame/console.h"
#include "frame/context.h"
#include "frame/messages.h"
#include "frame/rewrite.h"
#include "frame/task_files.h"

namespace bramble {
namespace {

// Counts the table lines of both formats together, but only lines of the source are dropped
// because of it.
constexpr int kMaxTableLines = 200;

// One merge run: the source, the target's backup it is read from, and the new target.
struct Merge {
  // When run() starts, the source must stand at the header line of its level 1, where
  // readSourceStart leaves it, and the target at its very beginning.
  FormatReader& source;
  FormatReader& target;
  FormatWriter& out;
  FormatHeader sourceHeader;
  // Statement lines in the new file so far, over all its levels; they decide how many more the
  // source may add.
  int editTotal = 0;
  int reformatTotal = 0;
  int tableLines = 0;
  bool sourceFailed = false;  // a failure is reported with the source's path, else the target's

  // Notes a failure in reading the source.
  ErrorCode fromSource(ErrorCode code) {
    if (code != kOk) sourceFailed = true;
    return code;
  }

  ErrorCode copyTargetLevel() {
    FormatLevel level;
    ErrorCode code = target.readLevelHeader(level.header);
    if (code == kOk) code = target.readLevelBody(level);
    if (code == kOk) code = out.writeLevelHeader(level.header);
    if (code == kOk) code = out.writeLevelBody(level);
    // Target levels are copied in full and use up the limits first; the source gets what remains.
    editTotal += level.header.editCount;
    reformatTotal += level.header.reformatCount;
    return code;
  }

  // Copies `count` statement lines of the source while the file's `total` is below the limit.
  ErrorCode statementLines(int count, int& total, bool kept) {
    std::string line;
    for (int i = 0; i < count; ++i) {
      if (ErrorCode code = fromSource(source.readRawLine(line))) return code;
      // The line is read before this test, because the reader reaches the next part of the level
      // only by passing every line of this one.
      if (!kept || total >= kMaxStatementLines) continue;
      if (ErrorCode code = out.rawLine(line)) return code;
      ++total;
    }
    return kOk;
  }

  ErrorCode appendSourceLevel(int newLevel) {
    // A level that would be numbered above 32 is still read to its end, since the levels and table
    // lines after it can be reached in no other way.
    const bool kept = newLevel <= kMaxLevel;
    FormatLevel level;
    ErrorCode code = source.readLevelHeader(level.header);
    if (code == kOk) code = source.readLevelHeading(level.heading);
    if (fromSource(code)) return code;
    LevelHeader merged = level.header;
    // The header is written before the lines, so its counts must foresee what statementLines will
    // let through. With 1,090 edits written and 25 in this level, the header says 10, and 10 lines
    // are copied while 15 are only read. The lower bound of 0 keeps the count from going negative
    // when the total is already past the limit.
    merged.editCount = std::min(merged.editCount, std::max(0, kMaxStatementLines - editTotal));
    merged.reformatCount = std::min(merged.reformatCount, std::max(0, kMaxStatementLines - reformatTotal));
    if (kept && ((code = out.writeLevelHeader(merged)) || (code = out.writeHeading(level.heading)))) return code;
    FieldLine field;
    for (int f = 0; f < level.header.fieldCount; ++f) {
      if ((code = fromSource(source.readFieldLine(field)))) return code;
      if (kept && (code = out.writeFieldLine(field))) return code;
    }
    // Uses the count from the source, not the reduced one in `merged`, so that the surplus lines
    // are passed over too.
    if ((code = statementLines(level.header.editCount, editTotal, kept))) return code;
    return statementLines(level.header.reformatCount, reformatTotal, kept);
  }

  ErrorCode run() {
    FormatHeader targetHeader;
    BatchLine batch;
    ErrorCode code = target.readHeader(targetHeader);
    if (code == kOk) code = target.readBatchLine(batch);
    if (code != kOk) return code;
    FormatHeader header = targetHeader;
    // The result carries this tag whatever the target had, and the tag calls for a suspend value:
    // the target's own if it was suspended, otherwise 1.
    header.versionTag = "Suspend 7";
    header.suspendValue = targetHeader.suspended() ? targetHeader.suspendValue : 1;
    // Level 0 of the source is not added, so the last levels simply add up. With 30 and 5 the
    // result ends at 32: source levels 1 and 2 become 31 and 32, and levels 3 to 5 are dropped.
    header.lastLevel = std::min(targetHeader.lastLevel + sourceHeader.lastLevel, kMaxLevel);
    if ((code = out.writeHeader(header)) || (code = out.writeBatchLine(batch))) return code;
    for (int level = 0; level <= targetHeader.lastLevel; ++level) {
      if ((code = copyTargetLevel())) return code;
    }
    for (int s = 1; s <= sourceHeader.lastLevel; ++s) {
      if ((code = appendSourceLevel(targetHeader.lastLevel + s))) return code;
    }
    std::string line;
    // The target's table lines can follow only now, after the appended levels, because the table
    // section closes a format.
    while (!target.atEnd()) {
      if ((code = target.readRawLine(line)) || (code = out.rawLine(line))) return code;
      ++tableLines;
    }
    while (!source.atEnd()) {
      if ((code = fromSource(source.readRawLine(line)))) return code;
      // With 190 lines from the target and 25 in the source, 10 are added. The rest are still
      // read, so a read failure among them stops the merge.
      if (tableLines >= kMaxTableLines) continue;
      if ((code = out.rawLine(line))) return code;
      ++tableLines;
    }
    return kOk;
  }
};

// Reads the source's header, batch line and level 0, none of which goes into the result.
ErrorCode readSourceStart(FormatReader& source, FormatHeader& header) {
  ErrorCode code = source.readHeader(header);
  BatchLine batch;
  FormatLevel level0;
  if (code == kOk) code = source.readBatchLine(batch);
  if (code == kOk) code = source.readLevelHeader(level0.header);
  // Level 0 has to be read to its last line, or the next header read would start in the middle of
  // it.
  if (code == kOk) code = source.readLevelBody(level0);
  return code;
}

// Reads the header line of the target to see that it is a Version 7 format.
ErrorCode checkTarget(File& file) {
  FormatReader in(file);
  FormatHeader header;
  return in.readHeader(header);
}

// Holds the target for the merge. A target that is the source itself is held through the
// target alone: the source lets go of its own lock, which would keep the target out.
ErrorCode holdTarget(Context& ctx, const std::string& sourcePath, const std::string& targetPath, File& held) {
  ErrorCode code = openTaskFile(ctx, targetPath, FileUse::kChange, held);
  FileIdentity target;
  if (code != kFileInUse || ctx.os.files.identityOf(targetPath, target) != kOk ||
      !target.sameFile(ctx.formatFile.identity())) {
    return code;
  }
  ctx.formatFile.release();
  code = openTaskFile(ctx, targetPath, FileUse::kChange, held);
  if (code == kOk) code = ctx.os.files.open(sourcePath + ".FMT", OpenMode::kRead, ctx.formatFile);
  return code;
}

}  // namespace

void mergeFormatsTask(Context& ctx) {
  const std::string sourcePath = ctx.formatPath;
  FormatReader source(ctx.formatFile);
  FormatHeader sourceHeader;
  auto stop = [&](ErrorCode code, std::string_view subject) {
    ctx.formatFile.release();
    giveUp(ctx, code, subject);
  };
  if (ErrorCode code = readSourceStart(source, sourceHeader)) return stop(code, sourcePath);

  const std::string& targetName = ctx.params.secondName;
  if (targetName.empty()) return stop(kBadParameters, targetName);
  std::string target;
  if (ErrorCode code = formatPath(targetName, ctx.os.env.get("DEFMTDIR").value_or(""), target)) {
    return stop(code, targetName);
  }
  const std::string targetPath = target + ".FMT";
  // Held from here to the end: the merge is its only writer meanwhile.
  File oldFile;
  if (ErrorCode code = holdTarget(ctx, sourcePath, targetPath, oldFile)) return stop(code, targetPath);
  if (ErrorCode code = checkTarget(oldFile)) return stop(code, targetPath);
  if (!makeBackup(ctx, targetPath)) {
    ctx.formatFile.release();
    return;
  }

  // The merged file is written beside the target, which becomes the backup once it is complete.
  bool sourceFailed = false;
  setPair(ctx, 6);
  ctx.os.screen.write(sourcePath + ".FMT being merged into " + targetPath);
  setPair(ctx, 4);
  ErrorCode code = rewriteFile(ctx, {targetPath, "", ctx.baseName + ".BAK"}, oldFile, [&](File& newFile) {
    FormatReader targetIn(oldFile);
    BufferedWriter buffer(newFile, 0, kFormatBufferSize);
    FormatWriter out(buffer);
    Merge merge{source, targetIn, out, sourceHeader};
    ErrorCode merged = merge.run();
    sourceFailed = merge.sourceFailed;
    return merged != kOk ? merged : buffer.flush();
  });
  ctx.formatFile.release();
  if (code != kOk) giveUpUnchanged(ctx, code, sourceFailed ? sourcePath : targetPath, targetPath);
}

}  // namespace bramble
