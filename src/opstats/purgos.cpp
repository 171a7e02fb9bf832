#include "opstats/purgos.h"

#include "frame/context.h"
#include "frame/messages.h"
#include "frame/rewrite.h"
#include "opstats/history.h"
#include "platform/buffered_file.h"

namespace bramble {
namespace {

constexpr const char* kPurging = "Purging all Op/Stat History records through ";
constexpr const char* kRetained = " records were retained in the DEHIST.SYS file.";

// Copies the statistics records of `input` dated after `thru` into `output`.
ErrorCode copyRetained(File& input, long count, File& output, DateValue thru, long& retained) {
  retained = 0;
  BufferedReader reader(input);
  BufferedWriter writer(output);
  char bytes[kHistoryRecordLength];
  for (long n = 1; n <= count; ++n) {
    std::size_t got = 0;
    if (ErrorCode code = reader.read(bytes, sizeof bytes, got)) return code;
    // The view covers just the bytes this read delivered, so a short read cannot pick up leftovers
    // of the previous record from the buffer.
    HistoryRecord record = historyRecordFrom(std::string_view(bytes, got));
    // The through date itself is purged: with the 15th as `thru`, a record of the 15th compares
    // equal and is dropped, while one of the 16th is kept.
    if (!record.isStatistics() || compareDates(storedDate(record.entryDate()), thru) <= 0) continue;
    ++retained;
    if (ErrorCode code = writer.write(record.bytes.data(), record.bytes.size())) return code;
  }
  // A write error may surface only when the buffer is emptied, so the flush result decides whether
  // the copy succeeded.
  return writer.flush();
}

}  // namespace

void purgosTask(Context& ctx) {
  const TaskParameters& p = ctx.params;
  const std::string& historyName = p.fileName;  // the dispatcher's history directory + DEHIST.SYS
  File& input = ctx.historyFile;  // held by the history location, for this run alone
  std::int64_t bytes = 0;
  long count = 0;
  ErrorCode code = input.size(bytes);
  if (code == kOk) count = historyRecordCount(bytes);
  if (code == kOk && count == 0) code = kHistoryEmpty;
  if (code != kOk) {
    giveUpUnchanged(ctx, code, historyName, historyName);
    return;
  }

  setPair(ctx, 6);
  ctx.os.screen.writeLine(kPurging + slashedDate(p.statsThruDate));
  setPair(ctx, 4);
  // The purged history is written beside DEHIST.SYS, which becomes DEHIST.BAK once it is
  // complete; with nothing retained there is no new DEHIST.SYS.
  long retained = 0;
  code = rewriteFile(ctx, {historyName, "", p.pathName + "DEHIST.BAK", true}, input, [&](File& output) {
    return copyRetained(input, count, output, commandDate(p.statsThruDate), retained);
  });
  if (code != kOk) {
    giveUpUnchanged(ctx, code, historyName, historyName);
    return;
  }
  setPair(ctx, 6);
  ctx.os.screen.writeLine(" " + std::to_string(retained) + " " + kRetained);
  setPair(ctx, 4);
}

}  // namespace bramble
