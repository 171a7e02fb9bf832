/*
 * Translates reformat statements from readable text into token bytes and builds whole formats
 * around them. The assembler scans a line from left to right, picking the kind of each piece by
 * its first characters and remembering whether the last piece was an operand, which decides what a
 * minus means. The format builder collects the Field Ids of a level first and then assembles its
 * lines against them, deriving the header counts from the result. The HOURS samples belong
 * together: the data records follow the columns that the format defines.
 */
#include "reformat_assembler.h"

#include <cctype>
#include <stdexcept>

namespace bramble::fixture {
namespace {

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The token byte of a word, or 0 when it names nothing the token table, the work fields, the
// markers or `fieldIds` know.
int wordToken(const std::string& word, const std::vector<std::string>& fieldIds) {
  // The token table is searched first, so a field whose id equals a token text is not reached by
  // that name. Numbers without a text are skipped.
  for (int t = 1; t <= 69; ++t) {
    if (!tokenText(t).empty() && tokenText(t) == word) return t;
  }
  // Accepts the prefix followed by digits alone and a number below count, otherwise gives 0: *WF29
  // is 80 + 29 = 109, while *WF30 and a bare *WF are no work fields.
  auto numbered = [&](const std::string& prefix, int first, int count) {
    if (word.rfind(prefix, 0) != 0 || word.size() == prefix.size()) return 0;
    const std::string digits = word.substr(prefix.size());
    for (char c : digits) {
      if (!isDigit(c)) return 0;
    }
    const int n = std::stoi(digits);
    return n < count ? first + n : 0;
  };
  if (int t = numbered("*WF", 80, 30)) return t;
  // **R0 would give 220, which is the byte of field 50 (171 + 49), so the markers start at 221
  // with **R1.
  if (int t = numbered("**R", 220, 10)) return t > 220 ? t : 0;
  for (std::size_t f = 0; f < fieldIds.size(); ++f) {
    if (fieldIds[f] == word) return 171 + static_cast<int>(f);
  }
  return 0;
}

int operatorToken(std::string_view text, std::size_t at, std::size_t& length) {
  // The first match wins, so the two-character operators must stand before ">", "<" and "=";
  // otherwise ">=" would come out as two tokens.
  static const std::pair<std::string_view, int> kOperators[] = {
      {">=", 33}, {"<=", 34}, {"<>", 35}, {"|", 24}, {"+", 25}, {"-", 27}, {"*", 28}, {"/", 29},
      {"=", 30},  {">", 31},  {"<", 32},  {";", 38}, {",", 39}, {"(", 68}, {")", 69},
  };
  for (const auto& [op, token] : kOperators) {
    if (text.substr(at, op.size()) == op) {
      length = op.size();
      return token;
    }
  }
  return 0;
}

}  // namespace

std::string assembleLine(std::string_view text, const std::vector<std::string>& fieldIds) {
  std::string bytes;
  bool afterOperand = false;  // a "-" then is the operator, not the sign of a number
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const char following = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == ' ') {
      ++i;
    } else if (c == '\'') {
      std::size_t close = text.find('\'', i + 1);
      if (close == std::string_view::npos) throw std::invalid_argument("unclosed literal");
      // The literal keeps both quotes behind its lead byte. The next quote closes it, so a literal
      // can't contain one.
      bytes += '\x01';
      bytes += text.substr(i, close - i + 1);
      i = close + 1;
      afterOperand = true;
    } else if (c == '#') {
      std::size_t end = i + 1;
      while (end < text.size() && isDigit(text[end])) ++end;
      // The number becomes a single byte, so n has to stay within 0 to 255; a # without digits
      // makes std::stoi throw.
      bytes += static_cast<char>(std::stoi(std::string(text.substr(i + 1, end - i - 1))));
      i = end;
      afterOperand = false;
    } else if (isDigit(c) || (c == '-' && !afterOperand && isDigit(following))) {
      std::size_t end = i + 1;
      while (end < text.size() && (isDigit(text[end]) || text[end] == '.')) ++end;
      // The sign, if taken here, is part of the digits, and the backquote marks where the number
      // ends.
      bytes += '\x02';
      bytes += text.substr(i, end - i);
      bytes += '`';
      i = end;
      afterOperand = true;
    } else if (std::isalpha(static_cast<unsigned char>(c)) ||
               (c == '*' && (following == '*' || std::isalpha(following)))) {
      // An asterisk directly before a letter or another asterisk opens a word, so a multiplication
      // needs a blank after it: "HOURS * *WF2" is field, operator, work field, but in "HOURS
      // *RATE" the last piece is the word *RATE.
      std::size_t end = i;
      while (end < text.size() && text[end] == '*') ++end;
      while (end < text.size() && isWordCharacter(text[end])) ++end;
      const std::string word(text.substr(i, end - i));
      const int token = wordToken(word, fieldIds);
      if (token == 0) {
        bytes += static_cast<char>(170);  // an undefined field, as a definer writes it
        bytes += word + "`";
      } else {
        bytes += static_cast<char>(token);
      }
      // Fields, undefined ones included, work fields and token 19 count as operands; after other
      // words a minus before a digit starts a number.
      afterOperand = token == 0 || token == 19 || (token >= 80 && token <= 109) || (token >= 171 && token <= 220);
      i = end;
    } else {
      std::size_t length = 0;
      const int token = operatorToken(text, i, length);
      if (token == 0) throw std::invalid_argument("no token for: " + std::string(text.substr(i)));
      bytes += static_cast<char>(token);
      i += length;
      // A closing parenthesis ends an operand, so in ") -1" the minus is the operator.
      afterOperand = token == 69;
    }
  }
  return bytes;
}

FormatFile reformatFormat(const ReformatFormatSpec& spec) {
  FormatFile f;
  f.header = {"Version 7",           std::to_string(spec.recordLength),
              spec.crLf ? "Y" : "N", static_cast<int>(spec.levels.size()),
              spec.initialLevel,     0};
  // Level 0 comes on top of the levels of the spec, and the level count in the header leaves it
  // out: two spec levels give a count of 2 and three entries in levels.
  FormatLevel& batch = f.levels.emplace_back();
  batch.header.recordTitle = "Batch";
  batch.header.nextLevel = "1";
  for (std::size_t n = 0; n < spec.levels.size(); ++n) {
    const ReformatLevel& from = spec.levels[n];
    FormatLevel& l = f.levels.emplace_back();
    l.header.recordTitle = from.title.empty() ? "Level " + std::to_string(n + 1) : from.title;
    l.heading = encodeHeading(headingImage(from.heading));
    l.header.nextLevel = from.nextLevel;
    l.header.formatCode = from.formatCode;
    std::vector<std::string> ids;
    for (const FieldSpec& field : from.fields) {
      l.fields.push_back(fieldLine(field));
      // Must keep the order of the fields, since a field's token is its place in this list; the
      // list is complete before any line is assembled.
      ids.push_back(field.id);
      // The last column a field reaches: start 13 and length 9 end at 21.
      l.header.highestPosition = std::max(l.header.highestPosition, field.start + field.length - 1);
    }
    for (const std::string& line : from.reformats) l.reformats.push_back(assembleLine(line, ids));
    l.header.fieldCount = static_cast<int>(l.fields.size());
    l.header.reformatCount = static_cast<int>(l.reformats.size());
  }
  return f;
}

FormatFile sampleHoursFormat() {
  ReformatFormatSpec spec;
  spec.recordLength = 40;
  ReformatLevel employee;
  employee.formatCode = "01";
  employee.nextLevel = "2";
  employee.title = "Employee";
  employee.heading = {" Record code", "", " Employee no.", " Name", " Hourly rate (cents)"};
  employee.fields = {{"RECCD", 2, 1, 'A', ' ', "", ' ', ' ', 'C', 7, 15, "01"},
                     {"EMPNO", 5, 3, 'N', 'R', "", 'M', ' ', ' ', 9, 15},
                     {"NAME", 20, 8, 'A', 'L', "", 'M', ' ', ' ', 10, 15},
                     {"RATE", 5, 28, 'N', 'Z', "", ' ', ' ', ' ', 11, 15}};
  // Pay slips: each week's hours at the employee's rate, half as much again over 40 hours.
  employee.reformats = {"**R1 40", "SET *WF1 = NAME; SET *WF2 = RATE", "**R2 20", "EXIT"};
  ReformatLevel week;
  week.formatCode = "02";
  week.nextLevel = "2";
  week.title = "Week";
  week.heading = {" Record code", "", " Employee no.", " Week", " Hours", " Pay (cents)"};
  week.fields = {{"RECCD", 2, 1, 'A', ' ', "", ' ', ' ', 'C', 7, 15, "02"},
                 {"EMPNO", 5, 3, 'N', 'R', "", 'M', ' ', ' ', 9, 15},
                 {"WEEK", 2, 8, 'N', 'Z', "", 'M', ' ', ' ', 10, 15},
                 {"HOURS", 3, 10, 'N', 'Z', "", 'M', '1', ' ', 11, 15},
                 {"PAY", 9, 13, 'S', 'Z', "", ' ', '2', ' ', 12, 15}};
  // *WF1 and *WF2 are set by the employee lines alone, so an employee record has to precede its
  // weeks. The overtime statement has no parentheses and counts on evaluation from left to right:
  // 45 hours at 1250 give 5 * 1250 / 2 = 3125, plus 56250 is 59375.
  week.reformats = {"**R1 40",
                    "SET *WF3 = HOURS * *WF2",
                    "IF HOURS > 40 THEN SET *WF3 = HOURS - 40 * *WF2 / 2 + *WF3",
                    "SET PAY = *WF3",
                    "WRITE EMPNO, ' ', *WF1, ' ', WEEK, ' ', PAY; RECADV",
                    "**R2 20",
                    "WRITE EMPNO, WEEK, HOURS; RECADV"};
  spec.levels = {employee, week};
  return reformatFormat(spec);
}

DataFileSpec sampleHoursData() {
  DataFileSpec spec;
  spec.recLength = 40;
  spec.formatCodes = true;
  spec.formatName = "HOURS";
  spec.keyOperator = "ANN";
  // The texts follow the field columns: "021000102045" is code 02, employee 10001, week 02 and 045
  // hours, with PAY left off. The "|" in column 1 stands on the deleted record.
  spec.records = {{"0110001ANN ADAMS           01250", "01"}, {"021000101040", "02"}, {"021000102045", "02"},
                  {"0110002BOB BROWN           01500", "01"}, {"021000201038", "02"}, {"|21000201099", "02"},
                  {"0110003CAT CHAN            01100", "01"}, {"021000301042", "02"}, {"021000302-04", "02"}};
  return spec;
}

}  // namespace bramble::fixture
