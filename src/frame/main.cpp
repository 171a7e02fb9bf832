// bramble: the maintenance utility for key-to-disk data files, formats and operator statistics.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "frame/command_line.h"
#include "frame/dispatch.h"
#include "frame/usage.h"
#include "platform/cp437.h"
#include "platform/host_session.h"

namespace {

// Writes an answer to standard output; a failed write is told on standard error and fails.
int answer(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  std::perror("bramble: write error on standard output");
  return 1;
}

int run(std::vector<std::string> arguments) {
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    return answer(bramble::usageText());
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    return answer(std::string("bramble ") + BRAMBLE_VERSION + "\n");
  }
  if (arguments.size() == 2 && arguments[1] == "--help") {
    std::string help = bramble::commandHelp(arguments[0]);
    if (!help.empty()) return answer(help);
  }
  // Every name of a task counts from the working directory: without one, none can be found.
  const std::string problem = bramble::workingDirectoryProblem();
  if (!problem.empty()) {
    std::fputs(problem.c_str(), stderr);
    return 1;
  }
  // The DOS command line was CP437: UTF-8 names typed on the host become their characters.
  for (std::string& argument : arguments) argument = bramble::cp437FromHost(argument);
  const std::string tail = bramble::commandTailFromArguments(arguments);
  // EXPORT's data goes to standard output; its messages then go to standard error.
  bramble::HostSession session(bramble::writesStandardOutput(tail) ? bramble::ScreenOutput::kStandardError
                                                                   : bramble::ScreenOutput::kStandardOutput);
  std::string summary;
  int status = bramble::runProgram(session.services(), tail, &summary);
  session.finish();
  if (!summary.empty() && answer(bramble::cp437ToUtf8(summary, false)) != 0) status = 1;
  std::fputs(session.problems().c_str(), stderr);
  if (status != 0) std::fputs(bramble::commandLineHint(tail).c_str(), stderr);
  return session.outputFailed() ? 1 : status;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard descriptor would be taken by the first file opened, and the screen
  // written into it, or keys read from it.
  bramble::claimStandardDescriptors();
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    bramble::reportOutOfMemory();
  } catch (const std::exception& e) {
    bramble::reportInternalError(e.what());
  } catch (...) {
    bramble::reportInternalError("unknown exception");
  }
  // The session has given the terminal back and put right what a crash would.
  return 1;
}
