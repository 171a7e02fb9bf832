// Runs a task with each of its file operations failing in turn, and with its writing cut at a
// spread of byte positions, and then runs it again as the user would.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bramble::fixture {

class TestPlatform;

/// A task that rewrites the user's files, run on fresh platforms.
struct RecoveryCase {
  std::string tail;                          ///< the command line
  std::function<void(TestPlatform&)> setUp;  ///< writes the user's files
  /// A failing data-file check is not shown (MENUSPC): a failed run need not show a message
  /// before the task has begun.
  bool quietCheck = false;
};

/// What the runs showed.
struct RecoveryRuns {
  int runs = 0;             ///< runs with a failure made to happen, reruns not counted
  int failed = 0;           ///< those that ended with status 1
  int lostOriginals = 0;    ///< failed runs after which a file of the user was not as it had been
  std::vector<std::string> problems;  ///< every broken promise, one line each
};

/// Runs `c.tail` once as it is, then once with each of its file operations failing (ENOSPC,
/// EIO) and once with its writing stopped at each of a spread of byte positions (ENOSPC, EIO,
/// and a write cut short that the task must carry on). A run that fails must show its
/// message and leave every file as it was before the run, byte for byte, with nothing added;
/// the same command run again must then leave the files of the first run. A run that
/// succeeds must itself leave the files of the first run.
RecoveryRuns recoverFromEachFailure(const RecoveryCase& c);

}  // namespace bramble::fixture
