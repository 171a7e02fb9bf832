/*
 * Accepts exactly one argument; any other count becomes an empty string and so takes the same
 * usage-error path as an argument with a leading dash.
 */
#include "generator_args.h"

#include <cstdio>

namespace bramble::fixture {

std::optional<std::string> generatorDirectory(int argc, char** argv, const char* usage, int& exitStatus) {
  const std::string dir = argc == 2 ? argv[1] : "";
  if (dir == "--help" || dir == "-h") {
    std::fputs(usage, stdout);
    exitStatus = 0;
    return std::nullopt;
  }
  if (dir.empty() || dir[0] == '-') {
    std::fputs(usage, stderr);
    exitStatus = 2;
    return std::nullopt;
  }
  return dir;
}

}  // namespace bramble::fixture
