// The command line: any tail is parsed without a crash, and what a parse accepts is a command
// word of the program with its fields in their fixed widths.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "frame/command_line.h"
#include "fuzz_support.h"

namespace bramble::fuzz {

// Each seed pairs a name with a raw tail, which the fuzz target takes byte for byte as its input.
Seeds seeds() {
  // The tails of the manual and the tests, with every separator and quoting.
  const char* const tails[] = {
      "STATUS . PRINT", "STATUS ,PRINT", "status 'D:\\DATA\\PAY*'", "PURGE PAYROLL", "SELECT PAYROLL PART 10 50",
      "SELECT X;Y;1;150", "CONVERT IMPORT.TXT 40", "CONVERT X.DAT 998 Y", "CHGLEN CLAIMS 96", "INSERT PAYROLL",
      "REMOVE ORDERS", "MENUSPC MENU", "LISTFMT fmt/PAYROLL", "LISTFMT PAY PRINT", "CONVFMT fmt\\old",
      "MERGE fmt/CLAIMS fmt/PAYROLL", "LISTOS . 1 122799 010600", "LISTOS \"\" 3 010180 123179 N \"\" Y",
      "LISTOS \"\" 2 010180 123179 Y", "LISTOS C:\\HIST 1 1231 010600 N ANN", "SHOWOS .", "PURGOS . 123199",
      "PURGOS \"\" 1231", "PROCESS OUTPUT 'PAY*' K", "PROCESS OUT.DAT \"\" KVB 2", "DELETE 'PAY*' KVBP 261231",
      "  CHGLEN   X\t40\r", "SELECT \"A B\" C 1e3 -2", "EXPORT PAYROLL", "export 'PAY*' json rt",
      "EXPORT DEHIST.SYS ,T"};
  Seeds out;
  // The name is the tail up to its first blank plus the count of seeds so far, which keeps
  // repeated words apart: the first two tails give STATUS0 and STATUS1. The tail that starts with
  // blanks has an empty first word, so its name is just 26.
  for (const char* tail : tails) out.emplace_back(std::string(tail).substr(0, std::string(tail).find(' ')) +
                                                      std::to_string(out.size()), tail);
  return out;
}

}  // namespace bramble::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using bramble::fuzz::require;
  // The input has no closing NUL and may hold NUL bytes, so the string is built from its size.
  const std::string tail(reinterpret_cast<const char*>(data), size);
  const std::string normal = bramble::normaliseTail(tail);
  // Normalising must be idempotent: a tail already in normal form comes back unchanged.
  require(bramble::normaliseTail(normal) == normal);
  bramble::TaskParameters params;
  // A refused tail is a valid outcome; the checks below hold only for accepted ones.
  if (bramble::parseParameters(normal, params) != bramble::kOk) return 0;
  static const std::set<std::string> words = {"STATUS", "PURGE",  "SELECT", "CONVERT", "CHGLEN", "INSERT",
                                              "REMOVE", "MENUSPC", "LISTFMT", "CONVFMT", "LISTOS", "SHOWOS",
                                              "PURGOS", "MERGE",  "PROCESS", "DELETE", "EXPORT"};
  // The set holds capitals only, so a word keyed as "status" must have been raised to upper case
  // by the time it is accepted.
  require(words.count(params.commandWord) == 1);
  const std::string& word = params.commandWord;
  // Widths are checked whatever the tail gave: for the seed PURGOS "" 1231, if accepted, the four
  // digits must have become a date of six characters.
  if (word == "LISTOS") require(params.statsFromDate.size() == 6 && params.statsOperator.size() == 3);
  if (word == "LISTOS" || word == "PURGOS") require(params.statsThruDate.size() == 6);
  if (word == "DELETE") require(params.thruDate.size() == 6);
  // This takes the raw tail, not the normalised one, so both readings of the command line must
  // agree that it is an EXPORT.
  if (word == "EXPORT") require(!params.fileName.empty() && bramble::writesStandardOutput(tail));
  return 0;
}
