// The forms EXPORT writes: numbers read from fields, and text that real CSV and JSON parsers
// read back as it was.
#include "export/export_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "data_file_builder.h"
#include "platform/cp437.h"
#include "test_platform.h"

namespace bramble {
namespace {

// Type N drops zeros and blanks in front and a plus, puts a 0 before a bare point and keeps
// decimals, so " 12.50" gives 12.50. Type S reads the last character as digit and sign: J to R are
// 1 to 9 and } is 0, all negative, so "012J" is -121. Type C has its negative digits 16 codes
// below the plain ones, "!" for "1", so a last blank is a negative 0 and "012 " is -120. A field
// without a plain digit in front of that blank is no number.
TEST(NumberForm, FieldsThatReadAsNumbersAndThoseThatDoNot) {
  struct Case {
    const char* text;
    char dataType;
    const char* number;  // null: not a number
  } cases[] = {
      {"00150", 'N', "150"},    {"  -5", 'N', "-5"},     {"-005", 'N', "-5"},      {" 12.50", 'N', "12.50"},
      {"12.  ", 'N', "12"},     {".5", 'N', "0.5"},      {"-.5", 'N', "-0.5"},     {"+7", 'N', "7"},
      {"0000", 'N', "0"},       {"-000", 'N', "0"},      {"-0.00", 'N', "0.00"},   {"12A4", 'N', nullptr},
      {"1-2", 'N', nullptr},    {"    ", 'N', nullptr},  {"1 2", 'N', nullptr},    {"5-", 'N', nullptr},
      {"- 5", 'N', nullptr},    {".", 'N', nullptr},     {"1.2.3", 'N', nullptr},  {"", 'N', nullptr},
      // Digits beyond what a double holds stay exact.
      {"123456789012345678901", 'N', "123456789012345678901"},
      {"012J", 'S', "-121"},    {"012}", 'S', "-120"},   {"0121", 'S', "121"},     {"  1R", 'S', "-19"},
      {"-12J", 'S', nullptr},   {"012A", 'S', nullptr},  {"    ", 'S', nullptr},
      {"012!", 'C', "-121"},    {"012)", 'C', "-129"},   {"0120", 'C', "120"},     {"012 ", 'C', "-120"},
      {"    ", 'C', nullptr},   {"12  ", 'C', nullptr},   {"   \x10", 'C', nullptr},
  };
  for (const Case& c : cases) {
    // This text is no expected number, so a call that returns true without setting its result
    // fails below.
    std::string number = "unchanged";
    const bool read = numberForm(c.text, c.dataType, number);
    EXPECT_EQ(read, c.number != nullptr) << "'" << c.text << "' " << c.dataType;
    if (c.number != nullptr && read) {
      EXPECT_EQ(number, c.number) << "'" << c.text << "' " << c.dataType;
    }
  }
}

// A field that does not read as a number falls back to quoted text, and a blank one becomes an
// empty string, not 0. The last argument asks for the stored text, which goes out quoted whatever
// its type, with its blanks and sign letter.
TEST(ExportedValue, NumbersTextAndTheStoredText) {
  fixture::RecordingOutput output;
  ExportWriter out(output, ExportForm::kJsonLines);
  writeFieldValue(out, "00150", 'N', false);
  out.punctuation(",");
  writeFieldValue(out, "012J", 'S', false);
  out.punctuation(",");
  writeFieldValue(out, "00150", 'D', false);  // a date is text
  out.punctuation(",");
  writeFieldValue(out, "AB  ", 'A', false);
  out.punctuation(",");
  writeFieldValue(out, "12A4", 'N', false);
  out.punctuation(",");
  writeFieldValue(out, "    ", 'N', false);
  out.punctuation(",");
  writeFieldValue(out, "012J", 'S', true);
  out.punctuation(",");
  writeFieldValue(out, "AB  ", 'A', true);
  // The writer holds these few bytes back until it is flushed, so the output can be compared only
  // after this call.
  EXPECT_EQ(out.flush(), kOk);
  EXPECT_EQ(output.written(), R"(150,-121,"00150","AB","12A4","","012J","AB  ")");
}

TEST(ExportWriter, WritesInLargePiecesAndTellsTheFirstFailure) {
  fixture::RecordingOutput output;
  output.failAfter(300000, kDiskFull, "No space left on device");
  ExportWriter out(output, ExportForm::kCsv);
  const std::string line(1000, 'x');
  for (int i = 0; i < 262; ++i) out.punctuation(line);
  EXPECT_EQ(output.written(), "") << "nothing goes out before a piece of 256 KB is full";
  out.punctuation(line);
  EXPECT_EQ(output.written().size(), 262000u);
  // These lines fill a second piece of 262000. The output takes 38000 bytes of it, up to its limit
  // of 300000, and then fails. The writer keeps that failure: flush returns it again and nothing
  // more is written.
  for (int i = 0; i < 300; ++i) out.punctuation(line);
  EXPECT_EQ(out.failure(), kDiskFull);
  EXPECT_EQ(out.flush(), kDiskFull);
  EXPECT_EQ(output.written().size(), 300000u);
}

// Random fields of CP437 bytes, the bytes that need escaping many times over, and one field of
// every byte value.
std::vector<std::vector<std::string>> randomRows() {
  // A fixed seed gives the same rows on each run, so a failure can be repeated.
  std::mt19937 random(1987);
  // The zero byte is added on its own, because a plain literal would end at it. The length 7 has
  // to match the characters in front.
  const std::string special = std::string("\",\r\n\\\t ", 7) + std::string(1, '\0') + "\x1a\x7f\x80\xff";
  std::vector<std::vector<std::string>> rows;
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  // A field of every byte value, an empty one, and three made up entirely of characters that CSV
  // has to quote.
  rows.push_back({every, "", "\"", "\r\n", ","});
  for (int r = 0; r < 400; ++r) {
    std::vector<std::string> row;
    for (int f = 0; f < 5; ++f) {
      std::string field;
      const int length = static_cast<int>(random() % 24);
      for (int i = 0; i < length; ++i) {
        field += random() % 2 == 0 ? special[random() % special.size()] : static_cast<char>(random() % 256);
      }
      row.push_back(field);
    }
    rows.push_back(row);
  }
  return rows;
}

// An empty field becomes "-", as in the Python script, so that it still shows in a row. The bytes
// are taken as unsigned; a negative value would index outside the digits.
std::string hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out.empty() ? "-" : out;
}

// Reads the CSV and the JSON Lines back with Python's own parsers, strictly, and writes each
// field's UTF-8 bytes in hex, a row a line, the two parts divided by a line "=".
constexpr const char* kReadBack = R"(import csv, json, sys
def show(fields):
    return ' '.join(f.encode('utf-8').hex() or '-' for f in fields) + '\n'
with open(sys.argv[3], 'w') as out:
    with open(sys.argv[1], newline='', encoding='utf-8') as f:
        for row in csv.reader(f, strict=True):
            out.write(show(row))
    out.write('=\n')
    with open(sys.argv[2], newline='', encoding='utf-8') as f:
        for line in f.read().split('\n'):
            if line:
                out.write(show(json.loads(line)))
)";

TEST(ExportWriter, PythonsCsvAndJsonParsersReadEveryByteBackAsItsCharacter) {
  // Without Python the test is skipped rather than failed.
  if (std::system("python3 -c 'import csv, json' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  const auto rows = randomRows();
  fixture::RecordingOutput csvOutput;
  fixture::RecordingOutput jsonOutput;
  ExportWriter csv(csvOutput, ExportForm::kCsv);
  ExportWriter json(jsonOutput, ExportForm::kJsonLines);
  std::string expected;
  for (const auto& row : rows) {
    // A row is one JSON array on one line, because the script parses line by line.
    json.punctuation("[");
    std::string line;
    for (std::size_t f = 0; f < row.size(); ++f) {
      if (f > 0) {
        csv.punctuation(",");
        json.punctuation(",");
        line += ' ';
      }
      csv.text(row[f]);
      json.text(row[f]);
      // The expected text is built from the row's bytes as UTF-8, without passing through either
      // form's escaping.
      line += hex(cp437ToUtf8(row[f], false));
    }
    csv.punctuation("\r\n");
    json.punctuation("]\n");
    expected += line + "\n";
  }
  ASSERT_EQ(csv.flush(), kOk);
  ASSERT_EQ(json.flush(), kOk);

  fixture::TempDir dir;
  fixture::writeHostFile(dir.file("read_back.py"), kReadBack);
  fixture::writeHostFile(dir.file("rows.csv"), csvOutput.written());
  fixture::writeHostFile(dir.file("rows.jsonl"), jsonOutput.written());
  const std::string command = "python3 " + dir.file("read_back.py") + " " + dir.file("rows.csv") + " " +
                              dir.file("rows.jsonl") + " " + dir.file("fields.txt");
  ASSERT_EQ(std::system(command.c_str()), 0) << "Python refused what was written";
  // Both parsers have to give the same fields, so the same text is expected before and after the
  // dividing line.
  EXPECT_EQ(fixture::readHostFile(dir.file("fields.txt")), expected + "=\n" + expected);
}

// These two take names that are already UTF-8. Converting them from CP437 once more would turn the
// two bytes of the accented letter into two other characters. Escaping and quoting still apply,
// and a plain name gets no quotes in CSV.
TEST(ExportWriter, NamesAlreadyInUtf8StayAsTheyAre) {
  EXPECT_EQ(jsonString("caf\xc3\xa9\".DE"), "\"caf\xc3\xa9\\\".DE\"");
  EXPECT_EQ(csvField("caf\xc3\xa9,1.DE"), "\"caf\xc3\xa9,1.DE\"");
  EXPECT_EQ(csvField("PAY.DE"), "PAY.DE");
}

}  // namespace
}  // namespace bramble
