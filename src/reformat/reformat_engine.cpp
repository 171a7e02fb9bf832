#include "reformat/reformat_engine.h"

#include <algorithm>
#include <cmath>

#include "datafile/data_file.h"
#include "frame/context.h"
#include "frame/messages.h"
#include "frame/text_format.h"
#include "platform/buffered_file.h"

namespace bramble {
namespace {

// Token bytes of reformat statements; every byte not named here counts as no token.
enum : int {
  kNoToken = 0,  // the end of the line, and every byte that counts as none
  kApostrophed = 1,
  kNumberLiteral = 2,
  kRecordToken = 19,
  kConcatenate = 24,
  kPlus = 25,
  kNoOperation = 26,
  kMinus = 27,
  kTimes = 28,
  kDivide = 29,
  kEqual = 30,
  kGreater = 31,
  kLess = 32,
  kGreaterEqual = 33,
  kLessEqual = 34,
  kNotEqual = 35,
  kSemicolon = 38,
  kComma = 39,
  kClear = 40,
  kIf = 44,
  kJump = 45,
  kSet = 46,
  kElse = 48,
  kWrite = 49,
  kThen = 50,
  kRecadv = 52,
  kExit = 54,
  kOpenParenthesis = 68,
  kCloseParenthesis = 69,
  kFirstWorkField = 80,
  kLastWorkField = 109,
  kUndefinedField = 170,
  kFirstField = 171,
  kLastField = 220,
};

constexpr std::string_view kSyntaxErrorMessage = "Reformat Syntax Error!  This file cancelled.";
constexpr std::string_view kUndefinedFieldMessage = "Undefined Field in a Reformat!";
constexpr std::string_view kContinuePrompt = "  Press Enter to continue.";
constexpr int kToneHertz = 800;
constexpr int kToneMilliseconds = 220;  // four timer ticks
constexpr std::uint8_t kEnterKey = 13;
constexpr std::uint8_t kEscKey = 27;

bool isWorkField(int code) { return code >= kFirstWorkField && code <= kLastWorkField; }
bool isField(int code) { return code >= kFirstField && code <= kLastField; }
bool isMarker(int code) { return code >= kFirstMarker && code <= kLastMarker; }
bool isOperand(int code) {
  return code == kApostrophed || code == kNumberLiteral || code == kRecordToken || isWorkField(code) || isField(code);
}

// The bytes that are tokens of a reformat; literals (1, 2, 170) are read apart.
bool isDefinedToken(int code) {
  return code == kRecordToken || (code >= kConcatenate && code <= kExit) || code == kOpenParenthesis ||
         code == kCloseParenthesis || isWorkField(code) || isField(code) || isMarker(code);
}

std::string_view withoutLeadingBlanks(std::string_view text) {
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  return text;
}

// The order of two operands: by number when both are numbers, else by their texts without
// leading blanks, character code by character code, a beginning being the smaller.
int order(const Operand& left, const Operand& right) {
  if (left.numeric && right.numeric) return (left.value > right.value) - (left.value < right.value);
  const int compared = withoutLeadingBlanks(left.text).compare(withoutLeadingBlanks(right.text));
  return (compared > 0) - (compared < 0);
}

// A number a SET leaves in a work field: 15 characters, or "-" and 13 more when negative.
void workFieldNumber(double value, std::string& out) {
  char digits[kNumberTextSize];
  const std::size_t length = numberText(value, digits);
  out.clear();
  if (value < 0) {
    out += '-';
    if (length < 14) out.append(14 - length, '0');
    out.append(digits + 1, length - 1);
  } else {
    if (length < 15) out.append(15 - length, '0');
    out.append(digits, length);
  }
}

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

// The rebuilding of one data file.
class Rebuild {
 public:
  Rebuild(Context& ctx, RunState& run, ReformatMemory& memory, const DataFileInfo& info, int reformatNumber)
      : ctx_(ctx),
        run_(run),
        format_(memory.format),
        work_(memory.workFields),
        info_(info),
        reformatNumber_(reformatNumber),
        recordCount_(info.totalRecords()),
        budget_(memory.statementBudget) {
    pending_.reserve(kMaxRecordLength);
  }

  // Reads and rebuilds every record; false when the file was cancelled.
  bool rebuildRecords(BufferedReader& records);
  // True once a write of the output failed (and was shown).
  bool outputFailed() const { return outputFailed_; }

 private:
  LevelFormat& level(int number) { return format_.levels[static_cast<std::size_t>(number)]; }
  LevelFormat& current() { return level(format_.currentLevel); }
  int recordLength() const { return info_.recLength; }

  void selectLevel();
  bool recordCodeMatches(int levelNumber);
  void applyLevel();
  void runReformat(int index);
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
  void writeOutputRecord();
  void reportOutput(ErrorCode code);
  Flow syntaxError();
  bool failed() {
    syntaxError();
    return false;
  }

  Context& ctx_;
  RunState& run_;
  LoadedFormat& format_;
  WorkFields& work_;
  const DataFileInfo& info_;
  const int reformatNumber_;
  const int recordCount_;
  const long budget_;
  int recordNumber_ = 0;
  long statements_ = 0;  // run for the record in hand
  std::string record_;   // `currentRecord`
  std::string pending_;  // `pendingOutput`: only what an output record can hold is kept
  std::string result_;   // the value of the SET being evaluated
  std::string cancelMessage_;
  bool cancelled_ = false;
  bool outputFailed_ = false;
  Operand left_;
  Operand operand_;
};

bool Rebuild::rebuildRecords(BufferedReader& records) {
  record_.assign(static_cast<std::size_t>(std::max(info_.physLength, 1)), ' ');
  for (recordNumber_ = 1; recordNumber_ <= recordCount_; ++recordNumber_) {
    std::size_t got = 0;
    ErrorCode code = records.read(record_.data(), record_.size(), got);
    if (code == kOk && got != record_.size()) code = kInputPastEnd;
    if (code != kOk) {
      showMessage(ctx_, code, "");
      return false;
    }
    if (record_[0] == kDeletedMark) continue;
    selectLevel();
    statements_ = 0;
    while (true) {
      applyLevel();
      if (cancelled_) return false;
      // A chain ends with the format's last level.
      if (!current().chained() || format_.currentLevel >= format_.lastLevel) break;
      ++format_.currentLevel;
    }
  }
  recordNumber_ = recordCount_;
  writeOutputRecord();
  return !cancelled_;
}

void Rebuild::selectLevel() {
  if (format_.currentLevel == 0) format_.currentLevel = 1;
  if (format_.lastLevel == 1) return;
  const std::string_view record = record_;
  const std::string_view formatCode = static_cast<std::size_t>(recordLength()) < record.size()
                                          ? record.substr(static_cast<std::size_t>(recordLength()), 2)
                                          : std::string_view();
  if (formatCode > "  ") {
    for (int l = 1; l <= format_.lastLevel; ++l) {
      if (level(l).formatCode == formatCode) {
        format_.currentLevel = l;
        return;
      }
    }
  }
  if (recordCodeMatches(format_.currentLevel)) return;
  for (int l = 1; l <= format_.lastLevel; ++l) {
    if (recordCodeMatches(l)) {
      format_.currentLevel = l;
      return;
    }
  }
}

bool Rebuild::recordCodeMatches(int levelNumber) {
  const LevelFormat& l = level(levelNumber);
  if (l.fieldCount < 1) return false;
  const FieldFormat& first = l.fields[0];
  return first.recordCode() && fieldText(record_, first) == first.prefillValue;
}

void Rebuild::applyLevel() {
  const int start = current().reformatTable[static_cast<std::size_t>(reformatNumber_)].start;
  if (start != 0) {
    runReformat(start + 1);
    return;
  }
  // A level without this reformat passes its records on as a plain copy does (the data bytes,
  // never the format code or the line end), unless the record is the continuation of a
  // chained level or an output record is being built.
  const bool continued = format_.currentLevel >= 1 && level(format_.currentLevel - 1).chained();
  if (continued || !pending_.empty()) return;
  pending_.assign(record_, 0, static_cast<std::size_t>(recordLength()));
  writeOutputRecord();
}

void Rebuild::runReformat(int index) {
  const int end = std::min(current().reformatEnd, kMaxReformatLines);
  for (; index <= end; ++index) {
    Cursor line{format_.line(index)};
    Token hand = next(line);
    if (isMarker(hand.code)) return;  // the next reformat begins
    Flow flow = Flow::kSeparator;
    while (flow == Flow::kSeparator) {
      if (++statements_ > budget_) {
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

Flow Rebuild::statement(Cursor& line, Token& hand, int& index) {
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
      writeOutputRecord();
      hand = next(line);
      return Flow::kTokenInHand;
    case kExit:
      return Flow::kReformatEnds;
    default:
      return syntaxError();
  }
}

Flow Rebuild::clear(Cursor& line, Token& hand) {
  static const std::string kBlanks(kMaxRecordLength, ' ');
  do {
    const Token target = next(line);
    if (!isOperand(target.code)) return syntaxError();
    if (target.code == kRecordToken) {
      storeRecord(record_, std::string_view(kBlanks).substr(0, static_cast<std::size_t>(recordLength())),
                  recordLength());
    } else {
      store(target.code, {});
    }
    hand = next(line);
  } while (hand.code == kComma);
  return Flow::kTokenInHand;
}

Flow Rebuild::set(Cursor& line, Token& hand) {
  const Token target = next(line);
  if (!isOperand(target.code)) return syntaxError();
  hand = next(line);
  if (hand.code != kEqual) return syntaxError();
  if (!evaluate(line, hand, isWorkField(target.code))) return Flow::kCancelled;
  store(target.code, result_);
  return Flow::kTokenInHand;
}

// The expression of a SET, strictly from left to right, into `result_`.
bool Rebuild::evaluate(Cursor& line, Token& hand, bool intoWorkField) {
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

Flow Rebuild::ifStatement(Cursor& line, Token& hand) {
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

Flow Rebuild::jump(Cursor& line, int& index) {
  if (!readOperand(line, next(line), operand_)) return syntaxError();
  const long target = roundToWhole(index + operand_.value - 1);
  // Only lines of the level's own reformat lines can be reached.
  const long first = format_.currentLevel >= 1 ? level(format_.currentLevel - 1).reformatEnd : 0;
  if (target < first || target >= current().reformatEnd) return syntaxError();
  index = static_cast<int>(target);
  return Flow::kLineDone;
}

Flow Rebuild::write(Cursor& line, Token& hand) {
  do {
    if (!readOperand(line, next(line), operand_, Use::kText)) return syntaxError();
    // Beyond the longest output record nothing could ever be written.
    const std::size_t room = kMaxRecordLength - std::min<std::size_t>(pending_.size(), kMaxRecordLength);
    pending_.append(operand_.text.substr(0, room));
    hand = next(line);
  } while (hand.code == kComma);
  return Flow::kTokenInHand;
}

Token Rebuild::next(Cursor& line) {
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
      cancelMessage_ = kUndefinedFieldMessage;
      return token;
    default:
      if (isField(code) && code - kUndefinedField > current().fieldCount) return token;
      if (isDefinedToken(code)) token.code = code;
      return token;
  }
}

bool Rebuild::readOperand(Cursor& line, const Token& token, Operand& operand, Use use) {
  const int code = token.code;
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
bool Rebuild::takeSubstring(Cursor& line, Operand& operand, Use use) {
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

bool Rebuild::readBound(Cursor& line, long& bound) {
  Operand operand;
  if (!readOperand(line, next(line), operand, Use::kNumber)) return false;
  bound = roundToWhole(operand.value);
  return true;
}

void Rebuild::store(int target, std::string_view value) {
  if (target == kRecordToken) {
    storeRecord(record_, value, recordLength());
  } else if (isWorkField(target)) {
    work_[static_cast<std::size_t>(target - kFirstWorkField)].assign(value.substr(0, kMaxTextLength));
  } else if (isField(target)) {
    storeField(record_, current().fields[static_cast<std::size_t>(target - kFirstField)], value);
  }
}

void Rebuild::writeOutputRecord() {
  // Until the task's first output record, the reformat in hand decides the records' form.
  if (!run_.outputWritten) {
    const int length = current().reformatTable[static_cast<std::size_t>(reformatNumber_)].outputLength;
    setOutputForm(run_, length > 0 ? length : recordLength(), info_.hasCrLf);
  }
  if (!pending_.empty()) {
    if (!outputFailed_) reportOutput(appendOutputRecord(ctx_, run_, pending_));
    pending_.clear();
  }
  // The file's last record takes everything out to the output file.
  if (!outputFailed_ && recordNumber_ >= recordCount_) {
    reportOutput(writeOutOutput(run_));
  } else if (!outputFailed_ && outputBufferFull(run_)) {
    reportOutput(flushOutput(run_));
  }
}

// A failed write is shown once; the record in hand is finished, then the file is cancelled.
void Rebuild::reportOutput(ErrorCode code) {
  if (code == kOk) return;
  showMessage(ctx_, code, "");
  outputFailed_ = true;
  cancelled_ = true;
}

// The end of a cancelled file: what it gave goes out (unless writing is what failed), then the
// tone and the wait for Enter.
void finishCancelled(Context& ctx, RunState& run, bool outputFailed) {
  if (!outputFailed) {
    if (ErrorCode code = writeOutOutput(run)) showMessage(ctx, code, "");
  }
  Screen& screen = ctx.os.screen;
  screen.tone(kToneHertz, kToneMilliseconds);
  setPair(ctx, 5);
  screen.locate(25, 51);
  screen.write(kContinuePrompt);
  screen.locate(25, 51);
  screen.showCursor(true);
  Keyboard& keys = ctx.os.keyboard;
  keys.discardTypedAhead();  // a key typed before the message was seen must not answer it
  while (true) {
    const Key key = keys.wait();
    if (!key.isExtended() && (key.code == kEnterKey || key.code == kEscKey)) break;
    if (keys.ended()) break;  // no one is there to press Enter: the run goes on
  }
  setPair(ctx, 4);
}

Flow Rebuild::syntaxError() {
  if (cancelMessage_.empty()) cancelMessage_ = kSyntaxErrorMessage;
  Screen& screen = ctx_.os.screen;
  setPair(ctx_, 5);
  screen.showCursor(false);
  screen.locate(25, 1);
  std::string text = cancelMessage_;
  if (text.size() < 79) text.append(79 - text.size(), ' ');
  screen.write(text);
  screen.keepRow(25);  // a log of the run keeps it, though the next file's message overwrites it
  ctx_.errorReported = true;
  cancelled_ = true;
  return Flow::kCancelled;
}

}  // namespace

bool reformatDataFile(Context& ctx, RunState& run, ReformatMemory& memory, BufferedReader& records,
                      const DataFileInfo& info, char selection) {
  const int number = selection - '0';
  if (number < 1 || number > kMaxReformatNumber) {
    showMessage(ctx, kBadReformatNumber, "");
    finishCancelled(ctx, run, false);
    return true;
  }
  const std::string formatDirectory = ctx.os.env.get("DEFMTDIR").value_or("");
  if (ErrorCode code = loadFormat(ctx.os.files, formatDirectory, info.formatName, memory.format)) {
    showMessage(ctx, code, info.formatName + ".FMT");
    finishCancelled(ctx, run, false);
    return true;
  }
  if (!memory.format.definesReformat(number)) {
    // Every level passes its records on as they are: say so, the operator asked for more.
    MessageFacts facts;
    facts.reformatNumber = number;
    showMessage(ctx, kReformatNotDefined, info.formatName + ".FMT", facts);
  }
  Rebuild rebuild(ctx, run, memory, info, number);
  if (rebuild.rebuildRecords(records)) return false;
  finishCancelled(ctx, run, rebuild.outputFailed());
  return true;
}

}  // namespace bramble
