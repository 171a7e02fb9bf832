// The run of a PROCESS or DELETE task: each selected data file checked, then copied into the
// output and marked processed, or deleted; the counters on the screen; the output finished.
#pragma once

#include <string>

#include "process/run_state.h"
#include "reformat/reformat_engine.h"

namespace bramble {

struct Context;

/// Most files one PROCESS task handles.
inline constexpr std::size_t kMaxHandledNames = 1000;

/// One PROCESS or DELETE task: its selections as the screen holds them, and its run.
struct ProcessTask {
  bool deleting = false;
  /// The selection screen is up: the summary on row 18, the names window on rows 19-20.
  bool interactive = false;
  std::string statusSelection = "    ";  ///< four positions K V B P: blank any, letter required, X blank
  std::string reformatSelection = " ";   ///< PROCESS: blank, or the reformat "1"-"9"
  std::string thruDate = "      ";       ///< DELETE: blank, or YYMMDD
  RunState run;
  std::int64_t syncedTo = 0;  ///< the output is durable up to this offset
  ReformatMemory reformat;
  /// A file was refused, failed, skipped at a prompt or cancelled: the run ends with status 1.
  bool fileFailed = false;
};

/// Starts the run of `task`: the output name (empty for DELETE), today's date, where the
/// summary and the names go.
void startRun(Context& ctx, ProcessTask& task, const std::string& outputName);

/// Handles one selected data file: `fileSpec` with drive and directory, `displayName` the name
/// its messages and the names window show.
void processOneFile(Context& ctx, ProcessTask& task, const std::string& fileSpec, const std::string& displayName);

/// Ends the run: an output that received records gets its closing byte 26, and is closed.
void finishRun(Context& ctx, ProcessTask& task);

/// Blanks the message row: 79 blanks in the normal colour, the cursor hidden.
void blankMessageRow(Context& ctx);

/// The host file a PROCESS output name stands for: "OUT." is the file OUT without extension.
std::string outputFileName(const std::string& outputName);

}  // namespace bramble
