#include "fault_injection.h"

#include <cerrno>
#include <set>

#include "test_platform.h"

namespace bramble::fixture {
namespace {

using Files = std::map<std::string, std::string>;

// The first difference between two directory states, or "".
std::string difference(const Files& found, const Files& wanted) {
  for (const auto& [name, bytes] : wanted) {
    auto it = found.find(name);
    if (it == found.end()) return name + " is missing";
    if (it->second != bytes) return name + " differs";
  }
  for (const auto& [name, bytes] : found) {
    if (wanted.count(name) == 0) return name + " was left";
  }
  return "";
}

// One way of making the run fail.
struct Fault {
  std::string what;
  std::function<void(FileSystem&)> arm;
  bool mustFail;  // a write cut short is carried on
};

}  // namespace

RecoveryRuns recoverFromEachFailure(const RecoveryCase& c) {
  RecoveryRuns runs;
  Files before;
  Files finished;
  long operations = 0;
  std::int64_t bytes = 0;
  {
    TestPlatform p;
    c.setUp(p);
    before = filesIn(p.dir);
    const long startOperations = p.files->operationCount();
    const std::int64_t startBytes = p.files->bytesWritten();
    if (p.run(c.tail) != 0) runs.problems.push_back(c.tail + " fails without a fault:\n" + p.screenText());
    operations = p.files->operationCount() - startOperations;
    bytes = p.files->bytesWritten() - startBytes;
    finished = filesIn(p.dir);
  }

  std::vector<Fault> faults;
  for (long n = 1; n <= operations; ++n) {
    for (int hostErrno : {ENOSPC, EIO}) {
      faults.push_back({"operation " + std::to_string(n) + (hostErrno == EIO ? " EIO" : " ENOSPC"),
                        [=](FileSystem& fs) { fs.failOperation(n, hostErrno); }, false});
    }
  }
  // Evenly over the bytes written, and closely over the last ones: the closing record and the
  // status block, or a format's table section.
  std::set<std::int64_t> positions;
  for (int i = 0; i < 16 && bytes > 0; ++i) positions.insert(bytes * i / 16);
  for (std::int64_t back : {300, 257, 256, 255, 100, 2, 1}) {
    if (bytes >= back) positions.insert(bytes - back);
  }
  for (std::int64_t at : positions) {
    for (int hostErrno : {ENOSPC, EIO, 0}) {
      const std::string kind = hostErrno == ENOSPC ? " ENOSPC" : hostErrno == EIO ? " EIO" : " cut short";
      faults.push_back({"byte " + std::to_string(at) + kind,
                        [=](FileSystem& fs) { fs.failAfterBytes(at, hostErrno); }, hostErrno != 0});
    }
  }

  for (const Fault& fault : faults) {
    const std::string where = c.tail + ", " + fault.what + ": ";
    TestPlatform p;
    c.setUp(p);
    ++runs.runs;
    fault.arm(*p.files);
    const int status = p.run(c.tail);
    const Files after = filesIn(p.dir);
    if (status == 0) {
      if (fault.mustFail) runs.problems.push_back(where + "succeeds");
      if (std::string d = difference(after, finished); !d.empty()) {
        runs.problems.push_back(where + "succeeds with another result: " + d);
      }
      continue;
    }
    ++runs.failed;
    if (!c.quietCheck && p.screenText().find("Task Canceled!") == std::string::npos) {
      runs.problems.push_back(where + "fails without a message");
    }
    for (const auto& [name, original] : before) {
      auto it = after.find(name);
      if (it == after.end() || it->second != original) {
        ++runs.lostOriginals;
        break;
      }
    }
    if (std::string d = difference(after, before); !d.empty()) runs.problems.push_back(where + "after the failure " + d);
    // The user runs the task again, with room now.
    if (p.run(c.tail) != 0) {
      runs.problems.push_back(where + "the rerun fails:\n" + p.screenText());
    } else if (std::string d = difference(filesIn(p.dir), finished); !d.empty()) {
      runs.problems.push_back(where + "the rerun gives another result: " + d);
    }
  }
  return runs;
}

}  // namespace bramble::fixture
