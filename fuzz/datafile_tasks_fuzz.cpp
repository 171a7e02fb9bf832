// The data-file tasks on damaged data files: every task ends, never crashes, and writes no file
// but its own. The input describes a data file (form, records) and how it is damaged, so that
// most inputs get past the data-file check into the tasks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "data_file_builder.h"
#include "fuzz_input.h"
#include "test_platform.h"

namespace {

using namespace bramble::fixture;

// A data file of the form the first bytes choose, its records taken from the rest, then damaged.
std::string dataFile(FuzzInput& in) {
  const std::uint8_t form = in.byte();
  DataFileSpec spec;
  spec.recLength = 2 + in.byte() % 120;
  spec.crLf = (form & 1) != 0;
  spec.formatCodes = (form & 2) != 0;
  spec.statusBlock = (form & 4) != 0;
  const int damage = form >> 3;
  const int where = in.number();
  const int value = in.number();
  while (in.at < in.size && spec.records.size() < 200) {
    std::string data;
    for (int i = 0; i < spec.recLength; ++i) data += static_cast<char>(in.byte());
    spec.records.push_back(Record{data, "01"});
  }
  spec.verifiedCount = spec.verifyPosition = value % static_cast<int>(spec.records.size() + 2);
  std::string bytes = buildDataFile(spec);
  const auto at = static_cast<std::size_t>(where) % bytes.size();
  switch (damage % 4) {
    case 1: bytes.resize(at); break;                      // cut short
    case 2: bytes[at] = static_cast<char>(value); break;  // one byte changed
    case 3: bytes.insert(at, std::string(static_cast<std::size_t>(value % 300), 'X')); break;  // bytes added
    default: break;
  }
  return bytes;
}

const char* const kTails[] = {
    "PURGE X", "SELECT X Y 1 150", "SELECT X Y 3 9", "CONVERT X.DE 40", "CONVERT X.DE 7 Y",
    "CHGLEN X 40", "CHGLEN X 3", "INSERT X", "REMOVE X", "MENUSPC X",
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The new files are made durable; in memory that costs nothing.
  if (std::filesystem::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  const std::string bytes = dataFile(in);
  const std::set<std::string> allowed = {"X.DE", "X.BAK", "Y.DE"};
  for (const char* tail : kTails) {
    TestPlatform t;
    t.writeFile("X.DE", bytes);
    t.run(tail);
    for (const auto& entry : std::filesystem::directory_iterator(t.dir.path())) {
      if (allowed.count(entry.path().filename()) == 0) std::abort();  // a file that is not the task's
    }
  }
  return 0;
}
