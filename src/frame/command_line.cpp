/*
 * Turns a command line into the task parameters of the context. Arguments are joined into one
 * tail, the tail is trimmed and upper-cased, and Tokenizer then cuts it from the front, one token
 * per call. parseParameters gives the tokens to fields by position, in an order that depends on
 * the command word. It does not normalise the tail itself, so a caller must do that first or a
 * lower-case command word will not match. parseCommandLine adds the reporting of a failure.
 */
#include "frame/command_line.h"

#include <cmath>

#include "frame/messages.h"
#include "frame/text_format.h"
#include "platform/dos_names.h"

namespace bramble {
namespace {

bool isDelimiter(char c) { return c == ' ' || c == ',' || c == ';'; }

// Skips every character with code 32 or less from `from` on.
std::size_t skipBlanks(const std::string& text, std::size_t from) {
  while (from < text.size() && static_cast<unsigned char>(text[from]) <= 32) ++from;
  return from;
}

// A number parameter; a value beyond the 16-bit range is a parameter error.
bool numberParameter(const std::string& token, int& out) {
  double value = readNumber(token);
  long whole = roundToWhole(value);
  // The range is tested after rounding, and `out` keeps its former value when the test fails.
  if (whole < -32768 || whole > 32767) return false;
  out = static_cast<int>(whole);
  return true;
}

// A 6-character date: right-justified in six blanks; a longer token keeps its first six.
std::string dateField(const std::string& token) {
  if (token.size() >= 6) return token.substr(0, 6);
  // "0101" becomes two blanks and "0101"; a missing date becomes six blanks.
  return std::string(6 - token.size(), ' ') + token;
}

// The 3-character operator: the token followed by blanks, cut to three.
std::string operatorField(const std::string& token) { return (token + "   ").substr(0, 3); }

// Name rules A (with ".DE" added to a name without ".") and B: the name must be given.
bool applyNameRule(std::string& fileName, bool addExtension) {
  // Tested before the extension is added, since a missing name would otherwise turn into ".DE" and
  // pass as given.
  if (fileName.empty()) return false;
  if (addExtension && fileName.find('.') == std::string::npos) fileName += ".DE";
  return true;
}

}  // namespace

std::string commandTailFromArguments(const std::vector<std::string>& arguments) {
  std::string tail;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) tail += ' ';
    const std::string& arg = arguments[i];
    // Quotes keep an argument with blanks in one token. An empty argument is written as two quotes
    // so that it still holds its place and later parameters do not move up. One with a comma but
    // no blank stays bare and is split by the tokenizer.
    if (arg.empty() || arg.find(' ') != std::string::npos) {
      tail += '"' + arg + '"';
    } else {
      tail += arg;
    }
  }
  return tail;
}

std::string normaliseTail(std::string_view tail) {
  std::size_t start = 0;
  while (start < tail.size() && tail[start] == ' ') ++start;
  std::string_view rest = tail.substr(start);
  // The length 2 is given because the set starts with a NUL, which would otherwise end the literal
  // at once. The tail stops at the first NUL or carriage return.
  std::size_t end = rest.find_first_of(std::string_view("\0\r", 2));
  if (end != std::string_view::npos) rest = rest.substr(0, end);
  return upperCase(rest);
}

std::string Tokenizer::nextToken() {
  // Past the end every call gives "", so parameters left out read as empty rather than as an
  // error.
  if (rest_.empty()) return "";
  std::string token;
  if (rest_[0] == '"') {
    std::size_t close = rest_.find('"', 1);
    // Without a closing quote, everything left becomes the token, delimiters included.
    if (close == std::string::npos) {
      token = rest_.substr(1);
      rest_.clear();
      return token;
    }
    token = rest_.substr(1, close - 1);
    // the character right after the closing quote is taken as a delimiter, whatever it is
    std::size_t from = skipBlanks(rest_, close + 2);
    // `from` can lie beyond the end when the quote closes the tail, hence the test before substr.
    rest_ = from < rest_.size() ? rest_.substr(from) : std::string();
    return token;
  }
  std::size_t end = 0;
  while (end < rest_.size() && !isDelimiter(rest_[end])) ++end;
  token = rest_.substr(0, end);
  // One delimiter is taken, then blanks, but no second comma: "A,,B" gives "A", "" and "B", which
  // is how a parameter is skipped. "A ,B" gives the same three tokens, as the blank is already the
  // delimiter.
  std::size_t from = end < rest_.size() ? skipBlanks(rest_, end + 1) : end;
  rest_ = from < rest_.size() ? rest_.substr(from) : std::string();
  return token;
}

ErrorCode parseParameters(const std::string& tail, TaskParameters& params) {
  // Starts from defaults, so nothing of an earlier command line remains.
  params = TaskParameters{};
  Tokenizer tokens(tail);
  params.commandWord = tokens.nextToken();
  const std::string& word = params.commandWord;
  auto next = [&]() { return tokens.nextToken(); };
  bool ok = true;

  if (word == "STATUS") {
    params.pathName = next();
    params.printOption = next() == "PRINT";
  } else if (word == "PURGE" || word == "CHGLEN" || word == "INSERT" || word == "REMOVE" || word == "MENUSPC") {
    params.fileName = next();
    if (word == "CHGLEN") ok = numberParameter(next(), params.recordLength);
    // The name rule stands before `&& ok` so that it runs even after a bad number; the error
    // message then shows the name with its extension.
    ok = applyNameRule(params.fileName, true) && ok;
  } else if (word == "SELECT") {
    params.fileName = next();
    params.secondName = next();
    ok = numberParameter(next(), params.firstRecord);
    // next() must run whatever `ok` holds, so the call comes first and `ok` last.
    ok = numberParameter(next(), params.lastRecord) && ok;
    ok = applyNameRule(params.fileName, true) && ok;
    ok = !params.secondName.empty() && ok;  // without a target the copy would be named ".DE"
  } else if (word == "CONVERT") {
    params.fileName = next();
    ok = numberParameter(next(), params.recordLength);
    params.formatCodeOption = next() == "Y";
    ok = applyNameRule(params.fileName, false) && ok;
  } else if (word == "LISTFMT" || word == "MERGE") {
    params.fileName = next();
    if (word == "MERGE") params.secondName = next();
    // An empty second name for MERGE passes here; mergeFormatsTask refuses it later.
    ok = applyNameRule(params.fileName, false);
  } else if (word == "CONVFMT" || word == "SHOWOS") {
    params.pathName = next();
  } else if (word == "LISTOS") {
    params.pathName = next();
    ok = numberParameter(next(), params.statsOrder);
    params.statsFromDate = dateField(next());
    params.statsThruDate = dateField(next());
    params.statsSummary = next() == "Y";
    params.statsOperator = operatorField(next());
    params.statsByOperator = next() == "Y";
  } else if (word == "PURGOS") {
    params.pathName = next();
    params.statsThruDate = dateField(next());
  } else if (word == "PROCESS") {
    // PROCESS gives the second name before the file name, and neither is tested here.
    params.secondName = next();
    params.fileName = next();
    params.statusSelection = next();
    params.reformatSelection = next();
  } else if (word == "DELETE") {
    params.fileName = next();
    params.statusSelection = next();
    params.thruDate = dateField(next());
  } else if (word == "EXPORT") {
    params.fileName = next();
    const std::string form = next();
    params.exportJson = form == "JSON";
    // A form left out is accepted and leaves `exportJson` false, as "CSV" does.
    ok = form.empty() || form == "CSV" || form == "JSON";
    // Letters may come in any order and repeat: "TR" sets both options, while "TX" sets the first
    // and then fails.
    for (char option : next()) {
      params.exportStoredText = params.exportStoredText || option == 'T';
      params.exportRawRows = params.exportRawRows || option == 'R';
      ok = ok && (option == 'T' || option == 'R');
    }
    ok = applyNameRule(params.fileName, true) && ok;
  } else {
    ok = false;
  }
  return ok ? kOk : kBadParameters;
}

// Normalises the tail itself, so it can be asked before any parsing is done.
bool writesStandardOutput(std::string_view tail) { return Tokenizer(normaliseTail(tail)).nextToken() == "EXPORT"; }

bool parseCommandLine(Context& ctx, const std::string& tail) {
  ctx.taskFailed = false;
  ErrorCode code = parseParameters(tail, ctx.params);
  if (code == kOk) return true;
  // The command word is stored before anything can fail, so it can be relied on here even after an
  // error.
  if (ctx.params.commandWord == "MENUSPC") {
    ctx.errorReported = true;  // unattended: never shown, but the run still failed
  } else {
    showMessage(ctx, code, ctx.params.fileName);
  }
  ctx.taskFailed = true;
  return false;
}

}  // namespace bramble
