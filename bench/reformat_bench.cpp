// The reformat engine against the plain copy of the process run, in process and through the
// same output writer: 32,766 records of 1,024 bytes with format codes and CR LF, every tenth
// deleted, and the ledger of 200-byte records. Prints the best of several runs of each, their
// ratio, and the allocations a run made.
// Usage: reformat_bench [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "data_file_builder.h"
#include "datafile/data_file.h"
#include "ledger.h"
#include "platform/buffered_file.h"
#include "reformat_assembler.h"
#include "reformat_run.h"

// Every allocation of the program is counted, so that a run shows what it allocated.
static long allocations = 0;

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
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
  level.fields = {{"CODE", 1, 1}, {"NAME", 20, 2}, {"AMOUNT", 9, 30, 'N', 'Z'}};
  for (std::size_t r = 0; r < kReformats.size(); ++r) {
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

struct Timing {
  double ms = 1e300;
  long allocations = 0;  // in the last run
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
    if (r.output().size() != static_cast<std::size_t>(kMaxRecords - kMaxRecords / 10) * (outputLength + 2)) {
      std::fprintf(stderr, "reformat_bench: unexpected output size %zu\n", r.output().size());
      std::exit(1);
    }
  }
  return best;
}

// Runs reformats `selections` of `bench` beside the plain copy of its records.
void compare(int runs, const Bench& bench, const std::string& what, const std::vector<std::string>& selections) {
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
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  compare(runs, Bench{"BENCH", benchFormat(), benchData(), kRecLength}, "32,766 records of 1,024",
          {std::to_string(kReformats[0].size()) + " lines", std::to_string(kReformats[1].size()) + " lines"});
  compare(runs, Bench{"LEDGER", ledgerFormat(), ledgerData(), 120}, "ledger: 32,766 records of 200",
          {"31 statements"});
  return 0;
}
