// setdir: selects a drive and changes directory, for the batch files of the entry system.
// A program cannot change its parent shell's directory; with SETDIR_PRINT set it prints the
// host directory it reached, for the shell function in docs/setdir.sh to change to.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/file_system.h"
#include "setdir/setdir.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  bramble::ProcessEnvironment env;
  bramble::FileSystem files(bramble::DriveMap::fromEnvironment(env));
  int status = bramble::runSetdir(files, arguments);
  if (status == 0 && !arguments.empty() && env.get("SETDIR_PRINT")) {
    std::printf("%s\n", files.hostWorkingDirectory().c_str());
  }
  return status;
}
