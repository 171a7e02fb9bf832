// EXPORT through the built program on the sample data: what it writes is read back by
// Python's csv and json modules and held against the records cut by hand from the file's bytes;
// files without a format, the history, a pattern, refused files and a full standard output.
#include <gtest/gtest.h>

#include <cstdlib>

#include "data_file_builder.h"
#include "harness.h"
#include "test_platform.h"

namespace bramble::e2e {
namespace {

using fixture::TempDir;

// Cuts PAYROLL.DE by hand (82-byte records: 80 of data, the format code) with the field
// positions of the sample payroll format, and holds the export against it: the CSV (argv 2)
// read with csv.DictReader, the JSON Lines (argv 3) with json, numbers as Decimal.
constexpr const char* kCheckPayroll = R"(import csv, json, sys
from decimal import Decimal
LEVELS = {'01': (1, [('RECCD', 0, 2, 'A'), ('EMPNO', 2, 5, 'N'), ('NAME', 7, 24, 'A'), ('DEPT', 31, 3, 'N'),
                     ('HOURS', 34, 4, 'N'), ('RATE', 38, 6, 'N'), ('GROSS', 44, 8, 'N')]),
          '02': (2, [('RECCD', 0, 2, 'A'), ('CODE', 2, 3, 'N'), ('AMT', 5, 8, 'N')]),
          '99': (3, [('RECCD', 0, 2, 'A'), ('COUNT', 2, 5, 'N')])}
data = open(sys.argv[1], 'rb').read()
expected = []
for n in range(1, 121):
    record = data[(n - 1) * 82:n * 82]
    if record[0:1] == b'|':
        continue
    level, fields = LEVELS[record[80:82].decode()]
    values = {}
    for name, start, length, kind in fields:
        text = record[start:start + length].decode('cp437')
        values[name] = Decimal(text.strip()) if kind == 'N' else text.rstrip(' ')
    expected.append((n, level, values))
assert len(expected) == 117, len(expected)
columns = ['RECCD', 'EMPNO', 'NAME', 'DEPT', 'HOURS', 'RATE', 'GROSS', 'CODE', 'AMT', 'COUNT', '*RECORD']
with open(sys.argv[2], newline='', encoding='utf-8') as f:
    reader = csv.DictReader(f, strict=True)
    assert reader.fieldnames == ['FILE', 'RECORD', 'LEVEL'] + columns, reader.fieldnames
    rows = list(reader)
assert len(rows) == len(expected), len(rows)
for row, (n, level, values) in zip(rows, expected):
    assert (row['FILE'], row['RECORD'], row['LEVEL']) == ('PAYROLL.DE', str(n), str(level)), row
    for name in columns:
        want = values.get(name, '')
        got = Decimal(row[name]) if isinstance(want, Decimal) else row[name]
        assert got == want, (n, name, row[name], want)
with open(sys.argv[3], newline='', encoding='utf-8') as f:
    lines = [json.loads(line, parse_float=Decimal, parse_int=Decimal) for line in f.read().split('\n') if line]
assert len(lines) == len(expected), len(lines)
for line, (n, level, values) in zip(lines, expected):
    assert line == {'file': 'PAYROLL.DE', 'record': n, 'level': level, 'fields': values}, (line, values)
print('ok', len(rows))
)";

// Cuts DEHIST.SYS by hand into its 96-byte records and holds the JSON Lines export against it.
constexpr const char* kCheckHistory = R"(import json, sys
from decimal import Decimal
FIELDS = [('recordType', 0, 2), ('dataFile', 2, 8), ('formatUsed', 10, 8), ('entryDate', 18, 6),
          ('keyRecords', 24, 5), ('keyStrokes', 29, 7), ('keySeconds', 36, 7), ('keyTotalSeconds', 43, 7),
          ('verifyRecords', 50, 5), ('verifyStrokes', 55, 7), ('verifySeconds', 62, 7),
          ('verifyTotalSeconds', 69, 7), ('verifyCorrections', 76, 5), ('userId', 81, 3)]
data = open(sys.argv[1], 'rb').read().decode('cp437')
with open(sys.argv[2], newline='', encoding='utf-8') as f:
    lines = [json.loads(line, parse_int=Decimal) for line in f.read().split('\n') if line]
assert len(lines) == len(data) // 96, (len(lines), len(data))
for n, line in enumerate(lines, 1):
    record = data[(n - 1) * 96:n * 96]
    want = {'record': n}
    for name, start, width in FIELDS:
        text = record[start:start + width]
        want[name] = text if name == 'entryDate' else Decimal(text) if start >= 24 and start < 81 else text.rstrip()
    assert line == want, (line, want)
print('ok', len(lines))
)";

// The files and record counts of a CSV export, in their order: "NAME count" lines.
constexpr const char* kCountRows = R"(import csv, sys, itertools
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    rows = list(csv.reader(f, strict=True))
width = len(rows[0])
assert all(len(row) == width for row in rows), 'rows of other widths'
for name, group in itertools.groupby(rows[1:], key=lambda row: row[0]):
    print(name, len(list(group)))
)";

// std::system gives back the shell's wait status, which is 0 only when python3 started and both
// imports worked. A missing interpreter and a missing module therefore lead to the same skip.
bool havePython() { return std::system("python3 -c 'import csv, json' >/dev/null 2>&1") == 0; }

// Runs Python script `script` in `dir` on `args`; what it printed, or a note why it failed.
std::string python(const TempDir& dir, const char* script, const std::string& args) {
  // The script goes through a file so that its quotes and line breaks never meet the shell. Each
  // call in the same directory overwrites check.py and check.out.
  fixture::writeHostFile(dir.file("check.py"), script);
  const std::string out = dir.file("check.out");
  // The shell splits `args` at blanks into sys.argv[1] onwards, so the paths in it must hold no
  // blanks or shell characters. Standard error is sent after standard output into the same file,
  // which puts a failed assert's traceback into the returned text.
  const std::string command = "python3 " + dir.file("check.py") + " " + args + " >" + out + " 2>&1";
  const int status = std::system(command.c_str());
  // A script that fails part way cannot pass for a good run: the prefix breaks every comparison
  // with an expected text, and the traceback behind it shows in the test's message.
  return (status == 0 ? "" : "python failed: ") + fixture::readHostFile(out);
}

// A set of sample files for one test, freshly generated, so a test may add files or change them.
// `dir` has to stay declared before `data`, whose initializer calls it.
struct Sample {
  TempDir dir;
  std::string data = dir.file("data");
  // A constructor cannot use the ASSERT macros, as they return from the function. A generator that
  // fails is thus recorded here and the test body still runs on.
  Sample() { EXPECT_EQ(runPiped(MAKE_EXAMPLES_BINARY, {{data}, {}, "", ""}).status, 0); }

  // Runs EXPORT with `args` in the sample directory, its standard output into file `out`.
  Outcome exportTo(const std::string& out, std::vector<std::string> args,
                   std::map<std::string, std::string> env = {{"DEFMTDIR", "fmt"}}) {
    // `args` is a copy, so the caller's list stays as it was: {"payroll", "json"} becomes EXPORT
    // payroll json.
    args.insert(args.begin(), "EXPORT");
    Streams streams;
    // The child opens this file before it changes into `data`, so a relative path would count from
    // the test's own directory. With the output going there, Outcome::out stays empty and the
    // tests read the file instead.
    streams.outputFile = out;
    // `data` becomes the working directory, which is why the arguments can name files without a
    // path and DEFMTDIR can be the relative "fmt".
    return runPiped(BRAMBLE_BINARY, {args, env, "", data}, 60000, streams);
  }
};

TEST(ExportPiped, PayrollsTwoLevelsReadBackByPythonAsTheRecordsCutByHand) {
  if (!havePython()) GTEST_SKIP() << "python3 is not installed";
  Sample s;
  // With no second argument the export has to come out as CSV, which the script then reads as
  // such. The JSON run below also gives both arguments in lower case.
  const Outcome csv = s.exportTo(s.dir.file("payroll.csv"), {"PAYROLL"});
  EXPECT_EQ(csv.status, 0) << csv;
  EXPECT_EQ(csv.err, "");
  const Outcome json = s.exportTo(s.dir.file("payroll.jsonl"), {"payroll", "json"});
  EXPECT_EQ(json.status, 0) << json;
  // The script prints its "ok" line only after all its asserts held. The 117 are the 120 records
  // of the file less the 3 that begin with '|', which an export leaves out.
  EXPECT_EQ(python(s.dir, kCheckPayroll,
                   s.data + "/PAYROLL.DE " + s.dir.file("payroll.csv") + " " + s.dir.file("payroll.jsonl")),
            "ok 117\n");
}

TEST(ExportPiped, TheHistoryReadBackAsItsRecordsCutByHand) {
  if (!havePython()) GTEST_SKIP() << "python3 is not installed";
  Sample s;
  const Outcome run = s.exportTo(s.dir.file("history.jsonl"), {"DEHIST.SYS", "JSON"});
  EXPECT_EQ(run.status, 0) << run;
  const std::string checked = python(s.dir, kCheckHistory, s.data + "/DEHIST.SYS " + s.dir.file("history.jsonl"));
  // Only the start is compared, as the number behind it depends on the size of the generated
  // history. The script itself holds that number against the file's length divided by 96.
  EXPECT_EQ(checked.rfind("ok ", 0), 0u) << checked;
}

TEST(ExportPiped, APatternGoesOutInNameOrderAndTheDamagedFileIsNamed) {
  if (!havePython()) GTEST_SKIP() << "python3 is not installed";
  Sample s;
  // One refused file makes the status 1 but does not stop the export: the files that sort after
  // DAMAGED.DE are still in the output checked below.
  const Outcome run = s.exportTo(s.dir.file("all.csv"), {"*", "CSV", "R"});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_EQ(run.err, "DAMAGED.DE is empty or not a valid Data Entry file!\nTask Canceled!\n");
  // The script groups neighbouring rows only, so a file whose rows were split up would be listed
  // twice. This one text therefore fixes the order of the files, their unbroken runs and their
  // counts. It also proves that all rows have the header's width.
  EXPECT_EQ(python(s.dir, kCountRows, s.dir.file("all.csv")),
            "CLAIMS.DE 15\nHOURS.DE 8\nINVOICE.DE 19\nLEGACY.DE 25\nMENU.DE 8\nORDERS.DE 42\nPAYROLL.DE 117\n");
}

TEST(ExportPiped, AFileWithoutAFormatGivesItsRecordsWhole) {
  Sample s;
  const Outcome run = s.exportTo(s.dir.file("legacy.csv"), {"LEGACY"});
  EXPECT_EQ(run.status, 0) << run;
  const std::string out = fixture::readHostFile(s.dir.file("legacy.csv"));
  // rfind with position 0 tries the start of the text and nothing else, so this is a "starts with"
  // test. The two commas after the record number enclose the empty LEVEL of a record that has no
  // format.
  EXPECT_EQ(out.rfind("FILE,RECORD,LEVEL,*RECORD\r\nLEGACY.DE,1,,RECORD 0001\r\nLEGACY.DE,2,,RECORD 0002\r\n", 0), 0u)
      << out;
}

TEST(ExportPiped, RefusedFilesLeaveStandardOutputEmpty) {
  Sample s;
  const Outcome damaged = s.exportTo(s.dir.file("damaged.csv"), {"DAMAGED"});
  EXPECT_EQ(damaged.status, 1) << damaged;
  EXPECT_EQ(damaged.err, "DAMAGED.DE is empty or not a valid Data Entry file!\nTask Canceled!\n");
  // The file is created before the program starts, so its being empty means that not even a CSV
  // header was written ahead of the refusal.
  EXPECT_EQ(fixture::readHostFile(s.dir.file("damaged.csv")), "");

  // Without DEFMTDIR the format is looked for beside the data, where there is none.
  const Outcome missing = s.exportTo(s.dir.file("missing.csv"), {"PAYROLL", "JSON"}, {});
  EXPECT_EQ(missing.status, 1) << missing;
  EXPECT_NE(missing.err.find("\\data\\PAYROLL.FMT not found on disk!\n"
                             "PAYROLL.DE is not exported without its format!  R exports its records whole.\n"),
            std::string::npos)
      << missing.err;
  EXPECT_EQ(fixture::readHostFile(s.dir.file("missing.csv")), "");

  // The empty second argument holds the place of the output format, so that R stays the third. The
  // export then succeeds without the format that the run before was refused for.
  const Outcome raw = s.exportTo(s.dir.file("raw.csv"), {"PAYROLL", "", "R"}, {});
  EXPECT_EQ(raw.status, 0) << raw;
  EXPECT_NE(fixture::readHostFile(s.dir.file("raw.csv")).find("PAYROLL.DE,2,,02"), std::string::npos);
}

TEST(ExportPiped, ARecordOfAnUnknownCodeGoesOutWholeAndIsCounted) {
  Sample s;
  std::string payroll = fixture::readHostFile(s.data + "/PAYROLL.DE");
  // Record 5 starts at byte 4 * 82 = 328 and its format code at 328 + 80 = 408. The two letters
  // replace two bytes, so the records behind it keep their places.
  payroll.replace(4 * 82 + 80, 2, "ZZ");  // record 5
  fixture::writeHostFile(s.data + "/ODD.DE", payroll);
  const Outcome run = s.exportTo(s.dir.file("odd.csv"), {"ODD"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.err, "ODD.DE: 1 record with a format code no level has, written whole (record 5).\n");
  const std::string out = fixture::readHostFile(s.dir.file("odd.csv"));
  // Twelve commas follow the record number: one ends RECORD, one ends the empty LEVEL, and ten end
  // the empty field columns from RECCD to COUNT. The record itself then stands in *RECORD.
  EXPECT_NE(out.find("\r\nODD.DE,5,,,,,,,,,,,,02101   28.75"), std::string::npos) << out;
  // The whole record keeps its inner blanks and runs up to and including the unknown code.
  EXPECT_NE(out.find("                       ZZ\r\n"), std::string::npos) << out;
}

TEST(ExportPiped, AFullStandardOutputFailsTheRunWithItsReason) {
  Sample s;
  // On Linux /dev/full can be opened like a file, but each write to it fails with "no space left".
  // The program has to notice this and turn it into a failing status, not just lose the output.
  const Outcome run = s.exportTo("/dev/full", {"PAYROLL"});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_EQ(run.err, "Cannot write to standard output (No space left on device)!\nTask Canceled!\n");
}

}  // namespace
}  // namespace bramble::e2e
