// Writes the sample data of examples/: data files of every form a shop meets, a text to
// convert, a menu specification, a history and formats of every layout.
// Usage: make_examples DIRECTORY
#include <sys/stat.h>

#include <optional>
#include <string>

#include "generator_args.h"
#include "sample_files.h"

namespace {

constexpr const char* kUsage =
    "usage: make_examples DIRECTORY\n"
    "Writes the sample data files, formats and history into DIRECTORY (made if missing).\n";

}  // namespace

int main(int argc, char** argv) {
  int exitStatus = 0;
  const std::optional<std::string> given = bramble::fixture::generatorDirectory(argc, argv, kUsage, exitStatus);
  if (!given) return exitStatus;
  const std::string& dir = *given;
  for (const std::string& sub : {std::string(), std::string("/fmt"), std::string("/fmt/old")}) {
    ::mkdir((dir + sub).c_str(), 0755);
  }
  for (const auto& [path, bytes] : bramble::fixture::sampleFiles()) bramble::fixture::writeHostFile(dir + "/" + path, bytes);
  return 0;
}
