// Field values: numbers read from text, signed fields, and what a store leaves in the record.
#include "reformat/field_value.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>

namespace bramble {
namespace {

// Supplies the tests' field descriptions. `start` counts from 1, so 2 means the second byte of the
// record; members not set here keep their defaults.
FieldFormat field(int length, int start, char dataType, char adjFill) {
  FieldFormat f;
  f.length = length;
  f.start = start;
  f.dataType = dataType;
  f.adjFill = adjFill;
  return f;
}

// Numbers keep their right end and text its left: 123456 into four bytes gives 3456, ABCDEF gives
// ABCD. Types S and C fold a minus into the last digit (-121 becomes 012J or 012!), while N spends
// the first byte on it, leaving -12345 three digits: -345.
TEST(FieldValues, StoresIntoAFieldByItsDataTypeAndFill) {
  struct Case {
    const char* value;
    int length;
    char dataType, adjFill;
    std::string stored;
  } cases[] = {
      {"-121", 4, 'S', 'Z', "012J"},   {"-121", 4, 'C', 'Z', "012!"},
      {"-120", 4, 'S', 'Z', "012}"},   {"-120", 4, 'C', 'Z', "012 "},
      {"121", 4, 'S', 'Z', "0121"},    {"-121", 5, 'S', 'B', "  12J"},
      {"-5", 4, 'N', 'Z', "-005"},     {"-5", 4, 'N', 'A', "-005"},
      {"-5", 4, 'N', 'B', "  -5"},     {"-5", 4, 'N', 'F', "  -5"},
      {"-12345", 4, 'N', 'B', "-345"},  // the minus sign stays in view
      {"-12345", 4, 'N', 'Z', "-345"}, {"42", 3, 'N', 'O', "042"},
      {"   7", 3, 'N', 'Z', "007"},                               // leading blanks go before the zeros come
      {"123456", 4, 'N', 'Z', "3456"}, {"", 3, 'N', 'Z', "000"},  // CLEAR
      {"", 3, 'N', 'B', "  0"},        {"", 3, 'A', ' ', "   "},
      {"ABCDEF", 4, 'A', ' ', "ABCD"}, {"AB", 4, 'A', 'L', "AB  "},
      {"-5", 4, 'A', 'R', "-5  "},   // not a numeric fill: kept as text
      {"-AB", 4, 'S', 'Z', "00AB"},  // no digit to carry the sign
  };
  for (const Case& c : cases) {
    // The brackets sit directly outside the field, so a store one byte too long or misplaced
    // changes one of them.
    std::string record = "<" + std::string(static_cast<std::size_t>(c.length), '.') + ">";
    storeField(record, field(c.length, 2, c.dataType, c.adjFill), c.value);
    EXPECT_EQ(record, "<" + c.stored + ">") << c.value << " into " << c.dataType << c.adjFill << c.length;
  }
}

TEST(FieldValues, ReadsAFieldByItsDataType) {
  struct Case {
    std::string text;
    char dataType;
    // Not simply whether digits were found: 0042 in an A field is false yet has the value 42, and
    // blanks in a C field are true with 0.
    bool numeric;
    double value;
  } cases[] = {
      {"012J", 'S', true, -121}, {"012}", 'S', true, -120}, {"0121", 'S', true, 121}, {"012!", 'C', true, -121},
      {"012 ", 'C', true, -120}, {"    ", 'C', true, 0},    {"12A4", 'N', false, 12}, {" 1.5", 'N', true, 1.5},
      {"-042", 'D', true, -42},  {"1 2 ", 'N', true, 12},   {"  AB", 'A', false, 0},  {"0042", 'A', false, 42},
  };
  for (const Case& c : cases) {
    const std::string record = "#" + c.text + "#";
    Operand operand;
    readFieldOperand(record, field(static_cast<int>(c.text.size()), 2, c.dataType, 'Z'), operand);
    // The text keeps its raw bytes even when a sign is decoded: 012J stays 012J beside the value
    // -121.
    EXPECT_EQ(operand.text, c.text) << c.text;
    EXPECT_EQ(operand.numeric, c.numeric) << c.text;
    EXPECT_EQ(operand.value, c.value) << c.text;
  }
}

TEST(FieldValues, KeepsStoresAndReadsInsideTheRecord) {
  std::string record = "ABCDEF";
  // Only positions 5 and 6 exist in this six-byte record, so two of the four characters are stored
  // and the record does not grow.
  storeField(record, field(4, 5, 'A', ' '), "WXYZ");
  EXPECT_EQ(record, "ABCDWX");
  storeField(record, field(4, 0, 'S', 'Z'), "-5");  // no start position: nothing changes
  storeField(record, field(4, 9, 'N', 'Z'), "5");
  EXPECT_EQ(record, "ABCDWX");
  Operand operand;
  readFieldOperand(record, field(4, 5, 'A', ' '), operand);
  EXPECT_EQ(operand.text, "WX");
  // The operand still holds WX from the previous read, so the empty text below shows that the old
  // text is replaced.
  readFieldOperand(record, field(4, 0, 'S', ' '), operand);
  EXPECT_EQ(operand.text, "");
  EXPECT_EQ(operand.value, 0);

  // *RECORD: the value and blanks for the record length, as far as the record goes.
  std::string physical = "12345678\r\n";
  // Two characters plus eight blanks make ten bytes, which covers the line ending too.
  storeRecord(physical, "AB", 8);
  EXPECT_EQ(physical, "AB        ");
  physical = "12345678\r\n";
  storeRecord(physical, "", 4);
  EXPECT_EQ(physical, "    5678\r\n");
}

TEST(FieldValues, ReadsNumbersFromText) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},
      {"   ", 0},
      {"42", 42},
      {"  -42", -42},
      {"+7", 7},
      {"1 000", 1000},
      {"- 5", -5},
      {"12A4", 12},
      {"1.25", 1.25},
      {".5", 0.5},
      {"1E3", 1000},
      {"2d2", 200},
      {"1E", 1},
      {"ABC", 0},
      {"--5", 0},
      {"007", 7},
      {"1.5.2", 1.5},
      {"000000000000000000000000000000000000000000000000001", 1},
      {"123456789012345678901234567890123456789012345678901234567890", 1.2345678901234568e59},
      // the most digits read in one pass, and one more
      {"123456789012345", 123456789012345},
      {" -0001 234 567 890 123 456", -1234567890123456},
      {"12345678901234567", 12345678901234568},
      {"0012 34", 1234},
      {"12 .5", 12.5},
      {"12 E2", 1200},
      {"-0", 0},
      {"-000", 0},
  };
  for (const Case& c : cases) {
    double value = -1;
    EXPECT_TRUE(numberValue(c.text, value)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_FALSE(c.value == 0 && std::signbit(value)) << c.text << " gives -0";
  }
  // Too large for a number: the value stays as it was.
  double value = 3;
  EXPECT_FALSE(numberValue("1E999", value));
  EXPECT_EQ(value, 3);
}

TEST(FieldValues, WritesNumbersInTextForm) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"}, {-0.0, "0"}, {42, "42"}, {-42, "-42"}, {1.5, "1.5"}, {-0.25, "-0.25"}, {1e20, "100000000000000000000"},
  };
  for (const Case& c : cases) {
    char text[kNumberTextSize];
    EXPECT_EQ(std::string(text, numberText(c.value, text)), c.text) << c.value;
  }
  // Whole numbers, below and above the largest that a double holds exactly, are the shortest
  // digits that read back as the same number.
  for (double whole : {9007199254740991.0, -9007199254740991.0, 9007199254740992.0, 9007199254740994.0,
                       1152921504606846976.0, -1e17, 123456789.0, 1e300}) {
    char text[kNumberTextSize];
    char expected[kNumberTextSize];
    const auto end = std::to_chars(expected, expected + kNumberTextSize, whole, std::chars_format::fixed).ptr;
    EXPECT_EQ(std::string(text, numberText(whole, text)), std::string(expected, end)) << whole;
  }
  char text[kNumberTextSize];
  EXPECT_LE(numberText(-1.7976931348623157e308, text), kNumberTextSize);
  EXPECT_LE(numberText(4.9406564584124654e-324, text), kNumberTextSize);
}

}  // namespace
}  // namespace bramble
