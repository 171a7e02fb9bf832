// The run of a PROCESS or DELETE task: each selected data file checked, then copied into the
// output and marked processed, or deleted; the counters on the screen; the output finished.
#pragma once

#include <string>
#include <vector>

#include "process/run_state.h"
#include "reformat/reformat_engine.h"

namespace bramble {

struct Context;

/// Most files one PROCESS task handles.
inline constexpr std::size_t kMaxHandledNames = 1000;

/// What became of one file of the run that is worth telling: why it was not handled, or what
/// was done that the operator did not plainly ask for (processed again, records cut).
struct FileNote {
  std::string text;  ///< a sentence that names the file
  bool done = false;  ///< the file was processed (marked, or copied whole) or deleted after all
};

/// One PROCESS or DELETE task: its selections as the screen holds them, and its run.
struct ProcessTask {
  bool deleting = false;
  /// The selection screen is up: the summary on row 18, the names window on rows 19-20.
  bool interactive = false;
  /// The keys come from a person at a terminal: asked before what is hard to undo, told the
  /// fate of each file in a summary at the end. A script is told in the run's log instead.
  bool person = false;
  std::string statusSelection = "    ";  ///< four positions K V B P: blank any, letter required, X blank
  std::string reformatSelection = " ";   ///< PROCESS: blank, or the reformat "1"-"9"
  std::string thruDate = "      ";       ///< DELETE: blank, or YYMMDD
  RunState run;
  std::int64_t syncedTo = 0;  ///< the output is durable up to this offset
  ReformatMemory reformat;
  /// A file was refused, failed, skipped at a prompt or cancelled: the run ends with status 1.
  bool fileFailed = false;
  /// Alt+F10 at a prompt ended the run: no further file is handled.
  bool stopped = false;
  std::vector<FileNote> notes;
  /// The files whose records are in the output for good (marked, or without a status block
  /// to mark), and where their records end: what a signal leaves of the output.
  std::vector<std::string> finishedNames;
  std::int64_t finishedEnd = 0;
  long finishedRecords = 0;
};

/// Starts the run of `task`: the output name (empty for DELETE), today's date, where the
/// summary and the names go, whether a person is there to be asked.
void startRun(Context& ctx, ProcessTask& task, const std::string& outputName);

/// Handles one selected data file: `fileSpec` with drive and directory, `displayName` the name
/// its messages and the names window show.
void processOneFile(Context& ctx, ProcessTask& task, const std::string& fileSpec, const std::string& displayName);

/// Rewrites the summary row: files handled, and for PROCESS records and record length.
void showSummary(Context& ctx, const ProcessTask& task);

/// Ends the run: an output that received records gets its closing byte 26, and is closed. For
/// a person, `ctx.closingSummary` then tells what the run did and every file it did not handle.
void finishRun(Context& ctx, ProcessTask& task);

/// Blanks the message row: 79 blanks in the normal colour, the cursor hidden.
void blankMessageRow(Context& ctx);

/// The host file a PROCESS output name stands for: "OUT." is the file OUT without extension.
std::string outputFileName(const std::string& outputName);

}  // namespace bramble
