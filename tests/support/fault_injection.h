// Runs a task with each of its file operations failing in turn, and with its writing cut at a
// spread of byte positions, and then runs it again as the user would.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bramble {
class FileSystem;
}

namespace bramble::fixture {

class TestPlatform;

/// Writes the user's files on a fresh platform.
using SetUpFiles = std::function<void(TestPlatform&)>;

/// What a run without a fault did.
struct CleanRun {
  int status = 0;
  long operations = 0;     ///< its file operations
  std::vector<std::string> log;  ///< a line for each of them
  std::int64_t bytes = 0;  ///< the bytes it wrote
  std::map<std::string, std::string> files;  ///< the directory afterwards
  std::string printed;
  std::string screen;
};

/// Runs `tail` once on a fresh platform set up by `setUp`.
CleanRun runClean(const std::string& tail, const SetUpFiles& setUp);

/// One way of making a run fail.
struct Fault {
  std::string what;                      ///< "operation 3 EIO", "byte 512 cut short"
  std::function<void(FileSystem&)> arm;  ///< makes it happen, just before the run
  bool mustFail = false;                 ///< false for a write cut short, which is carried on
  long operation = 0;                    ///< the file operation that fails (0: a byte fault)
  int hostErrno = 0;                     ///< the host error it fails with (0: none)
};

/// A fault for each of the first `operations` file operations with each of `hostErrnos`.
std::vector<Fault> eachOperationFailing(long operations, const std::vector<int>& hostErrnos);

/// Runs `tail` once for each fault, on a fresh platform set up by `setUp` with the fault armed;
/// `check` then sees the platform and the run's exit status.
void runWithEachFault(const std::string& tail, const SetUpFiles& setUp, const std::vector<Fault>& faults,
                      const std::function<void(TestPlatform&, const Fault&, int status)>& check);

/// A task that rewrites the user's files, run on fresh platforms.
struct RecoveryCase {
  std::string tail;  ///< the command line
  SetUpFiles setUp;       ///< writes the user's files
  /// A failing data-file check is not shown (MENUSPC): a failed run need not show a message
  /// before the task has begun.
  bool quietCheck = false;
  /// The file system will not rename over a name: an older backup is removed before the
  /// original takes its name, so a failed run may have left none.
  bool olderBackupMayGo = false;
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
/// message and leave every file as it was before the run, byte for byte, with nothing added
/// (but that a ".BAK" may hold the original of its file instead of an older backup, or none
/// with `olderBackupMayGo`);
/// the same command run again must then leave the files of the first run. A run that
/// succeeds must itself leave the files of the first run; only when the failed operation was
/// the removal of a work file of its own may that one stay, for the next run to clear.
RecoveryRuns recoverFromEachFailure(const RecoveryCase& c);

}  // namespace bramble::fixture
