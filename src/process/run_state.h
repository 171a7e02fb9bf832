// The state of one PROCESS or DELETE task: its output and the counters of the run.
#pragma once

#include <string>
#include <vector>

#include "output/output_file.h"

namespace bramble {

/// One PROCESS or DELETE task: the output file, and the counters.
struct RunState {
  OutputFile output;            ///< PROCESS's output; its name is empty for DELETE
  int filesHandled = 0;
  std::vector<std::string> handledNames;
  int namesRow = 20;            ///< where the next name of the names window goes
  int namesColumn = 1;
  long processingDate = 0;      ///< the date the task started, YYMMDD
  int summaryRow = 22;          ///< 18 while the selection screen is up, else 22
};

}  // namespace bramble
