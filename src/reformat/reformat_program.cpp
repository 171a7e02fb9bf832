#include "reformat/reformat_program.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <span>
#include <string_view>

#include "frame/text_format.h"
#include "reformat/field_value.h"
#include "reformat/rebuild.h"
#include "reformat/reformat_tokens.h"

namespace bramble {
namespace {

using namespace program;

// The steps every program starts with, shared by all lines.
constexpr std::int32_t kEndStep = 0;
constexpr std::int32_t kFailStep = 1;        // a syntax error
constexpr std::int32_t kMarkedFailStep = 2;  // a syntax error after an undefined field was read

// Every value a statement reads or stores counts its characters against the budget of the
// record, and at least one, so that the work of a record is bounded however long its lines.
std::size_t characters(std::size_t length) { return std::max<std::size_t>(length, 1); }

// The value of a text as a number, 0 when it is too large for one.
double numberOr0(std::string_view text) {
  double value = 0;
  numberValue(text, value);
  return value;
}

// The whole number at or below `value`, as std::floor gives it, without a library call.
double floorOf(double value) {
  constexpr double kAllWhole = 4503599627370496.0;  // 2 to the power 52: every double above is whole
  if (value > 0 && value < kAllWhole) return static_cast<double>(static_cast<long long>(value));
  if (!(std::fabs(value) < kAllWhole)) return value;
  const auto whole = static_cast<double>(static_cast<long long>(value));
  return whole == value ? value : whole > value ? whole - 1 : whole;
}

// The characters of a text from `start` for `length`, fewer at its end: a start before the
// first character starts with it, a length below 1 takes nothing.
std::string_view substringOf(std::string_view text, long start, long length) {
  const auto from = static_cast<std::size_t>(std::max(start, 1L) - 1);
  const auto count = static_cast<std::size_t>(std::max(length, 0L));
  return from < text.size() ? text.substr(from, count) : std::string_view();
}

// The orders -1, 0 and 1 for which `comparison` holds, as bits 0, 1 and 2.
std::uint8_t holding(int comparison) {
  switch (comparison) {
    case token::kGreater:
      return 4;
    case token::kLess:
      return 1;
    case token::kGreaterEqual:
      return 6;
    case token::kLessEqual:
      return 3;
    default:  // "=", and "<>", whose IF inverts it
      return 2;
  }
}

// ---- Compiling ------------------------------------------------------------------------------

// A token read from a statement line, with the literal that follows it.
struct Token {
  int code = token::kNone;
  std::string_view literal;
  bool undefined = false;  // an undefined field, which counts as no token
};

// A statement line being read: its bytes and the position of the next one.
struct Cursor {
  std::string_view bytes;
  std::size_t at = 0;

  bool atEnd() const { return at >= bytes.size(); }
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

// Compiles one reformat line of a level: the statement at its start, and every statement a
// record can reach from there, each where the tokens before it leave off.
class LineCompiler {
 public:
  LineCompiler(ReformatProgram& program, const LevelFormat& level, std::string_view bytes, int line, int lowest,
               int highest, int last)
      : p_(program),
        level_(level),
        bytes_(bytes),
        line_(line),
        lowest_(lowest),
        highest_(highest),
        last_(last),
        lineDone_(line + 1 <= last ? program.entries[static_cast<std::size_t>(line + 1)] : kEndStep) {}

  // Compiles the line into the step `entry`.
  void compile(std::int32_t entry) {
    starts_.assign(bytes_.size() + 1, -1);
    thenWalks_.assign(bytes_.size() + 1, kUnwalked);
    elseWalks_.assign(bytes_.size() + 1, kUnwalked);
    starts_[0] = entry;
    work_.push_back(0);
    while (!work_.empty()) {
      const std::size_t at = work_.back();
      work_.pop_back();
      const Step step = statement(at);
      p_.steps[static_cast<std::size_t>(starts_[at])] = step;
    }
  }

 private:
  // What a walk to THEN or ELSE found: the position after it, or one of these.
  static constexpr std::int64_t kUnwalked = -1;
  static constexpr std::int64_t kLineEnds = -2;
  static constexpr std::int64_t kLineEndsUndefined = -3;  // at an undefined field

  Token decode(Cursor& c) const {
    Token t;
    if (c.atEnd()) return t;
    const int code = static_cast<unsigned char>(c.bytes[c.at++]);
    switch (code) {
      case token::kApostrophed:
        c.skipByte();  // the opening apostrophe
        t.literal = c.until('\'');
        t.code = code;
        return t;
      case token::kNumberLiteral:
        t.literal = c.until('`');
        t.code = code;
        return t;
      case token::kUndefinedField:
        c.until('`');
        t.undefined = true;
        return t;
      default:
        if (token::isField(code) && code - token::kUndefinedField > level_.fieldCount) return t;
        if (token::isDefined(code)) t.code = code;
        return t;
    }
  }

  // The next token, as the statement in hand reads it.
  Token next(Cursor& c) {
    const Token t = decode(c);
    marked_ = marked_ || t.undefined;
    return t;
  }

  std::int32_t add(const Step& step) {
    p_.steps.push_back(step);
    return static_cast<std::int32_t>(p_.steps.size() - 1);
  }

  // The step of the statement that starts at `at`, compiled later if it is new.
  std::int32_t statementAt(std::size_t at) {
    if (starts_[at] < 0) {
      starts_[at] = add(Step{});
      work_.push_back(at);
    }
    return starts_[at];
  }

  // `to`, after the mark of an undefined field when the statement read one.
  std::int32_t marking(std::int32_t to) {
    if (!marked_) return to;
    Step mark;
    mark.kind = StepKind::kMark;
    mark.next = to;
    return add(mark);
  }

  std::int32_t lineDone() { return marking(lineDone_); }
  std::int32_t fail() const { return marked_ ? kMarkedFailStep : kFailStep; }
  Step error() const {
    Step step;
    step.kind = StepKind::kError;
    step.marks = marked_;
    return step;
  }

  // Where a statement that ended with `hand` read goes on: the next statement after ";",
  // else the next line.
  std::int32_t inHand(const Token& hand, const Cursor& c) {
    return hand.code == token::kSemicolon ? marking(statementAt(c.at)) : lineDone();
  }

  // Where an IF goes on from `hand`, read at `at`: past the first THEN (`wantThen`) or ELSE
  // from there, tokens read one by one. Reaching the end of the line is a syntax error on the
  // way to THEN and the end of the line on the way to ELSE.
  std::int32_t skipTo(std::size_t at, bool wantThen) {
    const bool marked = marked_;  // what this way on reads, the others do not
    const std::int64_t found = walk(at, wantThen);
    if (found == kLineEndsUndefined) marked_ = true;
    const std::int32_t to = found >= 0 ? marking(statementAt(static_cast<std::size_t>(found)))
                            : wantThen  ? fail()
                                        : lineDone();
    marked_ = marked;
    return to;
  }

  // The walk from `at` to THEN or ELSE; every walk passes each place of the line once.
  std::int64_t walk(std::size_t at, bool wantThen) {
    std::vector<std::int64_t>& walks = wantThen ? thenWalks_ : elseWalks_;
    const int wanted = wantThen ? token::kThen : token::kElse;
    passed_.clear();
    std::int64_t found = kUnwalked;
    while (found == kUnwalked) {
      if (walks[at] != kUnwalked) {
        found = walks[at];
        break;
      }
      Cursor c{bytes_, at};
      const Token t = decode(c);
      passed_.push_back(at);
      if (t.code == wanted) {
        found = static_cast<std::int64_t>(c.at);
      } else if (t.code == token::kNone) {
        found = t.undefined ? kLineEndsUndefined : kLineEnds;
      } else {
        at = c.at;
      }
    }
    for (std::size_t place : passed_) walks[place] = found;
    return found;
  }

  std::int32_t addSource(const Source& s) {
    p_.sources.push_back(s);
    return static_cast<std::int32_t>(p_.sources.size() - 1);
  }

  std::int32_t addConstant(std::string_view text, double value, bool numeric, std::uint32_t count) {
    p_.constants.push_back(Constant{std::string(text), value, numeric});
    Source s;
    s.constant = static_cast<std::int32_t>(p_.constants.size() - 1);
    s.constantCharacters = count;
    s.mayBeNumber = numeric;
    return addSource(s);
  }

  // The operand (or target) of token `t`, without a substring.
  std::int32_t plainOperand(const Token& t) {
    const auto count = static_cast<std::uint32_t>(characters(t.literal.size()));
    if (t.code == token::kApostrophed) return addConstant(t.literal, numberOr0(t.literal), false, count);
    if (t.code == token::kNumberLiteral) {
      const double value = numberOr0(t.literal);
      char text[kNumberTextSize];
      return addConstant(std::string_view(text, numberText(value, text)), value, true, count);
    }
    Source s;
    if (t.code == token::kRecord) {
      s.from = From::kRecord;
      s.read = Read::kOther;
    } else if (token::isWorkField(t.code)) {
      s.from = From::kWorkField;
      s.read = Read::kWorkField;
      s.workField = static_cast<std::uint8_t>(t.code - token::kFirstWorkField);
    } else {
      s.from = From::kField;
      s.read = Read::kField;
      s.field = &level_.fields[static_cast<std::size_t>(t.code - token::kFirstField)];
      s.dataType = s.field->dataType;
      s.fieldStart = s.field->start;
      s.fieldLength = s.field->length;
      s.mayBeNumber = std::string_view("DNSC").find(s.dataType) != std::string_view::npos;
    }
    return addSource(s);
  }

  // The operand of token `t` with the substring after it, if any; -1 when `t` is no operand.
  std::int32_t operand(Cursor& c, const Token& t) {
    if (!token::isOperand(t.code)) return -1;
    const std::int32_t base = plainOperand(t);
    // A "(" as the last byte of the line opens nothing.
    if (c.at + 1 >= bytes_.size() || c.bytes[c.at] != token::kOpenParenthesis) return base;
    c.skipByte();  // "("
    const std::int32_t start = bound(c);
    if (start < 0) return -1;
    c.skipByte();  // ","
    const std::int32_t length = bound(c);
    if (length < 0) return -1;
    c.skipByte();  // ")"

    Source s = p_.sources[static_cast<std::size_t>(base)];
    s.substring = true;
    takeBound(start, s.start, s.startSource, s.constantCharacters);
    takeBound(length, s.length, s.lengthSource, s.constantCharacters);
    const bool constantBounds = s.startSource < 0 && s.lengthSource < 0;
    s.read = s.from == From::kField && constantBounds ? Read::kFieldPart : Read::kOther;
    if (s.from == From::kConstant && constantBounds) {
      // A substring of a constant is a constant; it keeps the number of the whole when its
      // own text is too large for one.
      const Constant whole = p_.constants[static_cast<std::size_t>(s.constant)];
      const std::string_view text = substringOf(whole.text, s.start, s.length);
      double value = whole.value;
      numberValue(text, value);
      return addConstant(text, value, whole.numeric, s.constantCharacters);
    }
    return addSource(s);
  }

  // A bound that is a constant is taken as its number; any other is read each time.
  void takeBound(std::int32_t index, long& value, std::int32_t& source, std::uint32_t& count) const {
    const Source& b = p_.sources[static_cast<std::size_t>(index)];
    if (b.from != From::kConstant) {
      source = index;
      return;
    }
    value = roundToWhole(p_.constants[static_cast<std::size_t>(b.constant)].value);
    count += b.constantCharacters;
  }

  // A bound of a substring: an operand read for its number, without a substring of its own.
  std::int32_t bound(Cursor& c) {
    const Token t = next(c);
    return token::isOperand(t.code) ? plainOperand(t) : -1;
  }

  Step statement(std::size_t at) {
    marked_ = false;
    Cursor c{bytes_, at};
    const Token hand = next(c);
    switch (hand.code) {
      case token::kNone:
      case token::kElse: {
        Step step;
        step.kind = StepKind::kEmpty;
        step.marks = hand.undefined;
        marked_ = false;  // marked before the statement is counted
        step.next = lineDone();
        return step;
      }
      case token::kClear:
        return clear(c);
      case token::kSet:
        return set(c);
      case token::kIf:
        return ifStatement(c);
      case token::kJump:
        return jump(c);
      case token::kWrite:
        return write(c);
      case token::kRecadv: {
        Step step;
        step.kind = StepKind::kRecadv;
        const Token after = next(c);
        step.next = inHand(after, c);
        return step;
      }
      case token::kExit: {
        Step step;
        step.kind = StepKind::kExit;
        return step;
      }
      default:
        return error();
    }
  }

  Step clear(Cursor& c) {
    Step step;
    step.kind = StepKind::kClear;
    step.first = static_cast<std::int32_t>(p_.operands.size());
    while (true) {
      const Token target = next(c);
      if (!token::isOperand(target.code)) {
        step.next = fail();  // after the targets before it
        break;
      }
      p_.operands.push_back(plainOperand(target));
      const Token after = next(c);
      if (after.code != token::kComma) {
        step.next = inHand(after, c);
        break;
      }
    }
    step.count = static_cast<std::int32_t>(p_.operands.size()) - step.first;
    return step;
  }

  Step set(Cursor& c) {
    Step step;
    step.kind = StepKind::kSet;
    const Token target = next(c);
    if (!token::isOperand(target.code)) return error();
    if (next(c).code != token::kEqual) return error();
    step.target = plainOperand(target);
    if (token::isWorkField(target.code)) step.shape = kIntoWorkField;
    step.source = operand(c, next(c));
    if (step.source < 0) return error();
    step.first = static_cast<std::int32_t>(p_.terms.size());
    Token hand = next(c);
    for (; hand.code >= token::kConcatenate && hand.code <= token::kDivide; hand = next(c)) {
      if (hand.code == token::kNoOperation) return error();
      const std::int32_t source = operand(c, next(c));
      if (source < 0) return error();
      p_.terms.push_back(Term{static_cast<std::uint8_t>(hand.code), source});
    }
    step.count = static_cast<std::int32_t>(p_.terms.size()) - step.first;
    if (step.count > 0) {
      const auto concatenates = [](const Term& t) { return t.op == token::kConcatenate; };
      const auto terms = p_.terms.begin() + step.first;
      if (std::none_of(terms, p_.terms.end(), concatenates)) step.shape |= kArithmetic;
      if (std::all_of(terms, p_.terms.end(), concatenates)) step.shape |= kConcatenation;
    }
    step.next = inHand(hand, c);
    return step;
  }

  Step ifStatement(Cursor& c) {
    Step step;
    step.kind = StepKind::kIf;
    step.source = operand(c, next(c));
    if (step.source < 0) return error();
    // IN, NI and the separators may stand where the comparison goes, but compare nothing.
    const int comparison = next(c).code;
    if (comparison < token::kEqual || comparison > token::kNotEqual) return error();
    step.holding = holding(comparison);
    // "=" holds when the left operand equals any alternative, "<>" when it equals none.
    const bool notEqual = comparison == token::kNotEqual;
    std::vector<Alternative> alternatives;
    while (true) {
      const std::int32_t source = operand(c, next(c));
      if (source < 0) {
        step.next = fail();
        break;
      }
      const std::size_t after = c.at;
      const Token hand = next(c);
      alternatives.push_back(Alternative{source, skipTo(after, !notEqual)});
      if (hand.code != token::kComma) {
        step.next = skipTo(after, notEqual);
        break;
      }
    }
    step.first = static_cast<std::int32_t>(p_.alternatives.size());
    step.count = static_cast<std::int32_t>(alternatives.size());
    p_.alternatives.insert(p_.alternatives.end(), alternatives.begin(), alternatives.end());
    return step;
  }

  Step jump(Cursor& c) {
    const std::int32_t source = operand(c, next(c));
    if (source < 0) return error();
    Step step;
    const Source& s = p_.sources[static_cast<std::size_t>(source)];
    if (s.from == From::kConstant && !s.substring) {
      // A jump by a constant goes to its line every time, or never.
      const long target = roundToWhole(line_ + p_.constants[static_cast<std::size_t>(s.constant)].value - 1);
      if (target < lowest_ || target >= highest_) return error();
      step.kind = StepKind::kEmpty;
      step.constantCharacters = s.constantCharacters;
      step.next = target + 1 <= last_ ? p_.entries[static_cast<std::size_t>(target + 1)] : kEndStep;
      return step;
    }
    step.kind = StepKind::kJump;
    step.source = source;
    step.line = line_;
    step.lowest = lowest_;
    step.highest = highest_;
    return step;
  }

  Step write(Cursor& c) {
    Step step;
    step.kind = StepKind::kWrite;
    step.first = static_cast<std::int32_t>(p_.operands.size());
    while (true) {
      const std::int32_t source = operand(c, next(c));
      if (source < 0) {
        p_.operands.resize(static_cast<std::size_t>(step.first));
        return error();  // what the WRITE took never reaches an output record
      }
      p_.operands.push_back(source);
      const Token after = next(c);
      if (after.code != token::kComma) {
        step.next = inHand(after, c);
        break;
      }
    }
    step.count = static_cast<std::int32_t>(p_.operands.size()) - step.first;
    return step;
  }

  ReformatProgram& p_;
  const LevelFormat& level_;
  const std::string_view bytes_;
  const int line_;
  const int lowest_;   // the lowest line a JUMP may go to the line after
  const int highest_;  // the line after the highest
  const int last_;     // the last line the reformat runs
  const std::int32_t lineDone_;
  bool marked_ = false;  // the statement in hand read an undefined field
  std::vector<std::int32_t> starts_;
  std::vector<std::int64_t> thenWalks_;
  std::vector<std::int64_t> elseWalks_;
  std::vector<std::size_t> work_;
  std::vector<std::size_t> passed_;
};

// ---- Running --------------------------------------------------------------------------------

// An operand as a comparison reads it: its text, its whole text before a substring, and, when
// asked for, whether it counts as a number.
struct Value {
  std::string_view text;
  std::string_view whole;
  bool numeric = false;
};

class Machine {
 public:
  Machine(const ReformatProgram& program, Rebuild& rebuild)
      : p_(program),
        r_(rebuild),
        record_(rebuild.record()),
        work_(rebuild.workFields()),
        numbers_(rebuild.workFieldNumbers()),
        result_(rebuild.scratch()),
        recordData_(record_.data()),
        recordSize_(record_.size()) {}

  void run(int firstLine) {
    const Step* const steps = p_.steps.data();
    std::int32_t at = p_.entries[static_cast<std::size_t>(firstLine)];
    while (true) {
      const Step& step = steps[at];
      switch (step.kind) {
        case StepKind::kEnd:
          return;
        case StepKind::kMark:
          r_.undefinedFieldRead();
          at = step.next;
          break;
        case StepKind::kFail:
          fail(step);
          return;
        case StepKind::kEmpty:
          if (step.marks) r_.undefinedFieldRead();  // before the statement counts
          if (!counted()) return;
          charge(step.constantCharacters);
          at = step.next;
          break;
        case StepKind::kClear:
          if (!counted()) return;
          for (const std::int32_t target : operands(step)) clear(source(target));
          at = step.next;
          break;
        case StepKind::kSet:
          if (!counted()) return;
          set(step);
          at = step.next;
          break;
        case StepKind::kIf:
          if (!counted()) return;
          at = ifStatement(step);
          break;
        case StepKind::kJump:
          if (!counted()) return;
          at = jump(step);
          if (at < 0) return;
          break;
        case StepKind::kWrite:
          if (!counted()) return;
          for (const std::int32_t operand : operands(step)) r_.write(text(source(operand)));
          at = step.next;
          break;
        case StepKind::kRecadv:
          if (!counted()) return;
          r_.writeOutputRecord();
          at = step.next;
          break;
        case StepKind::kError:
          if (counted()) fail(step);
          return;
        default:  // kExit
          counted();
          return;
      }
    }
  }

 private:
  // Counts the statement about to run: false, after the syntax error, when the record has run
  // its budget.
  bool counted() {
    if (r_.startStatement()) return true;
    r_.syntaxError();
    return false;
  }

  // A syntax error, after the mark of an undefined field the statement read before it.
  void fail(const Step& step) {
    if (step.marks) r_.undefinedFieldRead();
    r_.syntaxError();
  }

  const Source& source(std::int32_t index) const { return p_.sources[static_cast<std::size_t>(index)]; }
  const Constant& constant(const Source& s) const { return p_.constants[static_cast<std::size_t>(s.constant)]; }
  std::span<const std::int32_t> operands(const Step& step) const {
    return {p_.operands.data() + step.first, static_cast<std::size_t>(step.count)};
  }

  template <bool kCharge = true>
  void charge(std::size_t count) {
    if constexpr (kCharge) r_.handled(count);
  }

  // The text an operand reads, before a substring.
  std::string_view wholeText(const Source& s) const {
    switch (s.from) {
      case From::kConstant:
        return constant(s).text;
      case From::kRecord:
        return record_;
      case From::kWorkField:
        return work_[s.workField];
      default:
        return fieldText(s);
    }
  }

  // The characters of field `s` from its start position, fewer at the end of the record.
  std::string_view fieldText(const Source& s) const {
    const auto at = static_cast<std::size_t>(s.fieldStart);
    if (at == 0 || at > recordSize_) return {};
    return {recordData_ + (at - 1), std::min(static_cast<std::size_t>(s.fieldLength), recordSize_ - (at - 1))};
  }

  // `whole`, the text that `s` (no constant) reads, counted against the budget with the
  // constants of its bounds.
  template <bool kCharge>
  std::string_view charged(const Source& s, std::string_view whole) {
    charge<kCharge>(characters(whole.size()) + s.constantCharacters);
    return whole;
  }

  // The whole text of `s`, counted against the budget.
  template <bool kCharge = true>
  std::string_view readWhole(const Source& s) {
    const std::string_view whole = wholeText(s);
    charge<kCharge>(s.from == From::kConstant ? s.constantCharacters : characters(whole.size()) + s.constantCharacters);
    return whole;
  }

  // The number of the whole text `whole` of `s`.
  double wholeNumber(const Source& s, std::string_view whole) {
    switch (s.from) {
      case From::kConstant:
        return constant(s).value;
      case From::kField:
        return fieldValue(s, whole);
      case From::kWorkField:
        return workFieldValue(s, whole);
      default:
        return numberOr0(whole);
    }
  }

  // The number of field `s` from its whole text `whole`.
  static double fieldValue(const Source& s, std::string_view whole) {
    return s.dataType == 'S' || s.dataType == 'C' ? fieldNumber(whole, s.dataType) : numberOr0(whole);
  }

  // The number of work field `s` from its text `whole`, worked out once until it is stored.
  double workFieldValue(const Source& s, std::string_view whole) {
    Rebuild::WorkFieldNumber& n = numbers_[s.workField];
    if (!n.valueKnown) n.value = numberOr0(whole);
    n.valueKnown = true;
    return n.value;
  }

  bool countsAsNumber(const Source& s, std::string_view whole) {
    switch (s.from) {
      case From::kConstant:
        return constant(s).numeric;
      case From::kField:
        return fieldIsNumber(whole, s.dataType);
      case From::kWorkField: {
        Rebuild::WorkFieldNumber& n = numbers_[s.workField];
        if (!n.numericKnown) n.numeric = numericText(whole);
        n.numericKnown = true;
        return n.numeric;
      }
      default:
        return numericText(whole);
    }
  }

  // A bound of a substring read at run time.
  template <bool kCharge>
  long bound(std::int32_t index) {
    const Source& s = source(index);
    return roundToWhole(wholeNumber(s, readWhole<kCharge>(s)));
  }

  template <bool kCharge>
  std::string_view substring(const Source& s, std::string_view whole) {
    const long start = s.startSource < 0 ? s.start : bound<kCharge>(s.startSource);
    const long length = s.lengthSource < 0 ? s.length : bound<kCharge>(s.lengthSource);
    return substringOf(whole, start, length);
  }

  // The text of operand `s`, its substring taken.
  template <bool kCharge = true>
  std::string_view text(const Source& s) {
    switch (s.read) {
      case Read::kConstant:
        charge<kCharge>(s.constantCharacters);
        return constant(s).text;
      case Read::kField:
        return charged<kCharge>(s, fieldText(s));
      case Read::kFieldPart:
        return substringOf(charged<kCharge>(s, fieldText(s)), s.start, s.length);
      case Read::kWorkField:
        return charged<kCharge>(s, work_[s.workField]);
      default: {
        const std::string_view whole = readWhole<kCharge>(s);
        return s.substring ? substring<kCharge>(s, whole) : whole;
      }
    }
  }

  // The number of a substring: of its own text, unless that is too large for a number, when
  // the whole text's is kept.
  double substringNumber(const Source& s, std::string_view part, std::string_view whole) {
    double value = 0;
    return numberValue(part, value) ? value : wholeNumber(s, whole);
  }

  // The number of operand `s`, as an operator takes it.
  template <bool kCharge = true>
  double number(const Source& s) {
    switch (s.read) {
      case Read::kConstant:
        charge<kCharge>(s.constantCharacters);
        return constant(s).value;
      case Read::kField:
        return fieldValue(s, charged<kCharge>(s, fieldText(s)));
      case Read::kWorkField:
        return workFieldValue(s, charged<kCharge>(s, work_[s.workField]));
      default: {
        const std::string_view whole = readWhole<kCharge>(s);
        if (!s.substring) return wholeNumber(s, whole);
        return substringNumber(s, substring<kCharge>(s, whole), whole);
      }
    }
  }

  // Operand `s` as a comparison reads it; whether it counts as a number when `wantNumber`.
  Value compared(const Source& s, bool wantNumber) {
    if (s.read == Read::kConstant) {
      charge(s.constantCharacters);
      const Constant& c = constant(s);
      return Value{c.text, c.text, wantNumber && c.numeric};
    }
    if (s.read == Read::kField) {
      const std::string_view whole = charged<true>(s, fieldText(s));
      return Value{whole, whole, wantNumber && countsAsNumber(s, whole)};
    }
    const std::string_view whole = readWhole(s);
    const bool numeric = wantNumber && countsAsNumber(s, whole);
    return Value{s.substring ? substring<true>(s, whole) : whole, whole, numeric};
  }

  double comparedNumber(const Source& s, const Value& v) {
    if (!s.substring) return wholeNumber(s, v.whole);
    return substringNumber(s, v.text, v.whole);
  }

  void store(const Source& target, std::string_view value) {
    switch (target.from) {
      case From::kRecord:
        storeRecord(record_, value, r_.recordLength());
        break;
      case From::kWorkField:
        assignText(work_[target.workField], value.substr(0, kMaxTextLength));
        numbers_[target.workField] = {};
        break;
      case From::kField:
        storeField(record_, *target.field, value);
        break;
      default:  // a literal as the target stores nothing
        break;
    }
  }

  void clear(const Source& target) {
    if (target.from == From::kRecord) {
      static const std::string kBlanks(kMaxRecordLength, ' ');
      const auto length = static_cast<std::size_t>(std::max(r_.recordLength(), 0));
      storeRecord(record_, std::string_view(kBlanks).substr(0, length), r_.recordLength());
      charge(characters(length));
    } else {
      store(target, {});
      charge(characters(0));
    }
  }

  static double combine(int op, double value, double other) {
    switch (op) {
      case token::kPlus:
        value += other;
        break;
      case token::kMinus:
        value -= other;
        break;
      case token::kTimes:
        value *= other;
        break;
      default:
        value = other == 0 ? 0 : value / other;
        break;
    }
    value = floorOf(value);
    return std::isfinite(value) ? value : 0;
  }

  static void concatenate(std::string& result, std::string_view text) {
    const std::size_t room = kMaxTextLength - std::min(result.size(), kMaxTextLength);
    result.append(text.data(), std::min(text.size(), room));
  }

  // The number `value` in the text form a SET leaves, into `out`: in a work field filled with
  // zeros. Returns its length.
  static std::size_t numberForm(double value, bool intoWorkField, char* out) {
    return intoWorkField ? workFieldNumber(value, out) : numberText(value, out);
  }

  // The store of a SET's value, counted against the budget.
  void storeValue(const Source& target, std::string_view value) {
    store(target, value);
    charge(characters(value.size()));
  }

  // The store of the number a SET's arithmetic gave: as its text form is stored, the digits of
  // a whole number written straight into a numeric field or a work field.
  void storeNumber(const Source& target, double value, bool intoWorkField) {
    constexpr double kExactWhole = 9007199254740992.0;  // 2 to the power 53
    if (value >= 0 && value < kExactWhole && storeWhole(target, static_cast<unsigned long long>(value), intoWorkField)) {
      return;
    }
    char text[kWorkFieldNumberSize];
    storeValue(target, std::string_view(text, numberForm(value, intoWorkField, text)));
    if (intoWorkField) storedNumber(target, value);
  }

  // Work field `target`, read back, gives the number `value` stored into it and counts as one.
  void storedNumber(const Source& target, double value) {
    numbers_[target.workField] = {value == 0 ? 0 : value, true, true, true};
  }

  // The digits of `whole` stored into a work field, at least 15 characters filled with zeros,
  // or into a numeric field of up to 16 characters that lies within the record, the last
  // digits that fit after zeros or blanks: each written as one piece, made with the fill in
  // front of the digits. False for any other target.
  bool storeWhole(const Source& target, unsigned long long whole, bool intoWorkField) {
    constexpr std::size_t kFill = 16;  // the most a field of this kind holds, and a work field's fill
    char image[kFill + 24];
    char* const digits = image + kFill;
    char* const end = std::to_chars(digits, image + sizeof image, whole).ptr;
    const auto count = static_cast<std::size_t>(end - digits);
    if (intoWorkField) {
      std::memset(image, '0', kFill);
      const std::size_t size = std::max<std::size_t>(count, 15);
      std::string& field = work_[target.workField];
      field.resize(size);
      copyText(field.data(), std::string_view(end - size, size));
      charge(size);
      storedNumber(target, static_cast<double>(whole));
      return true;
    }
    if (target.from != From::kField) return false;
    const char fill = target.field->adjFill;
    const bool zeroFilled = fill == 'Z' || fill == 'A' || fill == 'O';
    if (!zeroFilled && fill != 'B' && fill != 'F') return false;
    const auto length = static_cast<std::size_t>(target.fieldLength);
    const auto at = static_cast<std::size_t>(target.fieldStart);
    if (length > kFill || at == 0 || at - 1 + length > recordSize_) return false;
    std::memset(image, zeroFilled ? '0' : ' ', kFill);
    copyText(recordData_ + at - 1, std::string_view(end - length, length));
    charge(characters(count));
    return true;
  }

  // The expression of a SET, strictly from left to right, and the store of its value.
  void set(const Step& step) {
    const Source& target = source(step.target);
    const bool intoWorkField = (step.shape & kIntoWorkField) != 0;
    const Term* term = p_.terms.data() + step.first;
    const Term* const end = term + step.count;
    if (step.shape & kArithmetic) {
      double value = number(source(step.source));
      for (; term != end; ++term) value = combine(term->op, value, number(source(term->source)));
      storeNumber(target, value, intoWorkField);
      return;
    }
    const std::string_view first = text(source(step.source));
    if (term == end) {
      // Stored as it is, unless it is a part of the record stored over the record.
      storeValue(target, target.from == From::kRecord ? std::string_view(result_.assign(first)) : first);
      return;
    }
    if (step.shape & kConcatenation) {
      // The pieces are put together where no piece can lie, so each is written in place.
      char* const joined = r_.joined();
      std::size_t size = std::min(first.size(), kMaxTextLength);
      copyText(joined, first.substr(0, size));
      for (; term != end; ++term) {
        const std::string_view piece = text(source(term->source));
        const std::size_t kept = std::min(piece.size(), kMaxTextLength - size);
        copyText(joined + size, piece.substr(0, kept));
        size += kept;
      }
      storeValue(target, std::string_view(joined, size));
      return;
    }
    result_.assign(first);
    setMixed(step);
  }

  // A SET of "|" and arithmetic: numbers are worked out only where an operator takes them.
  void setMixed(const Step& step) {
    const bool intoWorkField = (step.shape & kIntoWorkField) != 0;
    const Term* term = p_.terms.data() + step.first;
    const Term* const end = term + step.count;
    double value = 0;
    bool numberOnly = false;  // the value is `value`, its text not yet made
    if (term->op != token::kConcatenate) {
      value = number<false>(source(step.source));  // read once already, for its text
      numberOnly = true;
    }
    for (; term != end; ++term) {
      const Source& s = source(term->source);
      if (term->op != token::kConcatenate) {
        value = combine(term->op, value, number(s));
        numberOnly = true;
        continue;
      }
      if (numberOnly) {
        char digits[kWorkFieldNumberSize];
        result_.assign(digits, numberForm(value, intoWorkField, digits));
      }
      numberOnly = false;
      concatenate(result_, text(s));
      const bool numberTaken = term + 1 != end && term[1].op != token::kConcatenate;
      if (numberTaken && !numberValue(result_, value)) {
        // A text too large for a number keeps the number before it, which may not have been
        // worked out: the expression is worked out again, every number as it goes.
        setStepByStep(step, term + 1);
        return;
      }
    }
    if (numberOnly) {
      char digits[kWorkFieldNumberSize];
      result_.assign(digits, numberForm(value, intoWorkField, digits));
    }
    storeValue(source(step.target), result_);
  }

  // The expression read once more, every number worked out, without counting again what was
  // read before `unread`.
  void setStepByStep(const Step& step, const Term* unread) {
    const bool intoWorkField = (step.shape & kIntoWorkField) != 0;
    const Source& first = source(step.source);
    result_.assign(text<false>(first));
    double value = number<false>(first);
    const Term* const end = p_.terms.data() + step.first + step.count;
    for (const Term* term = p_.terms.data() + step.first; term != end; ++term) {
      const Source& s = source(term->source);
      const bool read = term < unread;
      if (term->op == token::kConcatenate) {
        concatenate(result_, read ? text<false>(s) : text(s));
        numberValue(result_, value);
      } else {
        value = combine(term->op, value, read ? number<false>(s) : number(s));
        char digits[kWorkFieldNumberSize];
        result_.assign(digits, numberForm(value, intoWorkField, digits));
      }
    }
    storeValue(source(step.target), result_);
  }

  std::int32_t ifStatement(const Step& step) {
    const Source& leftSource = source(step.source);
    const Value left = compared(leftSource, leftSource.mayBeNumber);
    double leftNumber = 0;
    bool leftKnown = false;
    const Alternative* alternative = p_.alternatives.data() + step.first;
    for (const Alternative* const end = alternative + step.count; alternative != end; ++alternative) {
      const Source& s = source(alternative->source);
      const bool mayCompareNumbers = leftSource.mayBeNumber && s.mayBeNumber;
      const Value right = compared(s, mayCompareNumbers);
      int order = 0;
      if (mayCompareNumbers && left.numeric && right.numeric) {
        if (!leftKnown) leftNumber = comparedNumber(leftSource, left);
        leftKnown = true;
        const double b = comparedNumber(s, right);
        order = (leftNumber > b) - (leftNumber < b);
      } else {
        order = compareTexts(left.text, right.text);
      }
      if ((step.holding >> (order + 1)) & 1) return alternative->holds;
    }
    return step.next;
  }

  std::int32_t jump(const Step& step) {
    const long target = roundToWhole(step.line + number(source(step.source)) - 1);
    // Only lines of the level's own reformat lines can be reached.
    if (target < step.lowest || target >= step.highest) {
      r_.syntaxError();
      return -1;
    }
    return p_.entries[static_cast<std::size_t>(target + 1)];
  }

  const ReformatProgram& p_;
  Rebuild& r_;
  std::string& record_;
  WorkFields& work_;
  std::array<Rebuild::WorkFieldNumber, kWorkFields>& numbers_;
  std::string& result_;
  // The record keeps its place and its length while statements run on it.
  char* const recordData_;
  const std::size_t recordSize_;
};

}  // namespace

void compileProgram(const LoadedFormat& format, ReformatProgram& program) {
  program = ReformatProgram{};
  program.generation = format.generation;
  Step fail;
  fail.kind = StepKind::kFail;
  program.steps = {Step{}, fail, fail};
  program.steps[kMarkedFailStep].marks = true;
  program.entries.assign(static_cast<std::size_t>(format.lineCount()) + 2, kEndStep);
  for (int l = 1; l <= format.lastLevel; ++l) {
    const LevelFormat& level = format.levels[static_cast<std::size_t>(l)];
    const int lowest = format.levels[static_cast<std::size_t>(l - 1)].reformatEnd;
    const int last = std::min(level.reformatEnd, kMaxReformatLines);
    // A line that starts with a marker ends the reformat before it; every other line starts
    // with a statement, whose step each line is given first, so that lines can go to lines.
    for (int line = lowest + 1; line <= last; ++line) {
      const std::string_view bytes = format.line(line);
      const int first = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);
      if (token::isMarker(first)) continue;
      program.steps.push_back(Step{});
      program.entries[static_cast<std::size_t>(line)] = static_cast<std::int32_t>(program.steps.size() - 1);
    }
    for (int line = lowest + 1; line <= last; ++line) {
      const std::int32_t entry = program.entries[static_cast<std::size_t>(line)];
      if (entry == kEndStep) continue;
      LineCompiler(program, level, format.line(line), line, lowest, level.reformatEnd, last).compile(entry);
    }
  }
}

void runProgram(const ReformatProgram& program, Rebuild& rebuild, int firstLine) {
  // A reformat whose marker is the last line of its level has no statements.
  const int last = std::min(rebuild.level().reformatEnd, kMaxReformatLines);
  if (firstLine < 1 || firstLine > last || firstLine >= static_cast<int>(program.entries.size())) return;
  Machine(program, rebuild).run(firstLine);
}

}  // namespace bramble
