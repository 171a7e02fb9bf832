// Runs a task with each of its file operations failing in turn.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bramble::fixture {

class TestPlatform;

/// A task that rewrites one file in place through a ".BAK" backup.
struct Rewrite {
  std::string tail;      ///< the command line
  std::string file;      ///< the file rewritten, in the platform's directory
  std::string backup;    ///< its ".BAK" name
  std::string original;  ///< the file's bytes before the run
};

/// What the runs with failing operations showed.
struct FaultRuns {
  int failed = 0;                     ///< runs that ended with a failure
  std::vector<std::string> problems;  ///< every broken promise, one line each
};

/// Runs `rewrite.tail` on fresh platforms made ready by `setUp`: once as it is, then once with
/// each of the file operations of that run failing (EIO). A run that succeeds must leave the
/// same file as the first; one that fails must show its message and leave the original bytes
/// under the file's own name or its backup's. `after` may check more after every run and
/// returns a problem, or "" when there is none.
FaultRuns failEachOperation(const std::function<void(TestPlatform&)>& setUp, const Rewrite& rewrite,
                            const std::function<std::string(TestPlatform&)>& after = {});

}  // namespace bramble::fixture
