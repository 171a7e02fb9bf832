// MERGE in process: where the source's levels go, the limits of the result, and refusals.
#include <gtest/gtest.h>

#include "format_builder.h"
#include "test_platform.h"

namespace bramble {
namespace {

using fixture::TestPlatform;
using fixture::token;
using fixture::tokens;

// A format whose levels 1 on each hold one field, `edits` edit lines and `reformats` reformat
// lines, named after `prefix` and their number, and `tables` table lines.
FormatFile simpleFormat(const std::string& prefix, int lastLevel, int edits, int reformats, int tables) {
  FormatFile f;
  // Both inputs of a merge normally start with this tag and a closing 0; the tests below expect
  // the result to carry "Suspend 7" and a nonzero value instead.
  f.header = {"Version 7", "80", "N", lastLevel, "1", 0};
  f.batch.items[0] = prefix + "BATCH";
  // One slot more than the last level, because level 0 sits at index 0 and gets a title only. The
  // loop starts at 1, so index and level number stay equal.
  f.levels.resize(static_cast<std::size_t>(lastLevel) + 1);
  f.levels[0].header.recordTitle = prefix + "0";
  for (int n = 1; n <= lastLevel; ++n) {
    FormatLevel& l = f.levels[static_cast<std::size_t>(n)];
    l.header.recordTitle = prefix + std::to_string(n);
    // The levels form a ring: with three levels, 1 leads to 2, 2 to 3 and 3 back to 1, while a
    // single level leads to itself.
    l.header.nextLevel = std::to_string(n % lastLevel + 1);
    l.heading = encodeHeading(fixture::headingImage({" " + prefix + " level " + std::to_string(n)}));
    l.fields = {fixture::fieldLine({"F" + std::to_string(n), 2, 1})};
    for (int e = 0; e < edits; ++e) {
      // The level number is part of the text, as in S1E0, so an edit line that lands in the wrong
      // level fails a comparison. The reformat lines below carry no level number.
      l.edits.push_back(tokens({token(2), prefix + std::to_string(n) + "E" + std::to_string(e) + "`"}));
    }
    for (int r = 0; r < reformats; ++r) {
      l.reformats.push_back(tokens({token(221), token(2), prefix + std::to_string(r) + "`"}));
    }
    // Pushing lines onto the lists does not touch these counts, so they are set here to match the
    // list sizes.
    l.header.fieldCount = 1;
    l.header.editCount = edits;
    l.header.reformatCount = reformats;
  }
  for (int t = 0; t < tables; ++t) f.tables.push_back(prefix + " table line " + std::to_string(t));
  return f;
}

// With two target levels, source level n has to become level 2 + n of the result.
TEST(MergeFormats, AppendsTheSourceLevelsAfterTheTargetLevels) {
  TestPlatform p;
  FormatFile source = simpleFormat("S", 3, 2, 1, 2);
  FormatFile target = simpleFormat("T", 2, 1, 1, 3);
  const std::string sourceBytes = fixture::formatBytes(source);
  const std::string targetBytes = fixture::formatBytes(target);
  p.writeFile("EXTRA.FMT", sourceBytes);
  p.writeFile("PAY.FMT", targetBytes);
  EXPECT_EQ(p.run("MERGE EXTRA PAY"), 0);
  EXPECT_EQ(p.row(4), "PAY.FMT renamed to PAY.BAK");
  EXPECT_EQ(p.row(5), "EXTRA.FMT being merged into PAY.FMT");

  FormatFile merged;
  ASSERT_EQ(fixture::readFormatFile(p, "PAY.FMT", merged), kOk);
  // Neither input was suspended, so the tag and the value 1 come from the merge itself.
  EXPECT_EQ(merged.header.versionTag, "Suspend 7");
  EXPECT_EQ(merged.header.suspendValue, 1);
  EXPECT_EQ(merged.header.lastLevel, 5);
  EXPECT_EQ(merged.batch.batchName(), "TBATCH");
  // Level 0 plus 2 + 3 levels. A wrong size has to end the test here, since the checks below index
  // up to level 5.
  ASSERT_EQ(merged.levels.size(), 6u);
  // S0 is absent: the source's level 0 is not carried over, and the target's own stays in front.
  const std::vector<std::string> titles = {"T0", "T1", "T2", "S1", "S2", "S3"};
  for (std::size_t l = 0; l < 6; ++l) EXPECT_EQ(merged.levels[l].header.recordTitle, titles[l]);
  // A source level comes over whole, its own Next Level included.
  EXPECT_EQ(merged.levels[3].header.nextLevel, "2");
  EXPECT_EQ(merged.levels[3].heading, source.levels[1].heading);
  EXPECT_EQ(merged.levels[3].edits, source.levels[1].edits);
  EXPECT_EQ(merged.levels[3].reformats, source.levels[1].reformats);
  EXPECT_EQ(merged.levels[2].edits, target.levels[2].edits);
  // Table lines follow the same order as levels, the target's three before the source's two.
  EXPECT_EQ(merged.tables, (std::vector<std::string>{"T table line 0", "T table line 1", "T table line 2",
                                                     "S table line 0", "S table line 1"}));
  // The target's backup stays; the source is only read.
  EXPECT_EQ(p.readFile("PAY.BAK"), targetBytes);
  EXPECT_EQ(p.readFile("EXTRA.FMT"), sourceBytes);
}

// Levels, edit lines, reformat lines and table lines each have a limit over the whole result. The
// target's share counts first, and the source gets what is left, handed out from its first level
// on.
TEST(MergeFormats, KeepsTheResultWithinTheLimitsOfAFormat) {
  struct Case {
    const char* what;
    FormatFile source;
    FormatFile target;
    // 30 target levels and 5 source levels would make 35; the result stops at 32, so only S1 and
    // S2 come over.
    int lastLevel;
    // Two target levels of 545 lines use 1,090 of 1,100, so S1 keeps 10 of its 20 lines. S2 and S3
    // get none but still exist as levels.
    std::vector<int> editCounts;      // of the levels after the target's
    // A target with 1,000 lines leaves room for 100, all of which go to S1, so S2 is left with 0.
    std::vector<int> reformatCounts;  // of the levels after the target's
    // 150 target lines leave room for 50 of the source's 80. A target that already has 250 keeps
    // them all and gains none.
    std::size_t tableLines;
    // Shows which lines were kept: with room for 50 source lines, the last one is number 49.
    std::string lastTable;
  } cases[] = {
      {"levels beyond 32 are dropped", simpleFormat("S", 5, 1, 1, 3), simpleFormat("T", 30, 0, 0, 0), 32, {1, 1},
       {1, 1}, 3, "S table line 2"},
      {"1,100 edit lines", simpleFormat("S", 3, 20, 0, 0), simpleFormat("T", 2, 545, 0, 0), 5, {10, 0, 0}, {0, 0, 0},
       0, ""},
      // A target already beyond the limit gets no more lines, and never a negative count.
      {"a target beyond 1,100 edit lines", simpleFormat("S", 1, 5, 0, 0), simpleFormat("T", 2, 600, 0, 0), 3, {0}, {0},
       0, ""},
      {"1,100 reformat lines", simpleFormat("S", 2, 0, 600, 0), simpleFormat("T", 1, 0, 1000, 0), 3, {0, 0},
       {100, 0}, 0, ""},
      {"200 table lines, the target's all kept", simpleFormat("S", 1, 0, 0, 20), simpleFormat("T", 1, 0, 0, 250), 2,
       {0}, {0}, 250, "T table line 249"},
      {"200 table lines in all", simpleFormat("S", 1, 0, 0, 80), simpleFormat("T", 1, 0, 0, 150), 2, {0}, {0}, 200,
       "S table line 49"},
  };
  for (Case& c : cases) {
    TestPlatform p;
    p.writeFile("SRC.FMT", fixture::formatBytes(c.source));
    p.writeFile("TGT.FMT", fixture::formatBytes(c.target));
    ASSERT_EQ(p.run("MERGE SRC TGT"), 0) << c.what;
    FormatFile merged;
    ASSERT_EQ(fixture::readFormatFile(p, "TGT.FMT", merged), kOk);
    EXPECT_EQ(merged.header.lastLevel, c.lastLevel) << c.what;
    // Index of the first level that came from the source, 31 for a target whose last level is 30.
    const std::size_t first = static_cast<std::size_t>(c.target.header.lastLevel) + 1;
    ASSERT_EQ(merged.levels.size(), first + c.editCounts.size()) << c.what;
    for (std::size_t i = 0; i < c.editCounts.size(); ++i) {
      const FormatLevel& level = merged.levels[first + i];
      // Source level 0 is not merged, so the first appended level pairs with source level 1.
      const FormatLevel& from = c.source.levels[i + 1];
      EXPECT_EQ(level.header.recordTitle, from.header.recordTitle) << c.what;
      EXPECT_EQ(level.header.editCount, c.editCounts[i]) << c.what << " level " << first + i;
      EXPECT_EQ(level.header.reformatCount, c.reformatCounts[i]) << c.what << " level " << first + i;
      // The lines kept are the first ones of the source level.
      EXPECT_EQ(level.edits, std::vector<std::string>(from.edits.begin(), from.edits.begin() + c.editCounts[i]));
    }
    EXPECT_EQ(merged.tables.size(), c.tableLines) << c.what;
    // An empty list has no last element to read, so it is compared as an empty string.
    EXPECT_EQ(merged.tables.empty() ? "" : merged.tables.back(), c.lastTable) << c.what;
  }
}

// The value 1 is only for a target that was not suspended before; one that was keeps its own
// number, here 42.
TEST(MergeFormats, ASuspendedTargetKeepsItsSuspendValue) {
  TestPlatform p;
  FormatFile target = simpleFormat("T", 1, 0, 0, 0);
  target.header.versionTag = "Suspend 7";
  target.header.suspendValue = 42;
  p.writeFile("SRC.FMT", fixture::formatBytes(simpleFormat("S", 1, 0, 0, 0)));
  p.writeFile("TGT.FMT", fixture::formatBytes(target));
  ASSERT_EQ(p.run("MERGE SRC TGT"), 0);
  // Searching backwards from position 0 can match only at the start of the file, so this checks
  // the first line alone. Its last level is 2, one from each side.
  EXPECT_EQ(p.readFile("TGT.FMT").rfind("\"Suspend 7\",\"80\",\"N\",2,\"1\",42\r\n", 0), 0u);
}

TEST(MergeFormats, RefusesBeforeTheTargetIsTouched) {
  const std::string good = fixture::formatBytes(simpleFormat("S", 2, 1, 1, 1));
  // Replaces only the first item: everything from the first comma on stays as in the valid file,
  // so the tag is the sole reason for refusal.
  const std::string older = "\"Version 6\"" + good.substr(good.find(','));
  struct Case {
    std::string tail;
    std::string source;
    std::string target;
    std::string message;
  } cases[] = {
      {"MERGE SRC TGT", older, good, "SRC not a Version 7 Format!  Item on menu will convert it."},
      {"MERGE SRC TGT", good, older, "TGT.FMT not a Version 7 Format!  Item on menu will convert it."},
      {"MERGE SRC TGT", good.substr(0, good.find("\"S0\"") + 5), good, "Input past end of file!"},
      {"MERGE SRC NONE", good, good, "NONE.FMT not found on disk!"},
      {"MERGE SRC TGT.FMT", good, good, "Invalid name!  Do not key a filename extension."},
      {"MERGE SRC", good, good, "Missing or invalid command parameters!"},
      {"MERGE NONE TGT", good, good, "NONE not found on disk!"},
  };
  for (const Case& c : cases) {
    TestPlatform p;
    p.writeFile("SRC.FMT", c.source);
    p.writeFile("TGT.FMT", c.target);
    EXPECT_EQ(p.run(c.tail), 1) << c.tail;
    // Row 4 is where a successful merge announces the backup, so a refusal found there came before
    // that announcement.
    EXPECT_EQ(p.row(4), c.message) << c.tail;
    EXPECT_EQ(p.readFile("TGT.FMT"), c.target) << c.tail;
    EXPECT_FALSE(p.fileExists("TGT.BAK")) << c.tail;
  }
}

TEST(MergeFormats, ADamagedSourceLevelIsReportedWithTheSourcesPath) {
  std::string source = fixture::formatBytes(simpleFormat("S", 2, 0, 0, 0));
  // The seven characters replaced are the quoted title and the 1 after it, which becomes 77. The
  // damage sits in the source's last level, beyond the part checked before the merge is announced.
  source.replace(source.find("\"S2\",1,"), 7, "\"S2\",77,");
  const std::string target = fixture::formatBytes(simpleFormat("T", 1, 0, 0, 0));
  TestPlatform p;
  p.writeFile("SRC.FMT", source);
  p.writeFile("TGT.FMT", target);
  EXPECT_EQ(p.run("MERGE SRC TGT"), 1);
  EXPECT_EQ(p.row(5), "SRC.FMT being merged into TGT.FMT");
  EXPECT_EQ(p.row(6), "TGT.FMT has not been changed.");
  // The failure arose while reading, so the message names SRC and not the target being built.
  EXPECT_EQ(p.row(7), "SRC Something is wrong with this files format!  Cannot Reformat it.");
  EXPECT_EQ(p.readFile("TGT.FMT"), target);
  EXPECT_FALSE(p.fileExists("TGT.BAK"));
}

TEST(MergeFormats, AnItemThatCannotBeQuotedLeavesTheTargetUnchanged) {
  // An unquoted item may hold a quote; written in quotes it would be read back as other items.
  std::string source = fixture::formatBytes(simpleFormat("S", 1, 0, 0, 0));
  // Takes the quotes off the title of level 1 and puts one inside it. The source can still be read
  // this way; the merge fails on writing the item.
  source.replace(source.find("\"S1\""), 4, "S\"1");
  const std::string target = fixture::formatBytes(simpleFormat("T", 1, 0, 0, 0));
  TestPlatform p;
  p.writeFile("SRC.FMT", source);
  p.writeFile("TGT.FMT", target);
  EXPECT_EQ(p.run("MERGE SRC TGT"), 1);
  EXPECT_EQ(p.row(6), "TGT.FMT has not been changed.");
  // Here the message names the target, because the failure belongs to writing the result.
  EXPECT_EQ(p.row(7), "TGT.FMT Something is wrong with this files format!  Cannot Reformat it.");
  // Comparing the whole directory also catches a backup or an unfinished work file left behind.
  EXPECT_EQ(fixture::filesIn(p), (std::map<std::string, std::string>{{"SRC.FMT", source}, {"TGT.FMT", target}}));
}

}  // namespace
}  // namespace bramble
