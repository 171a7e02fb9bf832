// The kept printer files under tests/data, which the end-to-end runs are compared with byte
// for byte, each held against what its input says without the program: the totals of the
// reports against sums over the sample history, the listing's lines against the format's parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "data_file_builder.h"
#include "format_builder.h"
#include "history_builder.h"

namespace bramble::e2e {
namespace {

std::string kept(const std::string& name) {
  std::string bytes = fixture::readHostFile(std::string(TEST_DATA_DIR) + "/" + name);
  EXPECT_FALSE(bytes.empty()) << name;
  return bytes;
}

// The figures of one report line.
struct Figures {
  double records = 0, strokes = 0, seconds = 0, totalSeconds = 0, corrections = 0;

  void add(const Figures& f) {
    records += f.records;
    strokes += f.strokes;
    seconds += f.seconds;
    totalSeconds += f.totalSeconds;
    corrections += f.corrections;
  }
  bool any() const { return records != 0 || totalSeconds != 0; }
};

// Seconds as the report shows them: whole hours, then minutes rounded but not carried.
std::string hoursMinutes(double seconds) {
  const double hours = std::floor(seconds / 3600);
  const double minutes = std::floor((seconds - hours * 3600 + 30) / 60);
  return std::to_string(static_cast<long>(hours)) + ":" + (minutes < 10 ? " " : "") +
         std::to_string(static_cast<long>(minutes));
}

// What a total line shows after its labels: type, user, records, strokes, times, rate and
// (VFY) corrections, each without its padding.
std::string figuresText(const std::string& type, const std::string& user, const Figures& f) {
  const long rate = f.seconds == 0 ? 0 : std::lround(f.strokes / f.seconds * 3600);
  std::string text = type + " " + user + " | " + std::to_string(std::lround(f.records)) + " | " +
                     std::to_string(std::lround(f.strokes)) + " | " + hoursMinutes(f.seconds) + " | " +
                     hoursMinutes(f.totalSeconds) + " | " + std::to_string(rate);
  if (type == "VFY") text += " | " + std::to_string(std::lround(f.corrections));
  return text;
}

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The same of a printed line, cut at its columns: 26-28 type, 30-32 user, 33-39 records,
// 40-48 strokes, 49-57 time, 58-66 total time, 67-73 rate, 74-80 corrections.
std::string figuresText(const std::string& line) {
  const std::string type = line.substr(25, 3);
  std::string text = type + " " + trimmed(line.substr(29, 3)) + " | " + trimmed(line.substr(32, 7)) + " | " +
                     trimmed(line.substr(39, 9)) + " | " + trimmed(line.substr(48, 9)) + " | " +
                     trimmed(line.substr(57, 9)) + " | " + trimmed(line.substr(66, 7));
  if (type == "VFY") text += " | " + trimmed(line.substr(73, 7));
  return text;
}

// The subtotals and grand totals of a printout, each as its KEY and VFY lines shown.
struct Totals {
  std::vector<std::string> groups;
  std::vector<std::string> grand;
};

Totals totalsPrinted(const std::string& printout) {
  Totals totals;
  std::vector<std::string>* last = nullptr;  // the list of the total line just read
  std::string line;
  for (char c : printout + "\n") {
    if (c != '\n') {
      if (c != '\r' && c != '\f') line += c;
      continue;
    }
    const std::string names = line.substr(0, 25);
    if (names.find("TOTAL") != std::string::npos) {
      totals.grand.push_back(figuresText(line));
      last = &totals.grand;
    } else if (names.find("Total") != std::string::npos) {
      totals.groups.push_back(figuresText(line));
      last = &totals.groups;
    } else if (last != nullptr && line.size() == 80 && trimmed(names).empty() && line.substr(25, 3) == "VFY") {
      last->back() += " / " + figuresText(line);  // the VFY line of the same total
      last = nullptr;
    } else {
      last = nullptr;
    }
    line.clear();
  }
  return totals;
}

// A total as the printout must show it: its KEY line when records or total seconds are not
// 0, then its VFY line on the same condition.
std::string totalText(const std::string& user, const Figures& key, const Figures& verify) {
  std::string text;
  if (key.any()) text = figuresText("KEY", user, key);
  if (verify.any()) text += (text.empty() ? "" : " / ") + figuresText("VFY", user, verify);
  return text;
}

TEST(KeptPrintouts, ListosTotalsAreTheSumsOfTheSampleHistory) {
  struct Case {
    std::string file;
    int order;  // 1 format, 2 file, 3 date
    bool byOperator;
  } cases[] = {
      {"listos_format.prn", 1, false},
      {"listos_file.prn", 2, false},
      {"listos_date.prn", 3, false},
      {"listos_summary_by_operator.prn", 1, true},
  };
  for (const Case& c : cases) {
    // Sums straight from the sample, whose 19 statistics records all lie in 12-27-99 to 01-06-00.
    std::map<std::string, std::map<std::string, std::pair<Figures, Figures>>> parts;  // operator, group
    int records = 0;
    for (const fixture::HistoryEntry& e : fixture::sampleHistory()) {
      if (e.recordType != "OH") continue;
      ++records;
      const std::string group = c.order == 1 ? e.formatUsed : c.order == 2 ? e.dataFile : e.entryDate;
      auto& [key, verify] = parts[c.byOperator ? e.userId : ""][group];
      // a time that ran past midnight counts from the day before
      const Figures keying{double(e.keyRecords), double(e.keyStrokes),
                           double(e.keySeconds < 0 ? e.keySeconds + 86400 : e.keySeconds), double(e.keyTotalSeconds), 0};
      const Figures verifying{double(e.verifyRecords), double(e.verifyStrokes),
                              double(e.verifySeconds < 0 ? e.verifySeconds + 86400 : e.verifySeconds),
                              double(e.verifyTotalSeconds), double(e.verifyCorrections)};
      if (keying.any()) key.add(keying);
      if (verifying.records != 0) verify.add(verifying);
    }
    ASSERT_EQ(records, 19);
    Totals expected;
    for (const auto& [user, groups] : parts) {
      Figures grandKey, grandVerify;
      for (const auto& [group, sums] : groups) {
        expected.groups.push_back(totalText(user, sums.first, sums.second));
        if (sums.first.any()) grandKey.add(sums.first);
        if (sums.second.any()) grandVerify.add(sums.second);
      }
      expected.grand.push_back(totalText(user, grandKey, grandVerify));
    }

    Totals printed = totalsPrinted(kept(c.file));
    std::sort(expected.groups.begin(), expected.groups.end());
    std::sort(printed.groups.begin(), printed.groups.end());
    EXPECT_EQ(printed.groups, expected.groups) << c.file;
    EXPECT_EQ(printed.grand, expected.grand) << c.file;
  }
}

// Counts the line ends (CR LF and bare LF) of each page of a listing.
std::vector<int> lineEndsPerPage(const std::string& listing) {
  std::vector<int> pages(1, 0);
  for (char c : listing) {
    if (c == '\n') ++pages.back();
    if (c == '\f') pages.push_back(0);
  }
  if (pages.back() == 0) pages.pop_back();  // nothing after the last form feed
  return pages;
}

TEST(KeptPrintouts, FormatListingHasTheLinesOfEachPartOfTheFormat) {
  const FormatFile format = fixture::samplePayrollFormat();
  std::vector<int> expected;
  // Every page starts with LF, the date and title line with two LF, the format name line:
  // 2 + 3 + 1 line ends.
  const int head = 6;
  for (std::size_t level = 0; level < format.levels.size(); ++level) {
    const FormatLevel& l = format.levels[level];
    if (level == 0) {
      // LF after the length line (2), the asterisks and two LF (3), the title and two LF (3),
      // the batch name and LF (2), verification (1), balancing and LF (2), nine descriptions.
      expected.push_back(head + 2 + 3 + 3 + 2 + 1 + 2 + 9);
      continue;
    }
    // The format code ends the length line (1), next level and LF (2), the headings line (1),
    // 18 heading rows, the attributes line and LF (2), two column headings.
    int lines = head + 1 + 2 + 1 + 18 + 2 + 2;
    for (std::size_t f = 0; f < l.fields.size(); ++f) {
      const std::string& a = l.fields[f].attributes;
      const bool recordCode = f == 0 && a[17] == 'C';
      const bool range = a.substr(13, 2).find('R') != std::string::npos;
      lines += 1 + (recordCode || range ? 1 : 0);  // the field, and one line for its code and range
    }
    if (!l.edits.empty()) lines += 2 + static_cast<int>(l.edits.size());          // empty line, heading
    if (!l.reformats.empty()) lines += 1 + static_cast<int>(l.reformats.size());  // heading
    expected.push_back(lines);
  }
  // The table page: LF (2), the date and title line and two LF (3), the title and LF (2), the
  // tables line (1), then each table line over as many 80-column lines as it needs.
  int tableLines = 2 + 3 + 2 + 1;
  for (const std::string& line : format.tables) tableLines += std::max<int>(1, (static_cast<int>(line.size()) + 79) / 80);
  expected.push_back(tableLines);

  EXPECT_EQ(lineEndsPerPage(kept("format/PAYROLL.prn")), expected);
}

}  // namespace
}  // namespace bramble::e2e
