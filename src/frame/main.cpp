// bramble: the maintenance utility for key-to-disk data files, formats and operator statistics.
#include <cstdio>
#include <string>
#include <vector>

#include "frame/command_line.h"
#include "frame/dispatch.h"
#include "platform/host_session.h"

namespace {

constexpr const char* kUsage =
    "usage: bramble COMMAND [parameters]\n"
    "\n"
    "Data files:   STATUS [path] [PRINT]      PURGE file        SELECT file target first last\n"
    "              CONVERT file length [Y]    CHGLEN file length\n"
    "              INSERT file                REMOVE file       MENUSPC file\n"
    "Formats:      LISTFMT format             CONVFMT [dir]     MERGE source target\n"
    "Statistics:   LISTOS path order from thru [Y] [operator] [Y]\n"
    "              SHOWOS [path]              PURGOS path thru\n"
    "Finished:     PROCESS output [file] [status] [reformat]\n"
    "              DELETE [file] [status] [thru]\n"
    "\n"
    "Environment: DEUSERID, DEFMTDIR, DEHSTDIR, DEDRIVE_<letter>, DEPRINTER, NO_COLOR.\n"
    "Exit status: 0 when the task ran to its end, 1 when it reported an error.\n"
    "See bramble(1).\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    std::printf("bramble %s\n", BRAMBLE_VERSION);
    return 0;
  }
  bramble::HostSession session;
  int status = bramble::runProgram(session.services(), bramble::commandTailFromArguments(arguments));
  session.finish();
  std::fputs(session.problems().c_str(), stderr);
  return session.outputFailed() ? 1 : status;
}
