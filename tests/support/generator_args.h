// The command line of the data generators (the sample data, the benchmark inputs).
#pragma once

#include <optional>
#include <string>

namespace bramble::fixture {

/// The DIRECTORY a generator writes into, its one argument. Without it the program ends with
/// `exitStatus`: 0 after --help or -h has printed `usage`, 2 when the argument is missing or an
/// option it does not know (./-name is a directory of that name), with `usage` on standard error.
std::optional<std::string> generatorDirectory(int argc, char** argv, const char* usage, int& exitStatus);

}  // namespace bramble::fixture
