// The reformats of a loaded format compiled into steps that the engine runs directly: each
// statement of each reformat line one step, its operands resolved to fields, work fields and
// constants (number constants converted, substrings of constants taken), its ways on to other
// steps (the next statement, the next line, a JUMP's line, THEN and ELSE) worked out.
//
// A statement is read from its token bytes as the engine has always read them, token by token
// from where the statement before it ended, and nothing is checked before a record reaches it:
// a statement that is wrong only cancels the file when a record gets there, and where an IF
// may go on at more than one place in its line, each place is compiled as its own way on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reformat/loaded_format.h"

namespace bramble {

class Rebuild;

namespace program {

/// Where an operand's value comes from.
enum class From : std::uint8_t { kConstant, kRecord, kWorkField, kField };

/// How an operand is read: the common forms each their own way, every other one in full.
enum class Read : std::uint8_t {
  kConstant,   ///< a constant, without a substring
  kField,      ///< a field, whole
  kFieldPart,  ///< a field, a substring with constant bounds
  kWorkField,  ///< a work field, whole
  kOther,      ///< *RECORD, and any substring with a bound read each time
};

/// A constant operand: a literal, a number, or a substring of one taken with constant bounds.
struct Constant {
  std::string text;
  double value = 0;
  bool numeric = false;
};

/// An operand of a statement, or a target of CLEAR and SET.
struct Source {
  From from = From::kConstant;
  Read read = Read::kConstant;
  std::uint8_t workField = 0;
  bool substring = false;            ///< followed by (start, length)
  char dataType = ' ';               ///< kField: its Data Type
  std::int32_t fieldStart = 0;       ///< kField: its Start Pos, 0 when it has none
  std::int32_t fieldLength = 0;      ///< kField: its Lng
  std::int32_t constant = 0;         ///< index in `constants` (kConstant)
  const FieldFormat* field = nullptr;  ///< kField, to store into
  /// The bounds of a substring: constants, or operands (indexes in `sources`) read each time.
  long start = 0;
  long length = 0;
  std::int32_t startSource = -1;
  std::int32_t lengthSource = -1;
  /// Characters of the constants the operand is read from (its bounds included), counted
  /// against the budget of the record each time it is read.
  std::uint32_t constantCharacters = 0;
  /// False when the operand can never count as a number (a quoted literal, a text field).
  bool mayBeNumber = true;
};

/// One term of a SET expression: an operator and its operand.
struct Term {
  std::uint8_t op = 0;  ///< the operator token, 24-29
  std::int32_t source = 0;
};

/// One alternative of an IF, and the step the IF goes on with when the comparison holds.
struct Alternative {
  std::int32_t source = 0;
  std::int32_t holds = 0;
};

enum class StepKind : std::uint8_t {
  kEnd,         ///< the reformat ends
  kMark,        ///< an undefined field was read (a later syntax error says so); on to `next`
  kFail,        ///< a syntax error in the middle of a statement
  kEmpty,       ///< a statement that does nothing (an empty one, ELSE, a JUMP to a constant line)
  kError,       ///< a statement that is a syntax error as soon as it runs
  kExit,
  kClear,       ///< targets `first`..; then `next`
  kSet,         ///< target `target`, first operand `source`, terms `first`..; `shape`
  kIf,          ///< left operand `source`, comparison `holding`, alternatives `first`..; `next` when none holds
  kJump,        ///< to the line `source` counts from `line`, within `lowest` <= line < `highest`
  kWrite,       ///< operands `first`..
  kRecadv,
};

/// What a SET's expression is made of, and where its value goes.
enum SetShape : std::uint8_t {
  kIntoWorkField = 1,
  kArithmetic = 2,     ///< operators, and none of them "|"
  kConcatenation = 4,  ///< operators, all of them "|"
};

/// One step. Every kind but kEnd, kMark and kFail is a statement, counted against the budget.
struct Step {
  StepKind kind = StepKind::kEnd;
  /// kEmpty: its token was an undefined field; kError, kFail: one was read before the error.
  bool marks = false;
  /// kIf: the orders (-1, 0, 1 as bits 0, 1, 2) for which the comparison holds.
  std::uint8_t holding = 0;
  std::uint8_t shape = 0;  ///< kSet: `SetShape`
  std::int32_t next = 0;
  std::int32_t first = 0;
  std::int32_t count = 0;
  std::int32_t source = -1;
  std::int32_t target = -1;
  std::int32_t line = 0;
  std::int32_t lowest = 0;
  std::int32_t highest = 0;
  std::uint32_t constantCharacters = 0;  ///< kEmpty: of the JUMP's constant
};

}  // namespace program

/// The compiled reformats of a loaded format.
struct ReformatProgram {
  /// The load of the format (`LoadedFormat::generation`) it was compiled from.
  int generation = 0;
  std::vector<program::Step> steps;
  std::vector<std::int32_t> entries;  ///< the first step of each reformat line, by line index
  std::vector<program::Source> sources;
  std::vector<program::Constant> constants;
  std::vector<program::Term> terms;
  std::vector<program::Alternative> alternatives;
  std::vector<std::int32_t> operands;  ///< of WRITE and CLEAR: indexes in `sources`
};

/// Compiles every reformat line of `format` into `program`, for the format's fields.
void compileProgram(const LoadedFormat& format, ReformatProgram& program);

/// Runs the statements of the reformat from line `firstLine` on, on the record `rebuild` holds,
/// until the reformat ends or the file is cancelled.
void runProgram(const ReformatProgram& program, Rebuild& rebuild, int firstLine);

}  // namespace bramble
