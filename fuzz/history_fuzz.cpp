// The history tasks on any DEHIST.SYS: LISTOS and SHOWOS run to their end and leave the
// history and the directory as they were; PURGOS keeps the history it started from as
// DEHIST.BAK, byte for byte, or fails and changes nothing. (A history too short to hold a
// record is empty: every task refuses it, and removes it when it has no bytes at all.)
// An input is a byte that chooses the task, then the bytes of the history.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "history_builder.h"
#include "opstats/history.h"
#include "test_platform.h"

namespace {

const char* const kTails[] = {
    "LISTOS \"\" 3 010180 123179 N \"\" Y", "LISTOS \"\" 2 010180 123179 Y", "LISTOS \"\" 1 122799 010600 N ANN",
    "SHOWOS", "PURGOS \"\" 123191", "PURGOS \"\" 123199", "PURGOS \"\" 1231",
};
constexpr std::size_t kTaskCount = sizeof kTails / sizeof kTails[0];

}  // namespace

namespace bramble::fuzz {

// The sample history for every task, alone and repeated, and one record of it alone.
Seeds seeds() {
  const std::string history = fixture::buildHistory(fixture::sampleHistory());
  Seeds out;
  for (std::size_t task = 0; task < kTaskCount; ++task) {
    const std::string choice(1, static_cast<char>(task));
    out.emplace_back(std::to_string(task) + "-sample", choice + history);
    out.emplace_back(std::to_string(task) + "-twice", choice + history + history);
    out.emplace_back(std::to_string(task) + "-one", choice + history.substr(0, 96));
  }
  return out;
}

}  // namespace bramble::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using bramble::fuzz::require;
  bramble::fuzz::Input in{data, size};
  const std::string tail = kTails[in.byte() % kTaskCount];
  const std::string history = in.rest();
  bramble::fixture::TestPlatform t;
  t.writeFile("DEHIST.SYS", history);
  t.keyboard.push(bramble::Key::extended(bramble::scan::kPgUp));  // a page back, then the end
  const int status = t.run(tail);
  auto files = bramble::fixture::filesIn(t);
  const std::map<std::string, std::string> unchanged = {{"DEHIST.SYS", history}};
  if (bramble::historyRecordCount(static_cast<std::int64_t>(history.size())) == 0) {
    require(status != 0 && files == (history.empty() ? decltype(files){} : unchanged));
  } else if (tail.rfind("PURGOS", 0) != 0 || status != 0) {
    require(files == unchanged);
  } else {
    require(files["DEHIST.BAK"] == history && files.size() <= 2);
  }
  return 0;
}
