#include "fault_injection.h"

#include <cerrno>

#include "test_platform.h"

namespace bramble::fixture {

FaultRuns failEachOperation(const std::function<void(TestPlatform&)>& setUp, const Rewrite& rewrite,
                            const std::function<std::string(TestPlatform&)>& after) {
  FaultRuns runs;
  auto problem = [&](long n, const std::string& what) {
    runs.problems.push_back(rewrite.tail + ", operation " + std::to_string(n) + ": " + what);
  };
  auto checkAfter = [&](TestPlatform& p, long n) {
    if (!after) return;
    if (std::string found = after(p); !found.empty()) problem(n, found);
  };
  std::string finished;
  long operations = 0;
  {
    TestPlatform p;
    setUp(p);
    const long before = p.files->operationCount();
    if (p.run(rewrite.tail) != 0) problem(0, "fails without a failing operation");
    operations = p.files->operationCount() - before;
    finished = p.readFile(rewrite.file);
    checkAfter(p, 0);
  }
  for (long n = 1; n <= operations; ++n) {
    TestPlatform p;
    setUp(p);
    p.files->failOperation(n, EIO);
    if (p.run(rewrite.tail) == 0) {
      if (p.readFile(rewrite.file) != finished) problem(n, "succeeds with another result");
    } else {
      ++runs.failed;
      if (p.screenText().find("Task Canceled!") == std::string::npos) problem(n, "fails without a message");
      const std::string& kept = p.fileExists(rewrite.backup) ? rewrite.backup : rewrite.file;
      if (p.readFile(kept) != rewrite.original) problem(n, "the original is not in " + kept);
    }
    checkAfter(p, n);
  }
  return runs;
}

}  // namespace bramble::fixture
