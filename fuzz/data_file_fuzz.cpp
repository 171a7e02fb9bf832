// The data-file check: any file is described or refused, never read outside itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data_file_builder.h"
#include "datafile/data_file.h"
#include "datafile/status.h"
#include "fuzz_support.h"
#include "sample_files.h"
#include "test_platform.h"

namespace bramble::fuzz {

// Every data file of the sample data, the damaged one included, and one of each form.
Seeds seeds() {
  Seeds out;
  for (const auto& [name, bytes] : fixture::sampleFiles()) {
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".DE") == 0) out.emplace_back(name, bytes);
  }
  for (int form = 0; form < 8; ++form) {
    fixture::DataFileSpec spec;
    spec.recLength = 20;
    spec.statusBlock = (form & 1) != 0;
    spec.crLf = (form & 2) != 0;
    spec.formatCodes = (form & 4) != 0;
    spec.records = fixture::numberedRecords(6, {3});
    spec.verifiedCount = spec.verifyPosition = 4;
    out.emplace_back("form" + std::to_string(form) + ".DE", fixture::buildDataFile(spec));
  }
  return out;
}

}  // namespace bramble::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  bramble::fixture::TestPlatform t;
  t.writeFile("X.DE", std::string(reinterpret_cast<const char*>(data), size));
  bramble::DataFileInfo info;
  const bool ok = bramble::readDataFileInfo(*t.files, "X.DE", info) == bramble::kOk;
  bramble::fuzz::require(!ok || info.fileSize == static_cast<std::int64_t>(size));
  bramble::statusBlockFits(info);
  bramble::statusRow("FUZZ", info, ok);
  return 0;
}
