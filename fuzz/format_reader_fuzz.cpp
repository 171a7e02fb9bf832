// The format reader and the format tasks on any format file. A Version 7 format that is read,
// written and read again is the same format; LISTFMT, CONVFMT and MERGE list, convert or merge
// it or refuse it with a message, never reading outside it. A task that fails leaves every
// format as it was; a CONVFMT or MERGE that succeeds leaves a format that reads as Version 7,
// and MERGE keeps the target it started from as its backup.
// An input is a byte that chooses the task, then the bytes of the format.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "format/format_file.h"
#include "format_builder.h"
#include "fuzz_support.h"
#include "test_platform.h"

namespace {

using bramble::fuzz::require;
using Files = std::map<std::string, std::string>;

enum Task { kList, kConvert, kMergeFrom, kMergeInto, kTaskCount };

// The format in `name` as the format writer writes it; false when it is not a Version 7 format
// or the writer refuses it.
bool rewritten(bramble::fixture::TestPlatform& t, const std::string& name, std::string& bytes) {
  bramble::FormatFile format;
  if (bramble::fixture::readFormatFile(t, name, format) != bramble::kOk) return false;
  bytes.clear();
  bramble::FormatWriter writer(bytes);
  return writer.writeFormat(format) == bramble::kOk;
}

}  // namespace

namespace bramble::fuzz {

// The sample formats of every layout, for every task.
Seeds seeds() {
  auto formats = fixture::sampleOldFormats();
  formats.emplace_back("PAYROLL.FMT", fixture::formatBytes(fixture::samplePayrollFormat()));
  formats.emplace_back("CLAIMS.FMT", fixture::formatBytes(fixture::sampleClaimsFormat()));
  Seeds out;
  for (int task = 0; task < kTaskCount; ++task) {
    for (const auto& [name, bytes] : formats) {
      out.emplace_back(std::to_string(task) + "-" + name, std::string(1, static_cast<char>(task)) + bytes);
    }
  }
  return out;
}

}  // namespace bramble::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  bramble::fuzz::Input in{data, size};
  const int task = in.byte() % kTaskCount;
  const std::string format = in.rest();
  bramble::fixture::TestPlatform t;
  t.writeFile("F.FMT", format);

  std::string once;
  if (rewritten(t, "F.FMT", once)) {
    t.writeFile("G.FMT", once);
    std::string twice;
    require(rewritten(t, "G.FMT", twice) && twice == once);
    t.removeFile("G.FMT");
  }

  Files before = {{"F.FMT", format}};
  static const std::string payroll = bramble::fixture::formatBytes(bramble::fixture::samplePayrollFormat());
  static const std::string claims = bramble::fixture::formatBytes(bramble::fixture::sampleClaimsFormat());
  const std::string& other = task == kMergeFrom ? payroll : claims;
  if (task == kMergeFrom || task == kMergeInto) {
    t.writeFile("T.FMT", other);
    before["T.FMT"] = other;
  }
  const char* const tails[] = {"LISTFMT F", "CONVFMT", "MERGE F T", "MERGE T F"};
  const int status = t.run(tails[task]);
  Files after = bramble::fixture::filesIn(t);
  std::string bytes;
  if (status != 0 || task == kList) {
    require(after == before);
  } else if (task == kConvert) {
    require(after.size() == 1 && (after["F.FMT"] == format || rewritten(t, "F.FMT", bytes)));
  } else {
    const std::string target = task == kMergeFrom ? "T" : "F";
    require(after.size() == 3 && after[target + ".BAK"] == before[target + ".FMT"]);
    require(rewritten(t, target + ".FMT", bytes));
  }
  return 0;
}
