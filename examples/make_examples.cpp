// Writes the sample data of examples/: data files of every form a shop meets, a text to
// convert, a menu specification, a history and formats of every layout.
// Usage: make_examples DIRECTORY
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "sample_files.h"

namespace {

constexpr const char* kUsage =
    "usage: make_examples DIRECTORY\n"
    "Writes the sample data files, formats and history into DIRECTORY (made if missing).\n";

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc == 2 ? argv[1] : "";
  if (dir == "--help" || dir == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // an option it does not know is no directory to write into (./-name is one)
  if (dir.empty() || dir[0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  for (const std::string& sub : {std::string(), std::string("/fmt"), std::string("/fmt/old")}) {
    ::mkdir((dir + sub).c_str(), 0755);
  }
  for (const auto& [path, bytes] : bramble::fixture::sampleFiles()) bramble::fixture::writeHostFile(dir + "/" + path, bytes);
  return 0;
}
