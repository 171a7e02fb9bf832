// The reformat loader and engine on any format and any records: every file ends, cancelled or
// not, the output holds whole output records only, and the compiled reformats do exactly what
// the straight interpretation of their token bytes does: the same output, the same message,
// the same work fields and level left for the next file.
//
// Input: one byte choosing the reformat number (and, by its ninth, whether level 1 goes on in
// level 2), then a format and records (format_records.h). Format bytes that do not start with a
// quote are the reformat lines (split at LF) of a format of two levels with fields of every
// kind; a line of one form feed starts the second level's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data_file_builder.h"
#include "format_builder.h"
#include "format_records.h"
#include "fuzz_support.h"
#include "reformat_assembler.h"
#include "reformat_reference.h"
#include "reformat_run.h"

using namespace bramble::fixture;

namespace {

// The levels the reformat lines of an input are run in.
ReformatFormatSpec linesFormat(bool chained) {
  ReformatLevel first;
  first.formatCode = "01";
  first.nextLevel = chained ? "C " : "1";
  first.fields = {{"F1", 1, 1},           {"F2", 3, 2, 'N', 'Z'},  {"F3", 4, 5, 'S', 'Z'}, {"F4", 3, 9, 'C', 'B'},
                  {"F5", 2, 12, 'D', 'F'}, {"F6", 10, 14},          {"F7", 5, 24, 'N', 'B'}, {"F8", 2, 30, 'X', 'O'},
                  {"F9", 3, 40, 'S'},      {"F10", 1, 0, 'N', 'A'},
                  {"F11", 6, 20, 'N', 'Z'}};  // over the end of F6 and the start of F7
  ReformatLevel second;
  second.formatCode = "02";
  second.fields = {{"G1", 2, 1, 'A', ' ', "", ' ', ' ', 'C', 7, 1, "ZZ"}, {"G2", 4, 3, 'N', 'Z'}};
  ReformatFormatSpec spec;
  spec.recordLength = 40;
  spec.levels = {first, second};
  return spec;
}

// The format whose reformat lines are `lines` (token bytes), those after a line of one form
// feed the second level's.
std::string linesFormatBytes(std::string_view lines, bool chained) {
  bramble::FormatFile format = reformatFormat(linesFormat(chained));
  std::size_t level = 1;
  while (!lines.empty()) {
    const std::size_t end = std::min(lines.find('\n'), lines.size());
    std::string line(lines.substr(0, end));
    lines.remove_prefix(std::min(end + 1, lines.size()));
    std::erase(line, '\r');
    if (line == "\f" && level == 1) {
      level = 2;
      continue;
    }
    format.levels[level].reformats.push_back(line);
  }
  for (bramble::FormatLevel& l : format.levels) l.header.reformatCount = static_cast<int>(l.reformats.size());
  return formatBytes(format);
}

// The token bytes of statement texts for the fields of the lines format, as an input takes them.
std::string assembled(const std::vector<std::string>& first, const std::vector<std::string>& second = {}) {
  const ReformatFormatSpec spec = linesFormat(false);
  std::string bytes;
  for (std::size_t l = 0; l < 2; ++l) {
    std::vector<std::string> ids;
    for (const FieldSpec& field : spec.levels[l].fields) ids.push_back(field.id);
    if (l == 1) bytes += "\f\n";
    for (const std::string& text : l == 0 ? first : second) bytes += assembleLine(text, ids) + "\n";
  }
  return bytes;
}

// The byte of an input that chooses reformat `number`, and a chain from level 1 to level 2.
char choiceOf(char number, bool chained) { return static_cast<char>(number - '1' + (chained ? 9 : 0)); }

}  // namespace

namespace bramble::fuzz {

// The sample formats with reformats over records of their own kind, the listing-only
// reformats of the payroll and claims formats, and reformat lines of every statement.
Seeds seeds() {
  const DataFileSpec hours = sampleHoursData();
  DataFileSpec numbered;
  numbered.recLength = 60;
  numbered.records = numberedRecords(12, {3});
  DataFileSpec records;
  records.recLength = 40;
  records.records = {{"A012003L45!6712ABCDEFGHIJ00042XY", "01"}, {"B9990000000 000         ", "01"},
                     {"ZZ1234", "02"},                       {"C-12 1.5E3 12 34", "  "},
                     {"|deleted", "01"}};
  const std::string statements = assembled(
      {"**R1 30", "IF F1 = 'A', 'B' THEN SET F2 = F2 + 1 ELSE SET F2 = F3 * 2 / 3",
       "SET *WF1 = *WF1 + F3; SET F9 = 0 - F4; WRITE F6(2, 4), *WF1(10, 6), F9", "SET *WF2 = F6 | F8 | *RECORD(1, 3)",
       "IF F3 > F2 THEN WRITE 'GT' ELSE WRITE 'LE'; WRITE F7", "CLEAR F2, F4, *WF3; WRITE F2, F4, F10; RECADV",
       "IF *WF1 < 3 THEN JUMP -4", "IF F5 <> 1, 2 THEN EXIT", "JUMP F1(1, 0)", "WRITE *RECORD; RECADV",
       "SET F11 = F11 + 7; SET F7 = F7 + F11; IF F6 > F11 THEN SET F6 = 'AB' ELSE SET F7 = 12; WRITE F11, F7",
       "**R2",
       "SET *RECORD = F6; WRITE *RECORD, NOSUCH; RECADV", "IF F1 = 'A' WRITE 'X'", "JUMP 0"},
      {"**R1 30", "WRITE G1, G2, 'L2'; RECADV", "IF G2 = 1 THEN SET G2 = NOSUCH"});
  const std::string loop = assembled(
      {"**R1 40", "SET *WF0 = *WF0 | *RECORD; SET *WF1 = *WF1 + 1; IF *WF1 < 24000 THEN JUMP 0", "WRITE *WF1; RECADV"});
  return {{"hours1", formatRecordsInput(choiceOf('1', false), sampleHoursFormat(), hours)},
          {"hours2", formatRecordsInput(choiceOf('2', false), sampleHoursFormat(), hours)},
          {"payroll", formatRecordsInput(choiceOf('1', false), samplePayrollFormat(), numbered)},
          {"claims", formatRecordsInput(choiceOf('1', false), sampleClaimsFormat(), numbered)},
          {"statements1", formatRecordsInput(choiceOf('1', false), statements, records)},
          {"statements2", formatRecordsInput(choiceOf('2', true), statements, records)},
          {"loop", formatRecordsInput(choiceOf('1', false), loop, records)}};
}

}  // namespace bramble::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using bramble::fuzz::require;
  bramble::fuzz::Input in{data, size};
  const std::uint8_t choice = in.byte();
  // Mostly a valid reformat number; now and then a byte the command line could bring.
  const char selection = choice < 240 ? static_cast<char>('1' + choice % 9) : static_cast<char>(choice);
  const bool chained = choice < 240 && choice / 9 % 2 == 1;
  bramble::fuzz::FormatRecords input = bramble::fuzz::formatRecordsFrom(in);
  if (!input.format.empty() && input.format[0] != '"') input.format = linesFormatBytes(input.format, chained);
  const DataFileSpec& spec = input.data;

  // The same two files reformatted by the compiled program and by the interpretation; the
  // second file finds the format loaded, or loads it again after a failure.
  struct Outcome {
    bool cancelled[2];
    std::string output;
    std::string message;
    bramble::WorkFields workFields;
    int level;
    long records;
  };
  auto reformatTwice = [&](bramble::ReformatRunner runner) {
    TestPlatform platform;
    ReformatRun run(platform);
    run.memory.runner = runner;
    // A loop is cut off as surely, and sooner.
    run.memory.statementBudget = 1000;
    run.memory.characterBudget = 200000;
    run.writeFormat("F", input.format);
    Outcome outcome{};
    outcome.cancelled[0] = run.reformat("A.DE", spec, selection);
    outcome.cancelled[1] = run.reformat("B.DE", spec, selection);
    const std::size_t slot = static_cast<std::size_t>(run.out.slotLength);
    outcome.output = run.output();
    require(slot != 0 && outcome.output.size() % slot == 0 && run.out.bufferFill == 0);
    outcome.message = platform.row(25);
    outcome.workFields = run.memory.workFields;
    outcome.level = run.memory.format.currentLevel;
    outcome.records = run.out.records;
    return outcome;
  };
  const Outcome compiled = reformatTwice(nullptr);
  const Outcome interpreted = reformatTwice(bramble::fixture::interpretReformat);
  require(compiled.cancelled[0] == interpreted.cancelled[0] && compiled.cancelled[1] == interpreted.cancelled[1]);
  require(compiled.output == interpreted.output);
  require(compiled.message == interpreted.message);
  require(compiled.workFields == interpreted.workFields);
  require(compiled.level == interpreted.level && compiled.records == interpreted.records);
  return 0;
}
