// The state of one run, handed to every task.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "datafile/data_file.h"
#include "platform/services.h"

namespace bramble {

/// The command word and every task parameter, filled once per run from the command line.
struct TaskParameters {
  std::string commandWord;
  std::string fileName;
  std::string pathName;
  std::string secondName;
  int firstRecord = 0;
  int lastRecord = 0;
  int recordLength = 0;
  bool formatCodeOption = false;
  bool printOption = false;
  int statsOrder = 0;
  std::string statsFromDate;  ///< 6 characters once parsed
  std::string statsThruDate;  ///< 6 characters once parsed
  bool statsSummary = false;
  bool statsByOperator = false;
  std::string statsOperator;  ///< 3 characters once parsed
  std::string statusSelection;
  std::string reformatSelection;
  std::string thruDate;  ///< 6 characters once parsed
  bool exportJson = false;        ///< EXPORT: JSON Lines rather than CSV
  bool exportStoredText = false;  ///< EXPORT: every field as the text stored in the record
  bool exportRawRows = false;     ///< EXPORT: a file without its format as whole records
};

/// A foreground:background colour pair.
struct ColourPair {
  int fg = 7;
  int bg = 0;
};

/// The six colour pairs of the display: 2 input fields, 3 keypad indicator, 4 normal text,
/// 5 error messages, 6 titles, progress lines and prompts.
using ColourScheme = std::array<ColourPair, 6>;

/// One run of the program: the platform, the run state and the parsed parameters.
struct Context {
  explicit Context(Services& services) : os(services) {}

  Services& os;
  std::string startDirectory;  ///< DOS form, such as C:\DATA
  std::string operatorId;      ///< 1-3 characters
  int videoMode = 3;
  bool monochromeDisplay = false;
  ColourScheme colours{};
  TaskParameters params;
  bool taskFailed = false;
  bool processMode = false;
  bool deleteMode = false;
  /// A message was shown (or, for MENUSPC, would have been): the run ends with status 1.
  bool errorReported = false;
  /// How many messages were shown, and the text of the last one: what a run can tell about a
  /// file once the screen shows another.
  int messagesShown = 0;
  std::string lastMessage;
  /// What the program tells on standard output once the terminal is given back: the summary of
  /// an operator's PROCESS or DELETE run.
  std::string closingSummary;

  /// The data file the pre-task check described.
  DataFileInfo dataFile;
  /// The task's own file, held (opened and locked) from its pre-task check to its end.
  File taskFile;
  /// The name without its extension, set by the backup rename.
  std::string baseName;
  /// The format opened by the format-name check, and its path as built without ".FMT".
  File formatFile;
  std::string formatPath;
  /// The history file opened by the history location, and its record count.
  File historyFile;
  long historyCount = 0;
};

}  // namespace bramble
