// Runs a fuzz target without libFuzzer: once over each of its own seeds and every file of the
// directories given, so that the normal build and the test suite exercise every target; or
// writes its seeds into a directory, for a fuzzing run to start from.
// Usage: NAME_replay [DIRECTORY_OR_FILE...]    NAME_replay --write-seeds DIRECTORY
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "data_file_builder.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
namespace bramble::fuzz {
__attribute__((weak)) Seeds seeds();
}

namespace {

// What ctest reports as a test that did not run.
constexpr int kNothingToRun = 77;

void runOne(const std::string& name, const std::string& bytes) {
  // The last name printed is the input that broke a promise or crashed.
  std::fprintf(stderr, "replaying %s\n", name.c_str());
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const bramble::fuzz::Seeds own = bramble::fuzz::seeds ? bramble::fuzz::seeds() : bramble::fuzz::Seeds{};
  if (argc == 3 && std::string(argv[1]) == "--write-seeds") {
    fs::create_directories(argv[2]);
    for (const auto& [name, bytes] : own) bramble::fixture::writeHostFile(std::string(argv[2]) + "/" + name, bytes);
    std::printf("%zu seeds written to %s\n", own.size(), argv[2]);
    return 0;
  }
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    if (fs::is_directory(argv[i], error)) {
      for (const auto& entry : fs::directory_iterator(argv[i])) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
    } else if (fs::is_regular_file(argv[i], error)) {
      files.push_back(argv[i]);
    }
  }
  std::sort(files.begin(), files.end());
  for (const auto& [name, bytes] : own) runOne(name, bytes);
  for (const std::string& file : files) runOne(file, bramble::fixture::readHostFile(file));
  std::printf("%zu seeds of the target and %zu files replayed\n", own.size(), files.size());
  if (own.empty() && files.empty()) {
    std::printf("no seeds: the target was not run\n");
    return kNothingToRun;
  }
  return 0;
}
