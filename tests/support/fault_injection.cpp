/*
 * Compares whole directories, held as maps from file name to bytes, to judge what a failing task
 * leaves behind. recoverFromEachFailure() takes the directory before the task and then measures a
 * clean run, whose counts of operations and bytes decide which faults are tried. Each run starts
 * on a fresh platform where the set-up comes first and the fault is armed after it, so the user's
 * files are written undisturbed. The check compares the directory with the clean result or with
 * the state before, and after a failure runs the task again on the same platform.
 */
#include "fault_injection.h"

#include <cerrno>
#include <set>

#include "test_platform.h"

namespace bramble::fixture {
namespace {

using Files = std::map<std::string, std::string>;

// The first difference between two directory states, or "".
std::string difference(const Files& found, const Files& wanted) {
  // Missing and changed names come before extra ones, so a lost file is not hidden behind a
  // leftover work file.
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

// `after` with every backup that holds the original of its file (the name without its
// extension) taken as it was before: a rewrite puts the original under its backup name
// before anything else moves, and an older backup gives way to it in that step.
Files backupsAsBefore(const Files& after, const Files& before, bool olderBackupMayGo) {
  // The loops read `after` and `before` and change only this copy, so erasing cannot upset an
  // iterator. With PAY.DAT=A and PAY.BAK=B before, and both holding A after, PAY.BAK is put back
  // to B and the two states match.
  Files seen = after;
  if (olderBackupMayGo) {
    for (const auto& [name, bytes] : before) {
      // Only a backup that is gone altogether is put back here; one present with other bytes is
      // judged by the next loop.
      if (name.size() > 4 && name.substr(name.size() - 4) == ".BAK" && after.count(name) == 0) seen[name] = bytes;
    }
  }
  for (const auto& [name, bytes] : after) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.substr(dot) != ".BAK") continue;
    for (const auto& [original, originalBytes] : before) {
      // The names must agree up to and including the dot: for PAY.BAK that is "PAY.", which
      // PAY.DAT shares. A backup whose bytes are not those of the original stays as found, so a
      // half-written one still shows as a difference.
      if (original == name || original.compare(0, dot + 1, name, 0, dot + 1) != 0 || originalBytes != bytes) continue;
      auto older = before.find(name);
      if (older == before.end()) {
        seen.erase(name);
      } else {
        seen[name] = older->second;
      }
    }
  }
  return seen;
}

// Also given whole log lines, so it looks for the mark anywhere in the text.
bool isWorkName(const std::string& name) { return name.find(".$") != std::string::npos; }

Files withoutWorkNames(Files files) {
  std::erase_if(files, [](const auto& entry) { return isWorkName(entry.first); });
  return files;
}

std::string errnoName(int hostErrno) {
  return hostErrno == ENOSPC ? "ENOSPC" : hostErrno == EIO ? "EIO" : hostErrno == 0 ? "cut short" : "errno " + std::to_string(hostErrno);
}

}  // namespace

CleanRun runClean(const std::string& tail, const SetUpFiles& setUp) {
  CleanRun clean;
  TestPlatform p;
  setUp(p);
  // Read after the set-up, so only the task's own operations and bytes count.
  const long startOperations = p.files->operationCount();
  const std::int64_t startBytes = p.files->bytesWritten();
  p.files->keepOperationLog();
  const std::size_t startLog = p.files->operationLog().size();
  clean.status = p.run(tail);
  clean.operations = p.files->operationCount() - startOperations;
  clean.log.assign(p.files->operationLog().begin() + static_cast<std::ptrdiff_t>(startLog), p.files->operationLog().end());
  clean.bytes = p.files->bytesWritten() - startBytes;
  clean.files = filesIn(p);
  clean.printed = p.printer.printed();
  clean.screen = p.screenText();
  return clean;
}

std::vector<Fault> eachOperationFailing(long operations, const std::vector<int>& hostErrnos) {
  std::vector<Fault> faults;
  for (long n = 1; n <= operations; ++n) {
    for (int hostErrno : hostErrnos) {
      // Captured by value, because n and hostErrno are gone by the time the fault is armed.
      // mustFail stays false: a run that gets over the failed operation is judged by its files
      // instead.
      faults.push_back({"operation " + std::to_string(n) + " " + errnoName(hostErrno),
                        [=](FileSystem& fs) { fs.failOperation(n, hostErrno); }, false, n, hostErrno});
    }
  }
  return faults;
}

void runWithEachFault(const std::string& tail, const SetUpFiles& setUp, const std::vector<Fault>& faults,
                      const std::function<void(TestPlatform&, const Fault&, int status)>& check) {
  for (const Fault& fault : faults) {
    TestPlatform p;
    setUp(p);
    fault.arm(*p.files);
    const int status = p.run(tail);
    check(p, fault, status);
  }
}

RecoveryRuns recoverFromEachFailure(const RecoveryCase& c) {
  RecoveryRuns runs;
  Files before;
  {
    TestPlatform p;
    c.setUp(p);
    before = filesIn(p);
  }
  const CleanRun clean = runClean(c.tail, c.setUp);
  if (clean.status != 0) runs.problems.push_back(c.tail + " fails without a fault:\n" + clean.screen);
  const Files& finished = clean.files;

  std::vector<Fault> faults = eachOperationFailing(clean.operations, {ENOSPC, EIO});
  // Evenly over the bytes written, and closely over the last ones: the closing record and the
  // status block, or a format's table section.
  const std::int64_t bytes = clean.bytes;
  std::set<std::int64_t> positions;
  // For 1,600 bytes this gives 0, 100 and so on up to 1500. A short output maps several steps to
  // one position, which the set keeps once.
  for (int i = 0; i < 16 && bytes > 0; ++i) positions.insert(bytes * i / 16);
  // The smallest step back is 1, so each position lies before the end of the output and a
  // clean-length run has to reach it. That is why a byte fault with a host error sets mustFail.
  for (std::int64_t back : {300, 257, 256, 255, 100, 2, 1}) {
    if (bytes >= back) positions.insert(bytes - back);
  }
  for (std::int64_t at : positions) {
    for (int hostErrno : {ENOSPC, EIO, 0}) {
      faults.push_back({"byte " + std::to_string(at) + " " + errnoName(hostErrno),
                        [=](FileSystem& fs) { fs.failAfterBytes(at, hostErrno); }, hostErrno != 0, 0, hostErrno});
    }
  }

  runWithEachFault(c.tail, c.setUp, faults, [&](TestPlatform& p, const Fault& fault, int status) {
    const std::string where = c.tail + ", " + fault.what + ": ";
    ++runs.runs;
    const Files after = filesIn(p);
    if (status == 0) {
      if (fault.mustFail) runs.problems.push_back(where + "succeeds");
      // Operations count from 1, the log from 0. A byte fault has operation 0 and gets an empty
      // line, so it never excuses a leftover work file.
      const std::string failed = fault.operation > 0 && static_cast<std::size_t>(fault.operation) <= clean.log.size()
                                     ? clean.log[static_cast<std::size_t>(fault.operation - 1)]
                                     : "";
      const bool workFileMayStay = failed.rfind("remove ", 0) == 0 && isWorkName(failed);
      if (std::string d = workFileMayStay ? difference(withoutWorkNames(after), finished) : difference(after, finished);
          !d.empty()) {
        runs.problems.push_back(where + "succeeds with another result: " + d);
      }
      return;
    }
    ++runs.failed;
    if (!c.quietCheck && p.screenText().find("Task Canceled!") == std::string::npos) {
      runs.problems.push_back(where + "fails without a message");
    }
    const Files kept = backupsAsBefore(after, before, c.olderBackupMayGo);
    // Counts a failed run once, however many files it changed; the comparison below also finds
    // added names.
    for (const auto& [name, original] : before) {
      auto it = kept.find(name);
      if (it == kept.end() || it->second != original) {
        ++runs.lostOriginals;
        break;
      }
    }
    if (std::string d = difference(kept, before); !d.empty()) runs.problems.push_back(where + "after the failure " + d);
    // The user runs the task again, with room now.
    if (p.run(c.tail) != 0) {
      runs.problems.push_back(where + "the rerun fails:\n" + p.screenText());
    } else if (std::string d = difference(filesIn(p), finished); !d.empty()) {
      runs.problems.push_back(where + "the rerun gives another result: " + d);
    }
  });
  return runs;
}

}  // namespace bramble::fixture
