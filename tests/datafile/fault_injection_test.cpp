// Every file operation of SELECT made to fail in turn: the source stays whole, the failure is
// reported and the run ends with status 1. (The tasks that rewrite a file have their own table.)
#include <gtest/gtest.h>

#include <cerrno>

#include "frame/messages.h"
#include "task_support.h"

namespace bramble::fixture {
namespace {

struct Case {
  std::string tail;
  std::string input;  // the user's file
  std::string bytes;
};

// The file operations of the data-file check of `name`.
long checkOperations(const std::string& name, const std::string& bytes) {
  TestPlatform t;
  t.writeFile(name, bytes);
  long before = t.files->operationCount();
  DataFileInfo info;
  readDataFileInfo(*t.files, name, info);
  return t.files->operationCount() - before;
}

std::vector<Case> cases() {
  return {
      {"SELECT X Y 2 120", "X.DE", pieceDataFile(true, true)},
      {"SELECT X Y 1 150", "X.DE", pieceDataFile(false, false)},
  };
}

TEST(FaultInjection, EveryFailedOperationLeavesTheDataWhole) {
  for (const Case& c : cases()) {
    long operations = 0;
    {
      TestPlatform t;
      t.writeFile(c.input, c.bytes);
      long before = t.files->operationCount();
      ASSERT_EQ(t.run(c.tail), 0) << c.tail << t.screenText();
      operations = t.files->operationCount() - before;
      ASSERT_GT(operations, 5) << c.tail;
    }
    // The last operation is the way out, back to the start directory; the task is done by then.
    for (long n = 1; n <= operations; ++n) {
      for (int hostErrno : {ENOSPC, EIO}) {
        TestPlatform t;
        t.writeFile(c.input, c.bytes);
        t.files->failOperation(n, hostErrno);
        const int status = t.run(c.tail);
        const std::string where = c.tail + ", operation " + std::to_string(n) + (hostErrno == EIO ? " EIO" : " ENOSPC");
        auto after = filesIn(t.dir);
        for (const auto& [name, bytes] : after) {
          EXPECT_EQ(name.find(".$"), std::string::npos) << where << ": left " << name;
        }
        if (n == operations) {
          EXPECT_EQ(status, 0) << where;
          continue;
        }
        EXPECT_EQ(status, 1) << where;
        EXPECT_EQ(after[c.input], c.bytes) << where;
        const std::string message = messageText(errorFromErrno(hostErrno), "", {}, MessageMode::kDelete);
        EXPECT_NE(t.screenText().find(message + "\nTask Canceled!"), std::string::npos) << where << "\n" << t.screenText();
        // A failure of the copy itself, after the data-file check and the target-name search,
        // says that the copy is not complete.
        const bool inTask = n > checkOperations(c.input, c.bytes) + 1;
        EXPECT_EQ(t.screenText().find("Copy not completed!\n" + message) != std::string::npos, inTask) << where;
      }
    }
  }
}

}  // namespace
}  // namespace bramble::fixture
