// The command tail: how it is cut into tokens and turned into task parameters.
#include "frame/command_line.h"

#include <gtest/gtest.h>

#include <map>

namespace bramble {
namespace {

// Asks for six tokens whatever the tail holds, then drops empty ones from the back, because calls
// past the end must give empty strings. Empty tokens in the middle survive, so "A,,B" comes back
// as A, an empty string and B, but an empty token at the very end of a tail cannot be seen through
// this helper.
std::vector<std::string> tokens(const std::string& tail) {
  Tokenizer tokenizer(tail);
  std::vector<std::string> out;
  // No case below has more than three tokens, so some calls run past the end; a tokenizer that
  // repeated its last token there would show up as extra entries. A case with more than six tokens
  // would need a higher limit.
  for (int i = 0; i < 6; ++i) out.push_back(tokenizer.nextToken());
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// A run of blanks or tabs counts as one separator, and blanks after a comma belong to that comma,
// while two commas in a row enclose an empty token. A quoted token ends at its closing quote and
// whatever touches that quote is dropped: "AB"C gives AB alone, but with a blank before the C it
// gives both.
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

// Arguments are joined with one blank. One that holds a blank or is empty gets quotes so that it
// stays a single token, while the comma of ",PRINT" stays bare and still separates. Normalising
// drops leading blanks, keeps trailing ones, and puts quoted text into capitals too.
TEST(CommandTail, IsRebuiltFromArgumentsAndNormalised) {
  EXPECT_EQ(commandTailFromArguments({"STATUS", ",PRINT"}), "STATUS ,PRINT");
  EXPECT_EQ(commandTailFromArguments({"PURGE", "my file", ""}), "PURGE \"my file\" \"\"");
  EXPECT_EQ(normaliseTail("  purge \"x.de\"  "), "PURGE \"X.DE\"  ");
  EXPECT_EQ(normaliseTail(std::string("status a\rb", 10)), "STATUS A");
  // The explicit length keeps the NUL and the b in the string. Without it the constructor would
  // stop at the NUL and the check would pass even if normaliseTail cut nothing.
  EXPECT_EQ(normaliseTail(std::string("status a\0b", 10)), "STATUS A");
}

// One parameter of `p` as text, by its name; booleans as "true" and "false".
std::string parameter(const TaskParameters& p, const std::string& name) {
  const std::map<std::string, std::string> texts = {
      {"fileName", p.fileName},
      {"pathName", p.pathName},
      {"secondName", p.secondName},
      {"firstRecord", std::to_string(p.firstRecord)},
      {"lastRecord", std::to_string(p.lastRecord)},
      {"recordLength", std::to_string(p.recordLength)},
      {"formatCodeOption", p.formatCodeOption ? "true" : "false"},
      {"printOption", p.printOption ? "true" : "false"},
      {"statsOrder", std::to_string(p.statsOrder)},
      {"statsFromDate", p.statsFromDate},
      {"statsSummary", p.statsSummary ? "true" : "false"},
      {"statsOperator", p.statsOperator},
      {"statsByOperator", p.statsByOperator ? "true" : "false"},
      {"statsThruDate", p.statsThruDate},
      {"statusSelection", p.statusSelection},
      {"reformatSelection", p.reformatSelection},
      {"thruDate", p.thruDate},
  };
  // An unknown name gives a text that no case expects, so a misspelt parameter in a table shows up
  // as a mismatch that names it.
  auto it = texts.find(name);
  return it == texts.end() ? "(no parameter " + name + ")" : it->second;
}

// Each row parses its tail afresh and looks at one parameter. A dot anywhere in the name, even in
// "..\A\X", keeps ".DE" from being added. STATUS takes PRINT as the path unless a comma stands
// before it as a token of its own: in "STATUS, PRINT" the comma merely ends the command word.
// Dates fill six columns, so 1231 is moved right behind two blanks and 12345678 is cut to 123456.
TEST(Grammar, FillsTheParametersOfEachCommand) {
  struct Case {
    std::string tail;
    std::string parameter;
    std::string value;
  } cases[] = {
      {"PURGE X", "fileName", "X.DE"},
      {"PURGE X.DAT", "fileName", "X.DAT"},
      {"PURGE ..\\A\\X", "fileName", "..\\A\\X"},
      {"CONVERT X", "fileName", "X"},
      {"CONVERT X", "recordLength", "0"},
      {"CONVERT X 80 Y", "formatCodeOption", "true"},
      {"SELECT A B 5", "firstRecord", "5"},
      {"SELECT A B 5", "lastRecord", "0"},
      {"SELECT A B 5", "secondName", "B"},
      {"STATUS PRINT", "pathName", "PRINT"},
      {"STATUS PRINT", "printOption", "false"},
      {"STATUS ,PRINT", "pathName", ""},
      {"STATUS ,PRINT", "printOption", "true"},
      {"STATUS, PRINT", "pathName", "PRINT"},
      {"STATUS, PRINT", "printOption", "false"},
      {"DELETE X KV 911231", "thruDate", "911231"},
      {"DELETE X KV 1231", "thruDate", "  1231"},
      {"DELETE X KV 12345678", "thruDate", "123456"},
      {"LISTOS C:\\H 2 910101 911231 Y AB", "pathName", "C:\\H"},
      {"LISTOS C:\\H 2 910101 911231 Y AB", "statsOrder", "2"},
      {"LISTOS C:\\H 2 910101 911231 Y AB", "statsFromDate", "910101"},
      {"LISTOS C:\\H 2 910101 911231 Y AB", "statsSummary", "true"},
      {"LISTOS C:\\H 2 910101 911231 Y AB", "statsOperator", "AB "},
      {"LISTOS C:\\H 2 910101 911231 Y AB", "statsByOperator", "false"},
      {"PROCESS OUT PAY* K 3", "secondName", "OUT"},
      {"PROCESS OUT PAY* K 3", "fileName", "PAY*"},
      {"PROCESS OUT PAY* K 3", "statusSelection", "K"},
      {"PROCESS OUT PAY* K 3", "reformatSelection", "3"},
      {"PURGOS C:\\H 123191", "statsThruDate", "123191"},
      {"MERGE A B", "fileName", "A"},
      {"MERGE A B", "secondName", "B"},
  };
  for (const Case& c : cases) {
    // A fresh object for each row, so that a value set by an earlier tail cannot satisfy a later
    // one.
    TaskParameters p;
    ASSERT_EQ(parseParameters(c.tail, p), kOk) << c.tail;
    EXPECT_EQ(parameter(p, c.parameter), c.value) << c.tail << ": " << c.parameter;
  }
}

// The longest numeric start of the token counts and the rest is ignored: "12AB" is 12, "1.2E+2X"
// is 120, and "AB" is 0. Halves go to the even neighbour, so 2.5 becomes 2 and 3.5 becomes 4. The
// last two values are the ends of the accepted range.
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

// A number outside -32768 to 32767 is refused rather than clipped, as -32769 shows, one below the
// range. A name given as two quotes counts as missing.
TEST(Grammar, RejectsMissingNamesUnknownWordsAndOversizedNumbers) {
  for (const char* tail : {"", "PURGE", "FROB X", "SELECT", "LISTFMT", "MERGE", "CHGLEN X 40000", "CHGLEN X -32769",
                           "SELECT A B 1 99999", "PURGE \"\""}) {
    TaskParameters p;
    EXPECT_EQ(parseParameters(tail, p), kBadParameters) << tail;
  }
  // These commands accept having all their parameters left out, so the parser must not treat an
  // empty name as an error for them.
  for (const char* tail : {"STATUS", "CONVFMT", "SHOWOS", "PROCESS", "DELETE", "LISTOS", "PURGOS"}) {
    TaskParameters p;
    EXPECT_EQ(parseParameters(tail, p), kOk) << tail;
  }
}

}  // namespace
}  // namespace bramble
