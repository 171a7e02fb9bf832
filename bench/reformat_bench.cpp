// The reformat engine against the plain copy of the process run, in process and through the
// same output writer: 32,766 records of 1,024 bytes with format codes and CR LF, every tenth
// deleted, and the ledger of 200-byte records. Prints the best of several runs of each, their
// ratio, and the allocations a run made; beside the ledger's reformat, the same work written
// out by hand in C++, its output checked to be the same: the least a reformat could take.
// Usage: reformat_bench [RUNS] [ledger], "ledger" for the ledger alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

#include "data_file_builder.h"
#include "datafile/data_file.h"
#include "ledger.h"
#include "platform/buffered_file.h"
#include "reformat_assembler.h"
#include "reformat_run.h"

// Every allocation of the program is counted, so that a run shows what it allocated.
static long allocations = 0;

// The string and vector allocations of the program arrive here. A request for 0 bytes asks malloc
// for 1, because malloc(0) may return null, which would be taken for a lack of memory.
void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Both forms must release with free, since the blocks come from malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace bramble;
using namespace bramble::fixture;

// A step the benchmark cannot go on without.
void must(ErrorCode code, const char* what) {
  if (code == kOk) return;
  std::fprintf(stderr, "reformat_bench: %s failed (%d)\n", what, code.number());
  std::exit(1);
}

constexpr int kRecLength = 1024;

// Reformats of a few statements each.
const std::vector<std::vector<std::string>> kReformats = {
    {"WRITE *RECORD; RECADV"},
    {"IF CODE = 'X' THEN EXIT", "SET *WF1 = *WF1 + 1; SET AMOUNT = AMOUNT * 3 / 2",
     "WRITE NAME, *WF1, AMOUNT, *RECORD(40, 900); RECADV"},
};

std::string benchFormat() {
  ReformatFormatSpec spec;
  spec.recordLength = kRecLength;
  spec.crLf = true;
  ReformatLevel level;
  level.formatCode = "01";
  // Each field is a name, a length and a start column counted from 1, matching the head that
  // benchData prints: CODE is column 1, NAME columns 2 to 21, AMOUNT columns 30 to 38.
  level.fields = {{"CODE", 1, 1}, {"NAME", 20, 2}, {"AMOUNT", 9, 30, 'N', 'Z'}};
  for (std::size_t r = 0; r < kReformats.size(); ++r) {
    // The heading's number is the index plus one, so "**R1 1024" opens the first reformat; main
    // selects it with the same offset, as '1'.
    level.reformats.push_back("**R" + std::to_string(r + 1) + " 1024");
    level.reformats.insert(level.reformats.end(), kReformats[r].begin(), kReformats[r].end());
  }
  spec.levels = {level};
  return formatBytes(reformatFormat(spec));
}

DataFileSpec benchData() {
  DataFileSpec spec;
  spec.recLength = kRecLength;
  spec.formatCodes = true;
  spec.crLf = true;
  spec.formatName = "BENCH";
  for (int n = 1; n <= kMaxRecords; ++n) {
    char head[40];
    // The head fills 38 characters: 6 of "RNAME ", 14 for the number, 1 blank, 8 blanks and 9
    // digits. With its NUL it just fits the 40 bytes. Column 1 of an active record is 'R', so the
    // test CODE = 'X' of the second reformat does not end the run early.
    std::snprintf(head, sizeof head, "RNAME %-14d %8s%09d", n, "", n % 100000);
    std::string data = head;
    while (data.size() < static_cast<std::size_t>(kRecLength)) data += static_cast<char>('A' + (data.size() + n) % 26);
    if (n % 10 == 0) data[0] = kDeletedMark;
    spec.records.push_back(Record{data, "01"});
  }
  return spec;
}

// One data file of a format, and what its runs write.
struct Bench {
  std::string formatName;
  std::string formatBytes;
  DataFileSpec data;
  int outputLength;  ///< of the records every run writes
};

// The copy of the process run: every active record's data through the writer.
void plainCopy(ReformatRun& r, const DataFileInfo& info) {
  File file;
  must(r.platform.files->open("BENCH.DE", OpenMode::kRead, file), "open");
  BufferedReader in(file, 0, kOutputBufferSize);
  std::string record(static_cast<std::size_t>(info.physLength), ' ');
  for (int n = 1; n <= info.totalRecords(); ++n) {
    std::size_t got = 0;
    must(in.read(record.data(), record.size(), got), "read");
    if (record[0] != kDeletedMark) {
      must(appendOutputRecord(r.ctx, r.out, std::string_view(record).substr(0, static_cast<std::size_t>(info.recLength))),
           "append");
    }
    if (n == info.totalRecords()) {
      must(writeOutOutput(r.out), "write");
    } else if (outputBufferFull(r.out)) {
      must(flushOutput(r.out), "flush");
    }
  }
}

// The number of the digits (blanks among them) of a ledger field.
long long ledgerNumber(const char* text, int length) {
  long long value = 0;
  for (int i = 0; i < length; ++i) {
    if (text[i] != ' ') value = value * 10 + (text[i] - '0');
  }
  return value;
}

// `value` (not negative) in a zero-filled field of `length`; a signed field's last digit
// stands for the sign of a negative value.
void putLedgerNumber(char* to, int length, long long value, bool negative = false) {
  for (int i = length - 1; i >= 0; --i, value /= 10) to[i] = static_cast<char>('0' + value % 10);
  if (negative) to[length - 1] = "}JKLMNOPQR"[to[length - 1] - '0'];
}

// Where the work fields the ledger's reformat keeps but never writes are left, so that they
// are worked out as the reformat works them out.
long long ledgerWorkFields = 0;

// The ledger's reformat 1 written out by hand in C++ for the records of the ledger, with the
// same output as the engine's: how near an engine of statements could come at best.
void handLedger(ReformatRun& r, const DataFileInfo& info) {
  File file;
  must(r.platform.files->open("BENCH.DE", OpenMode::kRead, file), "open");
  BufferedReader in(file, 0, kOutputBufferSize);
  std::string record(static_cast<std::size_t>(info.physLength), ' ');
  long long count = 0;  // *WF1
  long long sum = 0;    // *WF2
  long long large = 0;  // *WF5
  for (int n = 1; n <= info.totalRecords(); ++n) {
    std::size_t got = 0;
    must(in.read(record.data(), record.size(), got), "read");
    char* const f = record.data();
    if (f[0] != kDeletedMark && !(f[88] == 'X' && f[89] == 'X')) {
      long long amount = ledgerNumber(f + 73, 5) * ledgerNumber(f + 78, 7) / 100;
      if (ledgerNumber(f + 85, 2) > 0) amount = 0;  // AMOUNT - AMOUNT * DISC / 100, left to right
      putLedgerNumber(f + 96, 9, amount);
      const long long tax = f[87] == 'Y' ? amount * 7 / 100 : 0;
      putLedgerNumber(f + 105, 7, tax);
      const bool credit = f[88] == 'C' && f[89] == 'R';
      const long long total = credit ? -(amount + tax) : amount + tax;
      putLedgerNumber(f + 112, 9, amount + tax, total < 0);
      const std::string_view state(f + 66, 2);
      const bool west = state == "CA" || state == "OR" || state == "WA" || state == "NV";
      std::memcpy(f + 122, west ? "WST" : "EST", 3);
      f[121] = total > 50000 ? 'L' : total > 5000 ? 'M' : 'S';
      ++count;
      sum += total;
      const char dates[6] = {f[92], f[93], f[94], f[95], f[90], f[91]};
      std::memcpy(f + 125, f[68] == '9' ? "W09" : f + 6, 3);
      char note[40];
      std::memset(note, ' ', sizeof note);
      std::memcpy(note, f + 6, 12);
      std::memcpy(note + 13, f + 50, 16);
      std::memcpy(note + 30, f + 66, 2);
      std::memcpy(f + 128, note, sizeof note);
      if (ledgerNumber(f + 73, 5) > 100) ++large;
      if (f[168] != 'H') f[168] = 'R';
      char line[120];
      std::memset(line, ' ', sizeof line);
      char* at = line;
      const auto put = [&at](const char* text, std::size_t length) {
        std::memcpy(at, text, length);
        at += length;
      };
      put(f, 6), put(f + 6, 20), put(f + 68, 5), put(dates, 6), put(f + 73, 5), put(f + 78, 7);
      put(f + 96, 9), put(f + 105, 7), put(f + 112, 9), put(f + 122, 3), put(f + 121, 1), put(f + 125, 3);
      put(f + 168, 1);
      char counter[15];
      putLedgerNumber(counter, 15, count);
      put(counter + 9, 6), put(f + 128, 30);
      must(appendOutputRecord(r.ctx, r.out, std::string_view(line, sizeof line)), "append");
    }
    if (n == info.totalRecords()) {
      must(writeOutOutput(r.out), "write");
    } else if (outputBufferFull(r.out)) {
      must(flushOutput(r.out), "flush");
    }
  }
  ledgerWorkFields = sum + large;
}

struct Timing {
  double ms = 1e300;
  long allocations = 0;  // in the last run
  std::string output;    // of the last run
};

template <typename Run>
Timing bestOf(int runs, const Bench& bench, int outputLength, Run run) {
  Timing best;
  const std::string bytes = buildDataFile(bench.data);
  for (int i = 0; i < runs; ++i) {
    TestPlatform platform;
    ReformatRun r(platform);
    r.writeFormat(bench.formatName, bench.formatBytes);
    platform.writeFile("BENCH.DE", bytes);
    must(platform.files->open("OUTPUT", OpenMode::kCreateNew, r.out.file), "create");
    setOutputForm(r.out, outputLength, true);
    DataFileInfo info;
    must(readDataFileInfo(*platform.files, "BENCH.DE", info), "check");
    const long before = allocations;
    const auto start = std::chrono::steady_clock::now();
    run(r, info);
    const auto end = std::chrono::steady_clock::now();
    best.allocations = allocations - before;
    best.ms = std::min(best.ms, std::chrono::duration<double, std::milli>(end - start).count());
    best.output = r.output();
    if (best.output.size() != static_cast<std::size_t>(kMaxRecords - kMaxRecords / 10) * (outputLength + 2)) {
      std::fprintf(stderr, "reformat_bench: unexpected output size %zu\n", best.output.size());
      std::exit(1);
    }
  }
  return best;
}

// Runs reformats `selections` of `bench` beside the plain copy of its records, and beside
// `byHand`, when given, the first reformat written out by hand.
template <typename ByHand = std::nullptr_t>
void compare(int runs, const Bench& bench, const std::string& what, const std::vector<std::string>& selections,
             ByHand byHand = nullptr) {
  const Timing copy = bestOf(runs, bench, bench.data.recLength, plainCopy);
  std::printf("%-36s %10s %7s %12s\n", what.c_str(), "ms", "ratio", "allocations");
  std::printf("%-36s %10.1f %7.2f %12ld\n", "plain copy", copy.ms, 1.0, copy.allocations);
  for (std::size_t k = 0; k < selections.size(); ++k) {
    const char selection = static_cast<char>('1' + k);
    const Timing reformat = bestOf(runs, bench, bench.outputLength, [&](ReformatRun& r, const DataFileInfo& info) {
      File file;
      must(r.platform.files->open("BENCH.DE", OpenMode::kRead, file), "open");
      BufferedReader in(file, 0, kOutputBufferSize);
      if (reformatDataFile(r.ctx, r.out, r.memory, in, info, selection)) std::exit(1);
    });
    const std::string name = "reformat " + std::string(1, selection) + " (" + selections[k] + ")";
    std::printf("%-36s %10.1f %7.2f %12ld\n", name.c_str(), reformat.ms, reformat.ms / copy.ms, reformat.allocations);
    if constexpr (!std::is_same_v<ByHand, std::nullptr_t>) {
      if (k != 0) continue;
      const Timing hand = bestOf(runs, bench, bench.outputLength, byHand);
      if (hand.output != reformat.output) {
        std::fprintf(stderr, "reformat_bench: the reformat written by hand gives another output\n");
        std::exit(1);
      }
      std::printf("%-36s %10.1f %7.2f %12ld\n", "  the same in C++, by hand", hand.ms, hand.ms / copy.ms, hand.allocations);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const bool ledgerOnly = argc > 2 && std::string_view(argv[2]) == "ledger";
  if (!ledgerOnly) {
    compare(runs, Bench{"BENCH", benchFormat(), benchData(), kRecLength}, "32,766 records of 1,024",
            {std::to_string(kReformats[0].size()) + " lines", std::to_string(kReformats[1].size()) + " lines"});
  }
  compare(runs, Bench{"LEDGER", ledgerFormat(), ledgerData(), 120}, "ledger: 32,766 records of 200",
          {"31 statements"}, handLedger);
  return 0;
}
