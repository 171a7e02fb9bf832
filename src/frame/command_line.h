// The command line: the tail, its tokens, and the parameters of each command word.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frame/context.h"
#include "platform/error_code.h"

namespace bramble {

/// The command tail the program reads, rebuilt from the arguments after the program name:
/// joined by single blanks, an argument that is empty or holds a blank wrapped in quotes.
std::string commandTailFromArguments(const std::vector<std::string>& arguments);

/// The tail as the parser sees it: leading blanks removed, cut at the first NUL or CR, a-z in
/// upper case (quoted text included).
std::string normaliseTail(std::string_view tail);

/// Cuts tokens off the front of a command tail.
class Tokenizer {
 public:
  explicit Tokenizer(std::string tail) : rest_(std::move(tail)) {}
  /// Removes and returns the next token; "" when the tail is used up.
  std::string nextToken();

 private:
  std::string rest_;
};

/// Fills `params` from a normalised tail; 245 for a missing parameter or an unknown command.
ErrorCode parseParameters(const std::string& tail, TaskParameters& params);

/// True when the task of command tail `tail` (as typed) writes data of its own to standard
/// output (EXPORT), so that the screen must go elsewhere.
bool writesStandardOutput(std::string_view tail);

/// Parses the command line into `ctx.params`; a parameter error is shown (never for MENUSPC)
/// and sets `taskFailed`. Returns false on an error.
bool parseCommandLine(Context& ctx, const std::string& tail);

}  // namespace bramble
