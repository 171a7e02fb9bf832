#include "reformat_reference.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "frame/text_format.h"
#include "reformat/field_value.h"
#include "reformat/rebuild.h"
#include "reformat/reformat_tokens.h"

namespace bramble::fixture {
namespace {

using namespace token;

constexpr int kNoToken = kNone;
constexpr int kRecordToken = kRecord;

// The order of two operands: by number when both are numbers, else by their texts.
int order(const Operand& left, const Operand& right) {
  if (left.numeric && right.numeric) return (left.value > right.value) - (left.value < right.value);
  return compareTexts(left.text, right.text);
}

// Every value a statement reads or stores counts its characters, and at least one.
std::size_t characters(std::size_t length) { return std::max<std::size_t>(length, 1); }

// A token with the literal that follows it.
struct Token {
  int code = kNoToken;
  std::string_view literal;
};

// A statement line being read: its bytes and the position of the next one.
struct Cursor {
  std::string_view bytes;
  std::size_t at = 0;

  bool atEnd() const { return at >= bytes.size(); }
  // Moves past the byte at the position, if there is one.
  void skipByte() {
    if (!atEnd()) ++at;
  }
  // The bytes up to `stop` (or the end of the line), and past it.
  std::string_view until(char stop) {
    const std::size_t end = std::min(bytes.find(stop, at), bytes.size());
    std::string_view text = bytes.substr(at, end - at);
    at = std::min(end + 1, bytes.size());
    return text;
  }
};

// What a statement takes of an operand: WRITE only its text, a substring bound only its number
// (and no substring of its own); the rest is not worked out.
enum class Use { kText, kNumber, kBoth };

// How a statement leaves its line.
enum class Flow {
  kTokenInHand,  // ended with the token after it read: a ";" goes on with the next statement
  kSeparator,    // goes on with the next statement, as after a ";"
  kLineDone,
  kReformatEnds,
  kCancelled,
};

// The statements of one reformat run on the record in hand.
class Interpreter {
 public:
  explicit Interpreter(Rebuild& rebuild)
      : rebuild_(rebuild), format_(rebuild.format()), record_(rebuild.record()), work_(rebuild.workFields()) {}

  void runReformat(int index);

 private:
  const LevelFormat& current() const { return rebuild_.level(); }
  int recordLength() const { return rebuild_.recordLength(); }

  Flow statement(Cursor& line, Token& hand, int& index);
  Flow clear(Cursor& line, Token& hand);
  Flow set(Cursor& line, Token& hand);
  Flow ifStatement(Cursor& line, Token& hand);
  Flow jump(Cursor& line, int& index);
  Flow write(Cursor& line, Token& hand);
  bool evaluate(Cursor& line, Token& hand, bool intoWorkField);

  Token next(Cursor& line);
  bool readOperand(Cursor& line, const Token& token, Operand& operand, Use use = Use::kBoth);
  bool takeSubstring(Cursor& line, Operand& operand, Use use);
  bool readBound(Cursor& line, long& bound);
  void store(int target, std::string_view value);
  Flow syntaxError() {
    rebuild_.syntaxError();
    return Flow::kCancelled;
  }
  bool failed() {
    syntaxError();
    return false;
  }

  Rebuild& rebuild_;
  const LoadedFormat& format_;
  std::string& record_;
  WorkFields& work_;
  std::string result_;  // the value of the SET being evaluated
  Operand left_;
  Operand operand_;
};

void Interpreter::runReformat(int index) {
  const int end = std::min(current().reformatEnd, kMaxReformatLines);
  for (; index <= end; ++index) {
    Cursor line{format_.line(index)};
    Token hand = next(line);
    if (isMarker(hand.code)) return;  // the next reformat begins
    Flow flow = Flow::kSeparator;
    while (flow == Flow::kSeparator) {
      if (!rebuild_.startStatement()) {
        syntaxError();
        return;
      }
      flow = statement(line, hand, index);
      if (flow == Flow::kTokenInHand && hand.code == kSemicolon) flow = Flow::kSeparator;
      if (flow == Flow::kSeparator) hand = next(line);
    }
    if (flow == Flow::kCancelled || flow == Flow::kReformatEnds) return;
  }
}

Flow Interpreter::statement(Cursor& line, Token& hand, int& index) {
  switch (hand.code) {
    case kNoToken:
    case kElse:
      return Flow::kLineDone;
    case kClear:
      return clear(line, hand);
    case kSet:
      return set(line, hand);
    case kIf:
      return ifStatement(line, hand);
    case kJump:
      return jump(line, index);
    case kWrite:
      return write(line, hand);
    case kRecadv:
      rebuild_.writeOutputRecord();
      hand = next(line);
      return Flow::kTokenInHand;
    case kExit:
      return Flow::kReformatEnds;
    default:
      return syntaxError();
  }
}

Flow Interpreter::clear(Cursor& line, Token& hand) {
  static const std::string kBlanks(kMaxRecordLength, ' ');
  do {
    const Token target = next(line);
    if (!isOperand(target.code)) return syntaxError();
    if (target.code == kRecordToken) {
      const auto length = static_cast<std::size_t>(std::max(recordLength(), 0));
      storeRecord(record_, std::string_view(kBlanks).substr(0, length), recordLength());
      rebuild_.handled(characters(length));
    } else {
      store(target.code, {});
      rebuild_.handled(characters(0));
    }
    hand = next(line);
  } while (hand.code == kComma);
  return Flow::kTokenInHand;
}

Flow Interpreter::set(Cursor& line, Token& hand) {
  const Token target = next(line);
  if (!isOperand(target.code)) return syntaxError();
  hand = next(line);
  if (hand.code != kEqual) return syntaxError();
  if (!evaluate(line, hand, isWorkField(target.code))) return Flow::kCancelled;
  store(target.code, result_);
  rebuild_.handled(characters(result_.size()));
  return Flow::kTokenInHand;
}

// The expression of a SET, strictly from left to right, into `result_`.
bool Interpreter::evaluate(Cursor& line, Token& hand, bool intoWorkField) {
  if (!readOperand(line, next(line), operand_)) return failed();
  result_.assign(operand_.text);
  double value = operand_.value;
  while (true) {
    hand = next(line);
    const int op = hand.code;
    if (op < kConcatenate || op > kDivide) return true;
    if (op == kNoOperation) return failed();
    if (!readOperand(line, next(line), operand_)) return failed();
    if (op == kConcatenate) {
      const std::size_t room = kMaxTextLength - std::min(result_.size(), kMaxTextLength);
      result_.append(operand_.text.substr(0, room));
      numberValue(result_, value);
      continue;
    }
    const double other = operand_.value;
    switch (op) {
      case kPlus:
        value += other;
        break;
      case kMinus:
        value -= other;
        break;
      case kTimes:
        value *= other;
        break;
      default:
        value = other == 0 ? 0 : value / other;
        break;
    }
    value = std::floor(value);
    if (!std::isfinite(value)) value = 0;
    if (intoWorkField) {
      workFieldNumber(value, result_);
    } else {
      char digits[kNumberTextSize];
      result_.assign(digits, numberText(value, digits));
    }
  }
}

Flow Interpreter::ifStatement(Cursor& line, Token& hand) {
  if (!readOperand(line, next(line), left_)) return syntaxError();
  // IN, NI and the separators may stand where the comparison goes, but compare nothing.
  const int comparison = next(line).code;
  if (comparison < kEqual || comparison > kNotEqual) return syntaxError();
  // "=" holds when the left operand equals any alternative, "<>" when it equals none.
  const bool notEqual = comparison == kNotEqual;
  bool condition = notEqual;
  bool inHand = false;
  while (true) {
    if (!readOperand(line, next(line), operand_)) return syntaxError();
    const int o = order(left_, operand_);
    const bool holds = comparison == kGreater        ? o > 0
                       : comparison == kLess         ? o < 0
                       : comparison == kGreaterEqual ? o >= 0
                       : comparison == kLessEqual    ? o <= 0
                                                     : o == 0;
    if (holds) {
      condition = !notEqual;
      break;
    }
    hand = next(line);
    if (hand.code != kComma) {
      inHand = true;
      break;
    }
  }
  if (!inHand) hand = next(line);
  // Skipped tokens are read one by one; a nested IF is not counted.
  if (condition) {
    while (hand.code != kThen) {
      if (hand.code == kNoToken) return syntaxError();
      hand = next(line);
    }
  } else {
    while (hand.code != kElse) {
      if (hand.code == kNoToken) return Flow::kLineDone;
      hand = next(line);
    }
  }
  return Flow::kSeparator;
}

Flow Interpreter::jump(Cursor& line, int& index) {
  if (!readOperand(line, next(line), operand_)) return syntaxError();
  const long target = roundToWhole(index + operand_.value - 1);
  // Only lines of the level's own reformat lines can be reached.
  const int levelNumber = rebuild_.levelNumber();
  const long first = levelNumber >= 1 ? format_.levels[static_cast<std::size_t>(levelNumber - 1)].reformatEnd : 0;
  if (target < first || target >= current().reformatEnd) return syntaxError();
  index = static_cast<int>(target);
  return Flow::kLineDone;
}

Flow Interpreter::write(Cursor& line, Token& hand) {
  do {
    if (!readOperand(line, next(line), operand_, Use::kText)) return syntaxError();
    rebuild_.write(operand_.text);
    hand = next(line);
  } while (hand.code == kComma);
  return Flow::kTokenInHand;
}

Token Interpreter::next(Cursor& line) {
  Token token;
  if (line.atEnd()) return token;
  const int code = static_cast<unsigned char>(line.bytes[line.at++]);
  switch (code) {
    case kApostrophed:
      line.skipByte();  // the opening apostrophe
      token.literal = line.until('\'');
      token.code = code;
      return token;
    case kNumberLiteral:
      token.literal = line.until('`');
      token.code = code;
      return token;
    case kUndefinedField:
      line.until('`');
      rebuild_.undefinedFieldRead();
      return token;
    default:
      if (isField(code) && code - kUndefinedField > current().fieldCount) return token;
      if (isDefined(code)) token.code = code;
      return token;
  }
}

bool Interpreter::readOperand(Cursor& line, const Token& token, Operand& operand, Use use) {
  const int code = token.code;
  if (!isOperand(code)) return false;
  // What the operand is read from counts against the budget, substring or not.
  if (code == kApostrophed || code == kNumberLiteral) {
    rebuild_.handled(characters(token.literal.size()));
  } else if (code == kRecordToken) {
    rebuild_.handled(characters(record_.size()));
  } else if (isWorkField(code)) {
    rebuild_.handled(characters(work_[static_cast<std::size_t>(code - kFirstWorkField)].size()));
  } else {
    rebuild_.handled(characters(fieldText(record_, current().fields[static_cast<std::size_t>(code - kFirstField)]).size()));
  }
  if (code == kNumberLiteral) {
    double value = 0;
    numberValue(token.literal, value);
    if (use == Use::kNumber) {
      operand.value = value;
    } else {
      operand.setNumber(value);
    }
  } else if (use == Use::kText) {
    if (code == kApostrophed) {
      operand.text = token.literal;
    } else if (code == kRecordToken) {
      operand.text = record_;
    } else if (isWorkField(code)) {
      operand.text = work_[static_cast<std::size_t>(code - kFirstWorkField)];
    } else if (isField(code)) {
      operand.text = fieldText(record_, current().fields[static_cast<std::size_t>(code - kFirstField)]);
    } else {
      return false;
    }
  } else if (code == kApostrophed) {
    operand.text = token.literal;
    operand.numeric = false;
    operand.value = 0;
    numberValue(token.literal, operand.value);
  } else if (code == kRecordToken) {
    readTextOperand(record_, operand);
  } else if (isWorkField(code)) {
    readTextOperand(work_[static_cast<std::size_t>(code - kFirstWorkField)], operand);
  } else if (isField(code)) {
    readFieldOperand(record_, current().fields[static_cast<std::size_t>(code - kFirstField)], operand);
  } else {
    return false;
  }
  // A "(" as the last byte of the line opens nothing.
  const bool opens = line.at + 1 < line.bytes.size() && line.bytes[line.at] == kOpenParenthesis;
  return use == Use::kNumber || !opens || takeSubstring(line, operand, use);
}

// (start, length) after an operand: its characters from start for length, fewer at the end.
bool Interpreter::takeSubstring(Cursor& line, Operand& operand, Use use) {
  line.skipByte();  // "("
  long start = 0;
  long length = 0;
  if (!readBound(line, start)) return false;
  line.skipByte();  // ","
  if (!readBound(line, length)) return false;
  line.skipByte();  // ")"
  // A start before the first character starts with it; a length below 1 takes nothing.
  const auto from = static_cast<std::size_t>(std::max(start, 1L) - 1);
  const auto count = static_cast<std::size_t>(std::max(length, 0L));
  operand.text = from < operand.text.size() ? operand.text.substr(from, count) : std::string_view();
  if (use != Use::kText) numberValue(operand.text, operand.value);
  return true;
}

bool Interpreter::readBound(Cursor& line, long& bound) {
  Operand operand;
  if (!readOperand(line, next(line), operand, Use::kNumber)) return false;
  bound = roundToWhole(operand.value);
  return true;
}

void Interpreter::store(int target, std::string_view value) {
  if (target == kRecordToken) {
    storeRecord(record_, value, recordLength());
  } else if (isWorkField(target)) {
    work_[static_cast<std::size_t>(target - kFirstWorkField)].assign(value.substr(0, kMaxTextLength));
  } else if (isField(target)) {
    storeField(record_, current().fields[static_cast<std::size_t>(target - kFirstField)], value);
  }
}

}  // namespace

void interpretReformat(Rebuild& rebuild, int firstLine) {
  Interpreter interpreter(rebuild);
  interpreter.runReformat(firstLine);
}

}  // namespace bramble::fixture
