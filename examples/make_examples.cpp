// Writes the sample data of examples/: data files of every form a shop meets, a text to
// convert, a menu specification, a history and formats of every layout.
// Usage: make_examples DIRECTORY
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "sample_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_examples DIRECTORY\n");
    return 2;
  }
  const std::string dir = argv[1];
  for (const std::string& sub : {std::string(), std::string("/fmt"), std::string("/fmt/old")}) {
    ::mkdir((dir + sub).c_str(), 0755);
  }
  for (const auto& [path, bytes] : bramble::fixture::sampleFiles()) bramble::fixture::writeHostFile(dir + "/" + path, bytes);
  return 0;
}
