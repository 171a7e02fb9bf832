// setdir: selects a drive and changes directory, for the batch files of the entry system.
// A program cannot change its parent shell's directory; with SETDIR_PRINT set it prints the
// host directory it reached, for the shell function in docs/setdir.sh to change to.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/file_system.h"
#include "setdir/setdir.h"

namespace {

constexpr const char* kUsage =
    "Usage: setdir [d:]path\n"
    "\n"
    "Selects drive d: and changes to path on it in one step; prints nothing. Drive letters are\n"
    "host directories set by DEDRIVE_<letter> (C: is / unless DEDRIVE_C is set). Quote DOS\n"
    "paths: setdir 'D:\\DATA\\JOBS'.\n"
    "\n"
    "A program cannot change its shell's directory: source share/bramble/setdir.sh for a shell\n"
    "function of the same name that does.\n"
    "Exit status: 0 when the change succeeded, 255 when it failed.\n"
    "See setdir(1).\n";

// Writes `text` to standard output; false, with a note on standard error, when it failed.
bool writeOut(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return true;
  std::perror("setdir: write error on standard output");
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    return writeOut(kUsage) ? 0 : 1;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    return writeOut(std::string("setdir ") + BRAMBLE_VERSION + "\n") ? 0 : 1;
  }
  bramble::ProcessEnvironment env;
  bramble::FileSystem files(bramble::DriveMap::fromEnvironment(env));
  int status = bramble::runSetdir(files, arguments);
  if (status == 0 && !arguments.empty() && env.get("SETDIR_PRINT")) {
    if (!writeOut(files.hostWorkingDirectory() + "\n")) return 255;
  }
  return status;
}
