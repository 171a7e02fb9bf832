// The format file: heading encoding, token listing, and reading what was written or damaged.
#include "format/format_file.h"

#include <gtest/gtest.h>

#include "format_builder.h"
#include "test_platform.h"

namespace bramble {
namespace {

using fixture::token;
using fixture::tokens;

// The pair is built by length rather than from a literal, so a count of 0 stays a byte of the
// string instead of ending it. Counts above 127 go in by their byte value, 255 as \xff.
std::string esc(int count) { return std::string(1, kEscape) + std::string(1, static_cast<char>(count)); }

// `at` counts from 0 over the whole image, 18 rows of 79 characters, so row 18 starts at 17 * 79 =
// 1343. The text has to end inside the image, since a longer one would make the string grow past
// kHeadingSize.
std::string imageWith(std::string_view text, std::size_t at = 0) {
  std::string image(kHeadingSize, ' ');
  image.replace(at, text.size(), text);
  return image;
}

// An image that starts with `text` and is filled up with a character that is no blank.
std::string filledAfter(const std::string& text) { return text + std::string(kHeadingSize - text.size(), 'x'); }
// The padding depends on how many image positions `text` covers, not on how many bytes its
// encoding takes. Callers therefore pass the unencoded text, or just a string of the same length:
// AB, 13 blanks and C cover 16 positions, so 16 blanks do as well.
std::string fill(const std::string& text) { return std::string(kHeadingSize - text.size(), 'x'); }

// Both directions are held against stated bytes instead of against each other, so a mistake shared
// by encoder and decoder cannot cancel out.
TEST(HeadingCodec, EncodesRunsOfBlanksAndDecodesToTheSameImage) {
  // One count byte reaches 255 at most, so 300 blanks need two pairs, 255 + 45.
  const std::string run300 = "AB" + std::string(300, ' ') + "C";
  // After the first 255 blanks one is left, and a single blank is written as itself, not as a
  // pair.
  const std::string run256 = "AB" + std::string(256, ' ') + "C";
  // 268 - 255 leaves 13, which is written like a run of 13: one plain blank, then a pair counting
  // 12. Counts of 13 and 26 would put the carriage return and the end-of-file mark of a text file
  // among the heading bytes, and neither count appears in the expected headings.
  const std::string run268 = "AB" + std::string(268, ' ') + "C";
  // The image has 1,422 positions. In "last row ends in blanks" the T stands at 1343 + 1 = 1344,
  // which is 5 * 255 + 69 blanks, and the 71 blanks after the text are left out. A Z at 1422 - 256
  // = 1166 has 4 * 255 + 146 blanks before it and 255 after it, which reach the end and are
  // dropped. With 256 after it, the count is full one position before the end, so the pair is
  // written and the last blank follows it.
  struct Case {
    const char* what;
    std::string image;
    std::string heading;
  } cases[] = {
      {"single blanks stay", filledAfter("A B C"), "A B C" + fill("A B C")},
      {"leading run", filledAfter("     X"), esc(5) + "X" + fill("     X")},
      {"run of 13", filledAfter("AB" + std::string(13, ' ') + "C"), "AB " + esc(12) + "C" + fill(std::string(16, ' '))},
      {"run of 26", filledAfter("AB" + std::string(26, ' ') + "C"), "AB " + esc(25) + "C" + fill(std::string(29, ' '))},
      {"run of 300", filledAfter(run300), "AB" + esc(255) + esc(45) + "C" + fill(run300)},
      {"run of 256 leaves one blank", filledAfter(run256), "AB" + esc(255) + " C" + fill(run256)},
      {"run of 268 leaves 13", filledAfter(run268), "AB" + esc(255) + " " + esc(12) + "C" + fill(run268)},
      {"full image", std::string(kHeadingSize, '\xB1'), std::string(kHeadingSize, '\xB1')},
      // A final run is not written once it reaches the end of the image while being counted.
      {"all blank", std::string(kHeadingSize, ' '), esc(255) + esc(255) + esc(255) + esc(255) + esc(255)},
      {"last row ends in blanks", imageWith(" THE END", kHeadingSize - 79),
       esc(255) + esc(255) + esc(255) + esc(255) + esc(255) + esc(69) + "THE END"},
      {"final run of 255", imageWith("Z", kHeadingSize - 256),
       esc(255) + esc(255) + esc(255) + esc(255) + esc(146) + "Z"},
      {"final run of 256", imageWith("Z", kHeadingSize - 257),
       esc(255) + esc(255) + esc(255) + esc(255) + esc(145) + "Z" + esc(255) + " "},
      {"text to the last position", imageWith("Z", kHeadingSize - 1),
       esc(255) + esc(255) + esc(255) + esc(255) + esc(255) + esc(146) + "Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encodeHeading(c.image), c.heading) << c.what;
    // Blanks left out at the end of a heading have to come back here, because the decoder fills
    // the image up to its full size.
    EXPECT_EQ(decodeHeading(c.heading), c.image) << c.what;
  }
}

// In the first case the run is two blanks, the bytes 1 and 2, and one more blank, hence a count of
// 5. Encoding is not reversible for such bytes.
TEST(HeadingCodec, CountsControlBytesWithTheBlanksAndDecodesForgivingly) {
  // Bytes up to 32 join a run once two blanks have started it; they come back as blanks.
  EXPECT_EQ(encodeHeading(filledAfter("A  \x01\x02 B")), "A" + esc(5) + "B" + fill("A  \x01\x02 B"));
  // Text beyond the image is dropped, a count byte may be any value, a lone ESC at the end is ignored.
  std::string decoded = decodeHeading(esc(0) + esc(250) + esc(255) + esc(255) + esc(255) + esc(255) + esc(150) + "XYZ" +
                                      std::string(1, kEscape));
  // The counts add up to 0 + 250 + 4 * 255 + 150 = 1420, so two positions are left for three
  // letters. The size must stay that of the image all the same.
  EXPECT_EQ(decoded.size(), kHeadingSize);
  // X and Y take positions 1420 and 1421, and Z falls off the end.
  EXPECT_EQ(decoded.substr(kHeadingSize - 2), "XY");
  // Rows count from 1 and are cut from the decoded image: row 18 starts at 1343, and 1420 - 1343 =
  // 77 is where the X stands in it.
  EXPECT_EQ(headingRow(decoded, 18).substr(77), "XY");
  // A carriage return or byte 26 among the heading bytes is a character like any other.
  EXPECT_EQ(decodeHeading("\r\x1a").substr(0, 3), "\r\x1a ");
  // A level with heading length 0 thus shows as a blank image.
  EXPECT_EQ(decodeHeading(""), std::string(kHeadingSize, ' '));
}

// Operators print without blanks around them, words are set apart by one, and "," and ";" take a
// blank after them. *BOR and *EOR get a colon when they open a line, but none inside an IF.
TEST(Detokeniser, ListsTokensWithTheirSpacing) {
  // Field tokens start at 171 for the first field, so token 171 lists ids[0], 172 lists ids[1],
  // and 173 in the last case finds an entry that was not set.
  FieldIds ids;
  ids[0] = "AMT";
  ids[1] = "NAME";
  struct Case {
    // Literals follow their token as plain bytes. After token 1 the apostrophes are part of the
    // listed text, while after 2, 3 and 170 a backquote ends the literal and is not listed. Token
    // 3 also puts *SP in front of it.
    std::string bytes;
    std::string text;
  } cases[] = {
      {tokens({token(20), token(46), token(171), token(30), token(1), "'1'"}), "*BOR: SET AMT='1'"},
      {tokens({token(44), token(20), token(22), token(23)}), "IF *BOR *ALF *EOR"},
      {tokens({token(23), token(54)}), "*EOR: EXIT"},
      {tokens({token(171), token(30), token(1), "'X'"}), "AMT='X'"},
      {tokens({token(21), token(170), "LOOP`", token(54)}), "LOOP: EXIT"},
      {tokens({token(21), token(172), token(40), token(172)}), "NAME: CLEAR NAME"},
      {tokens({token(171), token(25), token(172), token(27), token(171), token(28), token(172), token(29),
               token(171), token(24), token(172)}),
       "AMT+NAME-AMT*NAME/AMT|NAME"},
      {tokens({token(171), token(33), token(172), token(39), token(171), token(35), token(172), token(38),
               token(171), token(34), token(172), token(31), token(171), token(32), token(172)}),
       "AMT>=NAME, AMT<>NAME; AMT<=NAME>AMT<NAME"},
      {tokens({token(44), token(68), token(171), token(32), token(1), "'3'", token(69), token(50), token(54)}),
       "IF(AMT<'3') THEN EXIT"},
      {tokens({token(171), token(36), token(2), "A B`", token(37), token(3), "XY`"}), "AMT IN A B NI *SPXY"},
      {tokens({token(70), token(79), token(80), token(109), token(110), token(119), token(120), token(129),
               token(130), token(159), token(160), token(169)}),
       "*SF0 *SF9 *WF0 *WF29 **T0 **T9 *FT0 *FT9 *EF0 *EF29 **F0 **F9"},
      {tokens({token(221), token(2), "80`", token(229), token(230), token(239), token(170), "LIT`"}),
       "**R1 80 **R9 *BT0 *BT9 LIT"},
      {tokens({token(4), token(5), token(6), token(7), token(8), token(9), token(10), token(11), token(12),
               token(14), token(15), token(16), token(19)}),
       "*ON *OFF *DUP *MDY *YMD *DMY *FM *RN *OPR *FMN *FN *TIME *RECORD"},
      {tokens({token(40), token(41), token(42), token(43), token(45), token(47), token(48), token(49), token(51),
               token(52), token(53)}),
       "CLEAR ERROR FIND GOTO JUMP WARN ELSE WRITE ON RECADV RECBKSP"},
      {tokens({token(55), token(56), token(57), token(58), token(59), token(60), token(61)}),
       "*UPDATE *ENTER *VERIFY *RECADV *RECBKSP *WRAP *BALANCE"},
      // The empty entries print nothing but still take their blank.
      {tokens({token(4), token(17), token(18), token(5)}), "*ON   *OFF"},
      // A field beyond the level's fields has no Field Id.
      {tokens({token(173), token(30), token(1), "'Q'"}), "='Q'"},
  };
  for (const Case& c : cases) {
    std::string listed = detokenise(c.bytes, ids);
    // A listed line is padded to the 79 columns of the print line, whatever its tokens give.
    ASSERT_EQ(listed.size(), 79u);
    // The padding is cut off before comparing, but blanks between words count, such as the three
    // between *ON and *OFF.
    EXPECT_EQ(listed.substr(0, listed.find_last_not_of(' ') + 1), c.text);
  }
}

// A literal without its closing character runs to the end of the line, a token without a meaning
// lists as "?", and output past column 79 is dropped. With 78 letters the "=" still fits in column
// 79 and EXIT does not.
TEST(Detokeniser, MalformedLinesListWithoutReadingPastTheirBytes) {
  FieldIds ids;
  // 171 + 49 = 220 is the highest field token, because 221 already lists as **R1. A level can have
  // 50 fields.
  ids[49] = "LAST";
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""},
      {token(1), ""},                                     // no literal at all
      {tokens({token(1), "'open"}), "'open"},             // no closing apostrophe
      {tokens({token(2), "no end"}), "no end"},           // no backquote
      {tokens({token(3), "x"}), "*SPx"},
      {token(21), ":"},                                   // a label without its operand
      {tokens({token(21), token(5)}), ": *OFF"},           // an operand that is no label
      {tokens({token(21), token(220)}), "LAST:"},
      {tokens({token(0), token(62), token(67), token(240), token(255)}), "? ? ? ? ?"},
      {tokens({token(30), token(54)}), "=EXIT"},          // an operator first stays in column 1
      {tokens({token(2), std::string(100, 'L') + "`", token(54)}), std::string(79, 'L')},
      {tokens({token(2), std::string(78, 'L') + "`", token(30), token(54)}), std::string(78, 'L') + "="},
  };
  for (const Case& c : cases) {
    std::string listed = detokenise(c.bytes, ids);
    ASSERT_EQ(listed.size(), 79u);
    // The first cases list as blank lines, where there is no last character to find, so npos is
    // handled before the cut.
    std::size_t end = listed.find_last_not_of(' ');
    EXPECT_EQ(end == std::string::npos ? "" : listed.substr(0, end + 1), c.text);
  }
}

// An index has to keep its place, since statement lines in format files hold these numbers as
// bytes. Entries 1, 2, 3 and 21 have no text of their own although the listing acts on them: they
// introduce literals and labels.
TEST(TokenTable, HoldsSixtyNineEntriesInOrder) {
  // Every index from 1 to 69 with its text ("" for the empty entries), and the indexes just
  // outside the table.
  struct Case {
    int index;
    std::string_view text;
  } cases[] = {
      {0, ""},         {1, ""},          {2, ""},         {3, ""},         {4, "*ON"},      {5, "*OFF"},
      {6, "*DUP"},     {7, "*MDY"},      {8, "*YMD"},     {9, "*DMY"},     {10, "*FM"},     {11, "*RN"},
      {12, "*OPR"},    {13, ""},         {14, "*FMN"},    {15, "*FN"},     {16, "*TIME"},   {17, ""},
      {18, ""},        {19, "*RECORD"},  {20, "*BOR"},    {21, ""},        {22, "*ALF"},    {23, "*EOR"},
      {24, "|"},       {25, "+"},        {26, ""},        {27, "-"},       {28, "*"},       {29, "/"},
      {30, "="},       {31, ">"},        {32, "<"},       {33, ">="},      {34, "<="},      {35, "<>"},
      {36, "IN"},      {37, "NI"},       {38, ";"},       {39, ","},       {40, "CLEAR"},   {41, "ERROR"},
      {42, "FIND"},    {43, "GOTO"},     {44, "IF"},      {45, "JUMP"},    {46, "SET"},     {47, "WARN"},
      {48, "ELSE"},    {49, "WRITE"},    {50, "THEN"},    {51, "ON"},      {52, "RECADV"},  {53, "RECBKSP"},
      {54, "EXIT"},    {55, "*UPDATE"},  {56, "*ENTER"},  {57, "*VERIFY"}, {58, "*RECADV"}, {59, "*RECBKSP"},
      {60, "*WRAP"},   {61, "*BALANCE"}, {62, ""},        {63, ""},        {64, ""},        {65, ""},
      {66, ""},        {67, ""},         {68, "("},       {69, ")"},       {70, ""},        {-1, ""},
  };
  // The index goes into the message because many texts are empty and would not tell which entry
  // failed.
  for (const Case& c : cases) EXPECT_EQ(tokenText(c.index), c.text) << c.index;

  // The Field Id stands in the first six columns of the attributes, padded with blanks. The second
  // case is shorter than those columns and must still give its Id.
  struct FieldIdCase {
    std::string attributes;
    std::string id;
  } ids[] = {{"AMT   5  1", "AMT"}, {"AB", "AB"}};
  for (const FieldIdCase& c : ids) EXPECT_EQ(fieldIdOf(c.attributes), c.id) << c.attributes;
}

// Reads `bytes` as a format file through the reader.
ErrorCode readBytes(const std::string& bytes, FormatFile& format) {
  // The platform lives for this one call, so each read starts from a file system that holds
  // nothing but X.FMT.
  fixture::TestPlatform platform;
  platform.writeFile("X.FMT", bytes);
  return fixture::readFormatFile(platform, "X.FMT", format);
}

TEST(FormatReader, ReadsBackWhatTheWriterWrote) {
  FormatFile sample = fixture::samplePayrollFormat();
  std::string bytes = fixture::formatBytes(sample);
  // The last level stands bare and the Initial Level in quotes. A format that is not suspended has
  // no sixth item.
  EXPECT_EQ(bytes.substr(0, bytes.find('\n') + 1), "\"Version 7\",\"80\",\"N\",3,\"1\"\r\n");
  FormatFile read;
  ASSERT_EQ(readBytes(bytes, read), kOk);
  EXPECT_EQ(read.header.lastLevel, 3);
  EXPECT_EQ(read.batch.items, sample.batch.items);
  // Levels count from the batch level 0, so last level 3 means four of them.
  ASSERT_EQ(read.levels.size(), 4u);
  for (std::size_t l = 0; l < 4; ++l) {
    const FormatLevel& a = read.levels[l];
    const FormatLevel& b = sample.levels[l];
    EXPECT_EQ(a.header.recordTitle, b.header.recordTitle);
    EXPECT_EQ(a.header.nextLevel, b.header.nextLevel);
    EXPECT_EQ(a.header.formatCode, b.header.formatCode);
    EXPECT_EQ(a.heading, b.heading);
    ASSERT_EQ(a.fields.size(), b.fields.size());
    // Ranges are not compared here. They are covered by the rewritten bytes below, which would
    // differ if the reader lost or moved one.
    for (std::size_t f = 0; f < a.fields.size(); ++f) EXPECT_EQ(a.fields[f].attributes, b.fields[f].attributes);
    EXPECT_EQ(a.edits, b.edits);
    EXPECT_EQ(a.reformats, b.reformats);
  }
  EXPECT_EQ(read.tables, sample.tables);
  std::string rewritten;
  ASSERT_EQ(FormatWriter(rewritten).writeFormat(read), kOk);
  // Reading and writing again has to be free of loss, so items that are merely carried, such as
  // the reserved numbers, must survive too.
  EXPECT_EQ(rewritten, bytes);
}

TEST(FormatReader, TakesItemsAsTheyMayStandInAFile) {
  // The suspend value on a line of its own, unquoted text, a bare Next Level, stray blanks and
  // line ends between items, a final end-of-file mark.
  std::string bytes =
      "\"Suspend 7\",\" 80\",\"Y\",1,\"1\"\r\n"
      "4\r\n"
      "BCH,\"\x1b        \",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"
      "\"Batch\",0,1,0,0,0,0,0,0,\"\"\r\n0\r\n\r\n"
      "  \"Level one\" , 1 ,\"2\",9,0,7,8,9,0,\"01\"\r\n\r\n"
      "3\r\nA\x1b\x02\r\n"
      "\"ID    5  1\",\"\",\"\"\r\n"
      "table line\r\n\x1a";
  FormatFile read;
  ASSERT_EQ(readBytes(bytes, read), kOk);
  EXPECT_EQ(read.header.versionTag, "Suspend 7");
  // Blanks inside quotes belong to the item, unlike the stray ones around the items of level one.
  EXPECT_EQ(read.header.recordLength, " 80");
  // The line end before the 4 separates items just as a comma does.
  EXPECT_EQ(read.header.suspendValue, 4);
  EXPECT_EQ(read.batch.batchName(), "BCH");
  EXPECT_EQ(read.levels[0].header.nextLevel, "1");
  // The reader remembers that the value had no quotes, because the text "1" alone would not tell
  // the writer how to put it back.
  EXPECT_TRUE(read.levels[0].header.nextLevelBare);
  EXPECT_EQ(read.levels[0].heading, "");
  EXPECT_EQ(read.levels[1].header.recordTitle, "Level one");
  EXPECT_FALSE(read.levels[1].header.nextLevelBare);
  EXPECT_EQ(read.levels[1].header.reserved, (std::array<int, 3>{7, 8, 9}));
  // The heading is taken by its stated length of 3 and kept encoded, so ESC and its count arrive
  // as raw bytes.
  EXPECT_EQ(read.levels[1].heading, "A\x1b\x02");
  // The end-of-file mark after the last line does not become a table line of its own.
  EXPECT_EQ(read.tables, std::vector<std::string>{"table line"});
  // A bare Next Level is written back bare.
  std::string line;
  ASSERT_EQ(FormatWriter(line).writeLevelHeader(read.levels[0].header), kOk);
  EXPECT_EQ(line, "\"Batch\",0,1,0,0,0,0,0,0,\"\"\r\n");
}

TEST(FormatReader, RefusesOlderTagsAndCountsBeyondTheLimits) {
  const std::string batch = "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n";
  // Last level 0 makes `levelLine` the one level of the file, and the default `rest` gives it an
  // empty heading. The first case reads well, which shows that the later ones fail through the
  // item they change.
  auto withLevel = [&](const std::string& levelLine, const std::string& rest = "0\r\n\r\n") {
    return "\"Version 7\",\"80\",\"N\",0,\"1\"\r\n" + batch + levelLine + rest;
  };
  // The cases with an old tag, and those with last level 33 or -1, have no batch line behind them.
  // The reader must judge the header before it reads on, or they would end as kInputPastEnd. A
  // heading length too large for the file also counts as input past the end, while a negative one
  // is damage.
  struct Case {
    std::string bytes;
    ErrorCode code;
  } cases[] = {
      {withLevel("\"B\",0,\"1\",0,0,0,0,0,0,\"\"\r\n"), kOk},
      {"\"Version 6\",\"80\",\"N\",0,\"1\"\r\n", kOldFormatVersion},
      {"\"Suspend 6\",\"80\",\"N\",0,\"1\",5\r\n", kOldFormatVersion},
      {"\"80Y\",2,\"1\"\r\n\"x\",\"y\"\r\n", kOldFormatVersion},
      {"\"Version 7\",\"80\",\"N\",33,\"1\"\r\n", kDamagedFormat},
      {"\"Version 7\",\"80\",\"N\",-1,\"1\"\r\n", kDamagedFormat},
      {withLevel("\"B\",51,\"1\",0,0,0,0,0,0,\"\"\r\n"), kDamagedFormat},
      {withLevel("\"B\",-1,\"1\",0,0,0,0,0,0,\"\"\r\n"), kDamagedFormat},
      {withLevel("\"B\",0,\"1\",0,1101,0,0,0,0,\"\"\r\n"), kDamagedFormat},
      {withLevel("\"B\",0,\"1\",0,0,0,0,0,-3,\"\"\r\n"), kDamagedFormat},
      {withLevel("\"B\",0,\"1\",0,0,0,0,0,0,\"\"\r\n", "-5\r\n\r\n"), kDamagedFormat},
      {withLevel("\"B\",0,\"1\",0,0,0,0,0,0,\"\"\r\n", "99999999999\r\n\r\n"), kInputPastEnd},
      {withLevel("\"B\",0,\"1\",0,0,0,0,0,0,\"\"\r\n", "40\r\nonly a few bytes\r\n"), kInputPastEnd},
      {withLevel("\"B\",0,\"1\",0,2,0,0,0,0,\"\"\r\n", "0\r\n\r\n\x2c\x1a\r\n"), kInputPastEnd},
      {"", kInputPastEnd},
  };
  for (const Case& c : cases) {
    FormatFile read;
    EXPECT_EQ(readBytes(c.bytes, read), c.code) << c.bytes;
  }
}

// Even a cut inside the version tag gives kInputPastEnd and not kOldFormatVersion, so the items of
// the header line have to be read before the tag is judged.
TEST(FormatReader, AFileCutAnywhereInItsLevelsEndsEarly) {
  std::string bytes = fixture::formatBytes(fixture::samplePayrollFormat());
  // Up to the last item of the last level: an item cut inside its quotes ends at the end of the file.
  const std::size_t lastItem = bytes.rfind(",\"\"", bytes.find("** 1\r\n"));
  ASSERT_NE(lastItem, std::string::npos);
  fixture::TestPlatform platform;
  // The longest cut ends with that comma. One byte more would add the opening quote, which already
  // makes an empty item and a complete level.
  for (std::size_t cut = 0; cut <= lastItem + 1; ++cut) {
    platform.writeFile("X.FMT", bytes.substr(0, cut));
    FormatFile read;
    ASSERT_EQ(fixture::readFormatFile(platform, "X.FMT", read), kInputPastEnd) << "cut at " << cut;
  }
}

// The file itself is whole, so the error can come from the failing read alone, and it must not be
// taken for the end of the file.
TEST(FormatReader, ReportsAFailingReadAsItsError) {
  fixture::TestPlatform platform;
  platform.writeFile("X.FMT", fixture::formatBytes(fixture::samplePayrollFormat()));
  platform.files->failOperation(2, EIO);  // the first read after the open
  FormatFile read;
  EXPECT_EQ(fixture::readFormatFile(platform, "X.FMT", read), kDeviceIoError);
}

}  // namespace
}  // namespace bramble
