// SHOWOS: the pages of the browser, its keys and wrap rules, and the lines it shows.
#include "opstats/showos.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "history_builder.h"
#include "opstats/history.h"
#include "test_platform.h"

namespace bramble {
namespace {

using fixture::HistoryEntry;
using fixture::TestPlatform;

// Builds `count` records that can be told apart on the screen: record 7 has the file name R07 and
// a KEY count of 7. `shownRecords` reads two digits back out of the name, so the count has to stay
// below 100.
std::string numberedHistory(int count) {
  std::vector<HistoryEntry> entries;
  for (int i = 1; i <= count; ++i) {
    HistoryEntry e;
    char name[16];
    std::snprintf(name, sizeof name, "R%02d", i);
    e.dataFile = name;
    e.formatUsed = "PAYROLL";
    e.entryDate = "991227";
    e.userId = "ANN";
    e.keyRecords = i;
    entries.push_back(e);
  }
  return fixture::buildHistory(entries);
}

// The record numbers on the screen, from the file names of the KEY lines.
std::vector<int> shownRecords(const TestPlatform& t) {
  std::vector<int> shown;
  // Row 4 holds the column heading, so the search starts below it.
  for (int row = 5; row <= 24; ++row) {
    std::string text = t.row(row);
    // In `R01      PAYROLL  122799 ANN KEY` the type starts at offset 29 and the digits at offset
    // 1. The VFY line of the same record fails the comparison, so a record counts once. The length
    // is tested first because `substr` throws when its start lies past the end of a short row.
    if (text.size() > 32 && text.substr(29, 3) == "KEY") shown.push_back(std::stoi(text.substr(1, 2)));
  }
  return shown;
}

std::vector<int> range(int first, int last) {
  std::vector<int> numbers;
  for (int n = first; n <= last; ++n) numbers.push_back(n);
  return numbers;
}

// A page holds six records. From 15, PgUp goes to 9 and then to 3; a third step would reach -3, so
// it stops at 1, and the next PgUp wraps to the last page. That page is filled backwards from
// record 20: it starts at 15, not at 19, where steps of six from record 1 would put it.
TEST(ShowosBrowser, PagesWrapAtBothEnds) {
  const Key pgUp = Key::extended(scan::kPgUp);
  const Key pgDn = Key::extended(scan::kPgDn);
  struct Case {
    const char* what;
    std::vector<Key> keys;
    std::vector<int> shown;
  } cases[] = {
      {"opens on the last page", {}, range(15, 20)},
      {"PgUp", {pgUp}, range(9, 14)},
      {"PgUp twice", {pgUp, pgUp}, range(3, 8)},
      {"PgUp from 3 stops at the first page", {pgUp, pgUp, pgUp}, range(1, 6)},
      {"PgUp from the first page wraps to the last", {pgUp, pgUp, pgUp, pgUp}, range(15, 20)},
      {"PgDn from the last page wraps to the first", {pgDn}, range(1, 6)},
      {"PgDn", {pgDn, pgDn}, range(7, 12)},
      {"Home", {Key::extended(scan::kHome)}, range(1, 6)},
      {"End", {Key::extended(scan::kHome), Key::extended(scan::kEnd)}, range(15, 20)},
      {"Alt+F7", {Key::extended(110)}, range(1, 6)},
      {"Alt+F8", {Key::extended(110), Key::extended(111)}, range(15, 20)},
      {"F7", {Key::extended(65)}, range(9, 14)},
      {"F8", {Key::extended(66)}, range(1, 6)},
      {"digits 7 9 3 1", {Key::character('7'), Key::character('3')}, range(7, 12)},
      {"digit 9", {Key::character('9')}, range(9, 14)},
      {"digit 1", {Key::character('7'), Key::character('1')}, range(15, 20)},
      {"other keys do nothing", {Key::character('x'), Key::extended(scan::kUp), Key::character('Z')}, range(15, 20)},
      {"q ends the browser", {Key::character('q'), pgUp}, range(15, 20)},
  };
  for (const Case& c : cases) {
    TestPlatform t;
    t.writeFile("DEHIST.SYS", numberedHistory(20));
    // Most cases push no key that ends the browser, so it must also return 0 once the pushed keys
    // are used up.
    for (Key key : c.keys) t.keyboard.push(key);
    EXPECT_EQ(t.run("SHOWOS"), 0) << c.what;
    EXPECT_EQ(shownRecords(t), c.shown) << c.what;
    // Six records of two lines with a blank line between them take rows 6 to 22, which puts the
    // end mark on row 23. Comparing two truth values also catches a mark on a page that should not
    // have one.
    EXPECT_EQ(t.row(23) == "End of Op/Stats History file", c.shown.back() == 20) << c.what;
    EXPECT_EQ(t.row(5) == "Beginning of Op/Stats History file", c.shown.front() == 1) << c.what;
  }
  // q and Alt+F10 end it at once: the key after q is never read
  TestPlatform t;
  t.writeFile("DEHIST.SYS", numberedHistory(20));
  t.keyboard.push(Key::character('q'));
  t.keyboard.push(Key::character('7'));
  t.run("SHOWOS");
  EXPECT_FALSE(t.keyboard.ended());
}

TEST(ShowosBrowser, ShortFileShowsBothEndsOnOnePage) {
  TestPlatform t;
  t.writeFile("DEHIST.SYS", numberedHistory(3));
  EXPECT_EQ(t.run("SHOWOS"), 0);
  // Three records do not fill a page, so both marks show at once. With zero seconds the strokes
  // per hour come out as 0 instead of a division by zero, and the stored date 991227 is shown as
  // 122799.
  std::string expected =
      "\n"
      "Use 'Home,End,PgUp,or PgDn' to view additional statistics or 'Alt+F10' to End.\n"
      "\n"
      "File     Format    Date  ID Type Records Strokes HrsMinSec Total-T Stks/Hr Corrs\n"
      "Beginning of Op/Stats History file\n"
      "R01      PAYROLL  122799 ANN KEY      1        0  0: 0: 0  0: 0: 0      0\n"
      "                             VFY      0        0  0: 0: 0  0: 0: 0      0      0\n"
      "\n"
      "R02      PAYROLL  122799 ANN KEY      2        0  0: 0: 0  0: 0: 0      0\n"
      "                             VFY      0        0  0: 0: 0  0: 0: 0      0      0\n"
      "\n"
      "R03      PAYROLL  122799 ANN KEY      3        0  0: 0: 0  0: 0: 0      0\n"
      "                             VFY      0        0  0: 0: 0  0: 0: 0      0      0\n"
      "End of Op/Stats History file\n";
  EXPECT_EQ(t.screenText().substr(0, expected.size()), expected);
  // the heading in pair 4 reversed, the end marks in pair 6
  EXPECT_EQ(t.screen.cell(4, 1).fg, 0);
  EXPECT_EQ(t.screen.cell(4, 1).bg, 3);
  EXPECT_EQ(t.screen.cell(5, 1).fg, 10);
  EXPECT_EQ(t.screen.cell(6, 1).fg, 3);
  EXPECT_EQ(t.screen.windowTop(), 1);  // scrolling is the whole screen's again
}

TEST(ShowosLine, ShowsTimesAsTheyAreStored) {
  HistoryEntry e;
  e.dataFile = "PAY1230";
  e.formatUsed = "PAYROLL";
  e.entryDate = "991230";
  e.userId = "CAT";
  e.keyRecords = 200;
  e.keyStrokes = 16400;
  e.keySeconds = 3725;
  e.keyTotalSeconds = 0;
  e.verifyRecords = 12345;
  e.verifyStrokes = 1000;
  e.verifySeconds = -600;  // past midnight: no day is added here
  e.verifyTotalSeconds = 360059;
  e.verifyCorrections = 7;
  HistoryRecord r = historyRecordFrom(fixture::historyRecordBytes(e));
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds. The rate uses this time and not the total,
  // which is 0 here: 16400 * 3600 / 3725 = 15849.66, rounded to 15850.
  EXPECT_EQ(browserLine(r, false), "PAY1230  PAYROLL  123099 CAT KEY    200    16400  1: 2: 5  0: 0: 0  15850");
  // The hours are rounded down, so -600 seconds become -1 hour plus 3000 seconds, shown as -1:50:
  // 0, and the rate turns negative: 1000 * 3600 / -600 = -6000. 360059 seconds are 100 hours and
  // 59 seconds; the % marks hours too wide for their two columns.
  EXPECT_EQ(browserLine(r, true), "                             VFY  12345     1000 -1:50: 0 %100: 0:59  -6000      7");
}

TEST(ShowosBrowser, ReadErrorIsShownAndEndsTheBrowser) {
  TestPlatform t;
  t.writeFile("DEHIST.SYS", numberedHistory(8));
  t.files->failOperation(3, EIO);  // open, size, then the first record of the page
  EXPECT_EQ(t.run("SHOWOS"), 1);
  EXPECT_NE(t.screenText().find("Device I/O Error!  Diskette may be bad."), std::string::npos);
  // The error path has to give back the whole screen for scrolling too, just as a normal end does.
  EXPECT_EQ(t.screen.windowTop(), 1);
  EXPECT_EQ(t.screen.windowBottom(), 25);
}

}  // namespace
}  // namespace bramble
