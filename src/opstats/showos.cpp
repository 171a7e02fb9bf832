#include "opstats/showos.h"

#include <cmath>

#include "frame/console.h"
#include "frame/context.h"
#include "frame/messages.h"
#include "frame/text_format.h"
#include "opstats/history.h"

namespace bramble {
namespace {

constexpr const char* kHelp = "Use 'Home,End,PgUp,or PgDn' to view additional statistics or 'Alt+F10' to End.";
constexpr const char* kHeading =
    "File     Format    Date  ID Type Records Strokes HrsMinSec Total-T Stks/Hr Corrs";
constexpr std::string_view kEscapePending = "Esc: then F10 = End";
constexpr const char* kBeginningText = "Beginning of Op/Stats History file";
constexpr const char* kEndText = "End of Op/Stats History file";
constexpr int kPageRecords = 6;

// The first record of the last page.
long lastPage(long count) { return count - (kPageRecords - 1); }

// Hours, minutes and seconds of `seconds` (a negative time is shown as it is).
std::string hoursMinutesSeconds(float seconds) {
  float hours = std::floor(seconds / 3600.0f);
  float minutes = std::floor((seconds - hours * 3600.0f) / 60.0f);
  float rest = seconds - hours * 3600.0f - minutes * 60.0f;
  return picture(" ##:", hours) + picture("##:", minutes) + picture("##", rest);
}

// What a key does to the page; the codes are those of the key's only or second character.
enum class Action { kNone, kFirst, kLast, kBack, kForward, kEnd };

Action actionOf(Key key) {
  switch (key.value()) {
    case 71: case 110: case 55: return Action::kFirst;    // Home, Alt+F7, 7
    case 79: case 111: case 49: return Action::kLast;     // End, Alt+F8, 1
    case 73: case 65: case 57: return Action::kBack;      // PgUp, F7, 9
    case 81: case 66: case 51: return Action::kForward;   // PgDn, F8, 3
    case 113: return Action::kEnd;                        // Alt+F10, q
    default: return Action::kNone;
  }
}

// Shows the page from record `first`, correcting it into the file first.
ErrorCode showPage(Context& ctx, long& first) {
  Screen& screen = ctx.os.screen;
  const long count = ctx.historyCount;
  setPair(ctx, 4);
  screen.clearWindow();
  // paging back from the first page wraps to the last, forward past the end to the first
  if (first == 1 - kPageRecords) first = lastPage(count);
  if (first < 1 || first > count) first = 1;
  if (first == 1) {
    setPair(ctx, 6);
    screen.write(kBeginningText);
  }
  HistoryRecord record;
  long n = first;
  for (; n < first + kPageRecords && n <= count; ++n) {
    if (ErrorCode code = readHistoryRecord(ctx.historyFile, n, record)) return code;
    setPair(ctx, 4);
    screen.lineEnd();
    screen.writeLine(browserLine(record, false));
    screen.writeLine(browserLine(record, true));
  }
  if (n > count) {
    setPair(ctx, 6);
    screen.write(kEndText);
  }
  return kOk;
}

}  // namespace

std::string browserLine(const HistoryRecord& record, bool verify) {
  std::string line;
  if (verify) {
    line = std::string(29, ' ') + "VFY";
  } else {
    line = pictureText(record.dataFile(), 9) + pictureText(record.formatUsed(), 9) +
           pictureText(shownDate(record.entryDate()), 7) + pictureText(record.userId(), 4) + "KEY";
  }
  const float records = verify ? record.verifyRecords() : record.keyRecords();
  const float strokes = verify ? record.verifyStrokes() : record.keyStrokes();
  const float seconds = verify ? record.verifySeconds() : record.keySeconds();
  const float totalSeconds = verify ? record.verifyTotalSeconds() : record.keyTotalSeconds();
  line += picture("#######", records);
  line += picture(" ########", strokes);
  line += hoursMinutesSeconds(seconds);
  line += hoursMinutesSeconds(totalSeconds);
  line += picture(" ######", seconds == 0 ? 0.0f : strokes / seconds * 3600.0f);
  if (verify) line += picture(" ######", record.verifyCorrections());
  return line;
}

void showosTask(Context& ctx) {
  Screen& screen = ctx.os.screen;
  setPair(ctx, 6);
  screen.clearScreen();
  screen.lineEnd();
  screen.writeLine(kHelp);
  screen.lineEnd();
  const ColourPair& normal = ctx.colours[3];
  screen.setColour(normal.bg, normal.fg);  // pair 4 reversed
  screen.locate(4, 1);
  screen.writeLine(kHeading);
  screen.setWindow(5, 24);

  long first = lastPage(ctx.historyCount);
  while (true) {
    if (ErrorCode code = showPage(ctx, first)) {
      screen.resetWindow();
      showMessage(ctx, code, ctx.params.fileName);
      return;
    }
    Action action = Action::kNone;
    // Esc means nothing here, so it stays the Alt prefix of the next key (Esc, then F10)
    bool escapePending = false;
    while (action == Action::kNone) {
      const Key key = ctx.os.keyboard.waitEscapeAsPrefix();
      if (escapePending || key == Key::extended(scan::kEscapePending)) {
        escapePending = !escapePending;
        showEscapePending(ctx, 25, 1, kEscapePending, escapePending);
      }
      action = actionOf(key);
    }
    if (action == Action::kEnd) break;
    if (action == Action::kFirst) first = 1;
    if (action == Action::kLast) first = lastPage(ctx.historyCount);
    if (action == Action::kBack) first -= kPageRecords;
    if (action == Action::kForward) first += kPageRecords;
  }
  screen.resetWindow();
}

}  // namespace bramble
