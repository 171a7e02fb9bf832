// The command tail: how it is cut into tokens and turned into task parameters.
#include "frame/command_line.h"

#include <gtest/gtest.h>

namespace bramble {
namespace {

std::vector<std::string> tokens(const std::string& tail) {
  Tokenizer tokenizer(tail);
  std::vector<std::string> out;
  for (int i = 0; i < 6; ++i) out.push_back(tokenizer.nextToken());
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

TEST(Tokenizer, CutsAtBlanksCommasAndSemicolons) {
  struct Case {
    std::string tail;
    std::vector<std::string> tokens;
  } cases[] = {
      {"A B", {"A", "B"}},
      {"A,,B", {"A", "", "B"}},
      {"A, B", {"A", "B"}},
      {"A;B", {"A", "B"}},
      {"A  B", {"A", "B"}},
      {"\"A B,C\" D", {"A B,C", "D"}},
      {"\"AB\"C", {"AB"}},
      {"\"AB\" C", {"AB", "C"}},
      {"\"UNCLOSED", {"UNCLOSED"}},
      {",PRINT", {"", "PRINT"}},
      {"A,\t\tB", {"A", "B"}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.tail), c.tokens) << c.tail;
}

TEST(CommandTail, IsRebuiltFromArgumentsAndNormalised) {
  EXPECT_EQ(commandTailFromArguments({"STATUS", ",PRINT"}), "STATUS ,PRINT");
  EXPECT_EQ(commandTailFromArguments({"PURGE", "my file", ""}), "PURGE \"my file\" \"\"");
  EXPECT_EQ(normaliseTail("  purge \"x.de\"  "), "PURGE \"X.DE\"  ");
  EXPECT_EQ(normaliseTail(std::string("status a\rb", 10)), "STATUS A");
  EXPECT_EQ(normaliseTail(std::string("status a\0b", 10)), "STATUS A");
}

TEST(Grammar, FillsTheParametersOfEachCommand) {
  TaskParameters p;
  ASSERT_EQ(parseParameters("PURGE X", p), kOk);
  EXPECT_EQ(p.fileName, "X.DE");
  ASSERT_EQ(parseParameters("PURGE X.DAT", p), kOk);
  EXPECT_EQ(p.fileName, "X.DAT");
  ASSERT_EQ(parseParameters("PURGE ..\\A\\X", p), kOk);
  EXPECT_EQ(p.fileName, "..\\A\\X");
  ASSERT_EQ(parseParameters("CONVERT X", p), kOk);
  EXPECT_EQ(p.fileName, "X");
  EXPECT_EQ(p.recordLength, 0);
  ASSERT_EQ(parseParameters("CONVERT X 80 Y", p), kOk);
  EXPECT_TRUE(p.formatCodeOption);
  ASSERT_EQ(parseParameters("SELECT A B 5", p), kOk);
  EXPECT_EQ(p.firstRecord, 5);
  EXPECT_EQ(p.lastRecord, 0);
  EXPECT_EQ(p.secondName, "B");
  ASSERT_EQ(parseParameters("STATUS PRINT", p), kOk);
  EXPECT_EQ(p.pathName, "PRINT");
  EXPECT_FALSE(p.printOption);
  ASSERT_EQ(parseParameters("STATUS ,PRINT", p), kOk);
  EXPECT_EQ(p.pathName, "");
  EXPECT_TRUE(p.printOption);
  ASSERT_EQ(parseParameters("STATUS, PRINT", p), kOk);
  EXPECT_EQ(p.pathName, "PRINT");
  EXPECT_FALSE(p.printOption);
  ASSERT_EQ(parseParameters("DELETE X KV 911231", p), kOk);
  EXPECT_EQ(p.thruDate, "911231");
  ASSERT_EQ(parseParameters("DELETE X KV 1231", p), kOk);
  EXPECT_EQ(p.thruDate, "  1231");
  ASSERT_EQ(parseParameters("DELETE X KV 12345678", p), kOk);
  EXPECT_EQ(p.thruDate, "123456");
  ASSERT_EQ(parseParameters("LISTOS C:\\H 2 910101 911231 Y AB", p), kOk);
  EXPECT_EQ(p.pathName, "C:\\H");
  EXPECT_EQ(p.statsOrder, 2);
  EXPECT_EQ(p.statsFromDate, "910101");
  EXPECT_TRUE(p.statsSummary);
  EXPECT_EQ(p.statsOperator, "AB ");
  EXPECT_FALSE(p.statsByOperator);
  ASSERT_EQ(parseParameters("PROCESS OUT PAY* K 3", p), kOk);
  EXPECT_EQ(p.secondName, "OUT");
  EXPECT_EQ(p.fileName, "PAY*");
  EXPECT_EQ(p.statusSelection, "K");
  EXPECT_EQ(p.reformatSelection, "3");
  ASSERT_EQ(parseParameters("PURGOS C:\\H 123191", p), kOk);
  EXPECT_EQ(p.statsThruDate, "123191");
  ASSERT_EQ(parseParameters("MERGE A B", p), kOk);
  EXPECT_EQ(p.fileName, "A");
  EXPECT_EQ(p.secondName, "B");
}

TEST(Grammar, NumbersAreReadAsNumericFieldsAndRounded) {
  struct Case {
    std::string token;
    int value;
  } cases[] = {{"80", 80}, {"  80", 80}, {"+7", 7}, {"-3", -3}, {"12AB", 12}, {"AB", 0}, {"2.5", 2},
               {"3.5", 4}, {"8E1", 80}, {"1.2E+2X", 120}, {"", 0}, {"32767", 32767}, {"-32768", -32768}};
  for (const Case& c : cases) {
    TaskParameters p;
    ASSERT_EQ(parseParameters("CHGLEN X " + c.token, p), kOk) << c.token;
    EXPECT_EQ(p.recordLength, c.value) << c.token;
  }
}

TEST(Grammar, RejectsMissingNamesUnknownWordsAndOversizedNumbers) {
  for (const char* tail : {"", "PURGE", "FROB X", "SELECT", "LISTFMT", "MERGE", "CHGLEN X 40000", "CHGLEN X -32769",
                           "SELECT A B 1 99999", "PURGE \"\""}) {
    TaskParameters p;
    EXPECT_EQ(parseParameters(tail, p), kBadParameters) << tail;
  }
  for (const char* tail : {"STATUS", "CONVFMT", "SHOWOS", "PROCESS", "DELETE", "LISTOS", "PURGOS"}) {
    TaskParameters p;
    EXPECT_EQ(parseParameters(tail, p), kOk) << tail;
  }
}

}  // namespace
}  // namespace bramble
