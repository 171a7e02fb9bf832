// STATUS: the directory and pattern of its operand, the row pictures, paging and printing.
#include "datafile/status.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "data_file_builder.h"
#include "datafile/data_file.h"
#include "test_platform.h"

namespace bramble {
namespace {

using fixture::DataFileSpec;
using fixture::TestPlatform;

// Checks STATUS at two levels. The first two tests call statusScope and statusRow directly and
// compare the split operand and the formatted row as exact strings. The others write files into an
// in-process TestPlatform, run the command line, then read back screen rows, key waits and printer
// jobs. Listed files start at screen row 8, below the heading in row 4. Each test builds its own
// platform, so files and counters do not carry over.
TEST(StatusScope, SplitsTheOperandIntoDirectoryAndPattern) {
  struct Case {
    const char* path;
    const char* directory;
    const char* pattern;
  } cases[] = {
      {"", "", "*"},
      {"C:\\DATA", "C:\\DATA\\", "*"},
      {"C:\\DATA\\", "C:\\DATA\\", "*"},
      {"C:\\DATA\\AB*", "C:\\DATA\\", "AB*"},
      {"C:\\DATA\\AB?", "C:\\DATA\\", "AB?"},
      {"A:", "A:", "*"},
      {"A:P*", "A:", "P*"},
      {"C:\\DATA\\X.DE", "C:\\DATA\\X\\", "*"},
      {"..\\DATA", "", "*"},
      {"P?Y", "", "P?Y"},
      {"examples/data", "EXAMPLES\\DATA\\", "*"},
  };
  for (const Case& c : cases) {
    std::string path = c.path;
    // The table holds upper-case results, so the path is raised before the call. The cast to
    // unsigned char is needed because toupper is undefined for negative values.
    for (char& ch : path) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    StatusScope scope = statusScope(path);
    EXPECT_EQ(scope.directory, c.directory) << c.path;
    EXPECT_EQ(scope.pattern, c.pattern) << c.path;
  }
}

TEST(StatusRow, FollowsThePictures) {
  DataFileInfo info;
  info.fileSize = 10240;
  info.recLength = 80;
  // The row shows the records in the file, one less than the next free number: 121 prints as 120.
  info.nextRecord = 121;
  info.activeCount = 117;
  info.verifiedCount = 100;
  // The length is given because a plain C string would end at the NUL after "A". The row prints
  // that NUL as a blank, "A C".
  info.keyOperator = std::string("A\0C", 3);
  info.verifyOperator = "BOB";
  info.fileStatus = "KV  ";
  EXPECT_EQ(statusRow("PAY", info, true),
            "PAY        10240     80     N      120    117   100  A C BOB   KV      ");
  info.processedDate = 911231;
  info.hasCrLf = true;
  EXPECT_EQ(statusRow("PAY", info, true),
            "PAY        10240     80     Y      120    117   100  A C BOB   KV      911231");
  // Nine digits do not fit the seven-column size picture, so the number prints whole behind a "%"
  // and pushes the later columns three places right. The name is cut to nine characters.
  info.fileSize = 123456789;
  info.nextRecord = 1000000;
  EXPECT_EQ(statusRow("LONGFILENAME", info, true).substr(0, 30), "LONGFILEN%123456789     80    ");
  // With false as the last argument the fields after the size print as stars, the CR/LF flag too.
  // A record length of zero, below, also gives stars but keeps the flag.
  EXPECT_EQ(statusRow("BAD", info, false), "BAD      %123456789   ****     *     ****   ****  ****            ****");
  info.recLength = 0;
  EXPECT_EQ(statusRow("ZERO", info, true), "ZERO     %123456789   ****     Y     ****   ****  ****            ****");
}

TEST(Status, ListsEachFileWithWhatItsCheckGave) {
  TestPlatform t;
  DataFileSpec pay;
  pay.records = fixture::numberedRecords(120, {3, 4, 5});
  pay.verifiedCount = 100;
  t.writeFile("PAY.DE", fixture::buildDataFile(pay));
  t.writeFile("EMPTY.DE", "");
  std::string cut = fixture::buildDataFile(pay);
  // Taking 300 bytes off 9984 leaves 9684, still more than the 9600 of the 120 records. The file
  // is therefore listed with its counts, but the active count reads 120 instead of 117 and the
  // operators are blank.
  t.writeFile("CUT.DE", cut.substr(0, cut.size() - 300));
  EXPECT_EQ(t.run("STATUS"), 0);
  EXPECT_EQ(t.row(4), "                  'DE' File Status for  C:\\*.DE");
  EXPECT_EQ(t.row(8), "CUT         9684     80     N      120    120   100");
  EXPECT_EQ(t.row(9), "EMPTY          0   ****     *     ****   ****  ****            ****");
  EXPECT_EQ(t.row(10), "PAY         9984     80     N      120    117   100  ABC       K");
  EXPECT_EQ(t.screen.cell(4, 19).fg, 10);  // the heading in pair 6
  EXPECT_EQ(t.screen.cell(8, 1).fg, 3);    // the rows in pair 4
  EXPECT_EQ(t.keyboard.waits(), 0);
  EXPECT_EQ(t.screen.windowTop(), 1);
}

TEST(Status, ListsDamagedFilesWithWhatTheyCanShow) {
  TestPlatform t;
  DataFileSpec spec;
  spec.records = fixture::numberedRecords(10);
  const std::string good = fixture::buildDataFile(spec);
  const std::size_t block = good.size() - kStatusBlockSize;
  // Returns a copy of the good file with one 16-bit field of its status block overwritten. The
  // block is the last kStatusBlockSize bytes, so offsets count from there.
  auto damaged = [&](int offset, int value) {
    std::string bytes = good;
    writeInt16(reinterpret_cast<std::uint8_t*>(bytes.data() + block + static_cast<std::size_t>(offset)), value);
    return bytes;
  };
  t.writeFile("A0.DE", damaged(status_field::kRecLength, 0));
  t.writeFile("B-.DE", damaged(status_field::kRecLength, -7));
  t.writeFile("C2000.DE", damaged(status_field::kRecLength, 2000));
  t.writeFile("DMANY.DE", damaged(status_field::kNextRecord, 30001));
  t.writeFile("ECUT.DE", good.substr(0, 500));
  EXPECT_EQ(t.run("STATUS"), 0);
  EXPECT_EQ(t.row(8), "A0          1280   ****     N     ****   ****  ****            ****");
  // Only a zero length turns the row into stars; -7 and 2000 are shown as stored. The record total
  // likewise follows the stored next number, 30001 giving 30000, while the active count stays 10.
  EXPECT_EQ(t.row(9), "B-          1280     -7     N       10     10     0  ABC       K");
  EXPECT_EQ(t.row(10), "C2000       1280   2000     N       10     10     0  ABC       K");
  EXPECT_EQ(t.row(11), "DMANY       1280     80     N    30000     10     0  ABC       K");
  EXPECT_EQ(t.row(12), "ECUT         500   ****     *     ****   ****  ****            ****");
}

TEST(Status, PagesAfterEverySixteenRowsUnlessPrinting) {
  TestPlatform t;
  DataFileSpec spec;
  spec.records = fixture::numberedRecords(1);
  std::string bytes = fixture::buildDataFile(spec);
  for (int i = 0; i < 33; ++i) t.writeFile("F" + std::to_string(100 + i) + ".DE", bytes);
  EXPECT_EQ(t.run("STATUS"), 0);
  // The waits come after rows 16 and 32; the single row left over asks for no key.
  EXPECT_EQ(t.keyboard.waits(), 2);
  EXPECT_EQ(t.printer.jobs(), 0);

  // A second platform starts its wait and job counters from zero.
  TestPlatform p;
  for (int i = 0; i < 33; ++i) p.writeFile("F" + std::to_string(100 + i) + ".DE", bytes);
  EXPECT_EQ(p.run("STATUS ,PRINT"), 0);
  EXPECT_EQ(p.keyboard.waits(), 0);
  EXPECT_EQ(p.printer.jobs(), 1);
  EXPECT_EQ(p.printer.printed().substr(p.printer.printed().size() - 3), "\r\n\f");
}

TEST(Status, NamesTheCurrentDirectoryAndSaysWhenThereIsNothing) {
  TestPlatform t;
  t.makeDirectory("Data");
  // The directory is found whatever the case of its name, and the heading then shows the case it
  // was made with.
  ASSERT_EQ(t.files->changeDirectory("DATA"), kOk);
  EXPECT_EQ(t.run("STATUS"), 0);
  EXPECT_EQ(t.row(4), "                  'DE' File Status for  C:\\Data\\*.DE");
  EXPECT_EQ(t.row(8), "No 'DE' files found");
  EXPECT_EQ(t.printer.jobs(), 0);
}

TEST(Status, APrinterFailureEndsTheTask) {
  TestPlatform t;
  DataFileSpec spec;
  spec.records = fixture::numberedRecords(1);
  t.writeFile("A.DE", fixture::buildDataFile(spec));
  t.printer.failWith(kPrinterOutOfPaper);
  EXPECT_EQ(t.run("STATUS \"\" PRINT"), 1);
  EXPECT_NE(t.screenText().find("Your printer is out of Paper!\nTask Canceled!"), std::string::npos);
}

}  // namespace
}  // namespace bramble
