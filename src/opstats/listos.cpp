// LISTOS: the history records selected, sorted into the order of the report, and printed.
#include "opstats/listos.h"

#include <new>
#include <string>

#include "frame/console.h"
#include "frame/context.h"
#include "frame/messages.h"
#include "opstats/listos_report.h"
#include "opstats/listos_selection.h"

namespace bramble {
namespace {

constexpr const char* kSelecting = "Selecting the Operator Statistics records.";
constexpr const char* kNoneSelected = "No records were selected - Task Canceled!";
constexpr const char* kSorting = " records are now being sorted.";
constexpr const char* kPrinting = "Operator Statistics report is being printed.";

}  // namespace

void listosTask(Context& ctx) {
  Screen& screen = ctx.os.screen;
  // Any value outside 1 to 3 becomes 1, because the report picks its column headings with `order`
  // - 1.
  const int order = ctx.params.statsOrder >= 1 && ctx.params.statsOrder <= 3 ? ctx.params.statsOrder : 1;
  setPair(ctx, 6);
  screen.writeLine(kSelecting);
  ctx.taskFailed = false;
  ErrorCode code = kOk;
  // The selection, its sort and the report can each run out of memory; the handler turns that into
  // an error code, reported like any other failure.
  try {
    listos::Selection selection(ctx.historyCount);
    code = listos::selectRecords(ctx, order, selection);
    if (code != kOk) {
      giveUp(ctx, code, ctx.params.fileName);
      return;
    }
    if (selection.count() == 0) {
      setPair(ctx, 5);
      screen.writeLine(kNoneSelected);
      waitForKey(ctx);
      ctx.taskFailed = true;
      return;
    }
    setPair(ctx, 6);
    // For 12 records this shows " 12  records are now being sorted.", with two blanks after the
    // number because `kSorting` begins with one.
    screen.writeLine(" " + std::to_string(selection.count()) + " " + kSorting);
    // Must come before printing: the report closes a group whenever the key changes, so unsorted
    // records would split one group into several totals.
    selection.sort();

    setPair(ctx, 6);
    screen.writeLine(kPrinting);
    setPair(ctx, 4);
    code = listos::printReport(ctx, order, selection);
  } catch (const std::bad_alloc&) {
    code = kOutOfMemory;
  }
  ctx.historyFile.release();
  if (code != kOk) giveUp(ctx, code, ctx.params.fileName);
}

}  // namespace bramble

