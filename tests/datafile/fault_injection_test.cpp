// Every file operation of SELECT made to fail in turn: the source stays whole, the failure is
// reported and the run ends with status 1. (The tasks that rewrite a file have their own table.)
#include <gtest/gtest.h>

#include <cerrno>

#include "fault_injection.h"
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
  EXPECT_EQ(readDataFileInfo(*t.files, name, info), kOk) << name;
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
    const SetUpFiles setUp = [&](TestPlatform& t) { t.writeFile(c.input, c.bytes); };
    const CleanRun clean = runClean(c.tail, setUp);
    ASSERT_EQ(clean.status, 0) << c.tail << clean.screen;
    const long operations = clean.operations;
    ASSERT_GT(operations, 5) << c.tail;
    // The last operation is the way out, back to the start directory; the task is done by then.
    runWithEachFault(c.tail, setUp, eachOperationFailing(operations, {ENOSPC, EIO}),
                     [&](TestPlatform& t, const Fault& fault, int status) {
      const std::string where = c.tail + ", " + fault.what;
      auto after = filesIn(t);
      for (const auto& [name, bytes] : after) {
        EXPECT_EQ(name.find(".$"), std::string::npos) << where << ": left " << name;
      }
      if (fault.operation == operations) {
        EXPECT_EQ(status, 0) << where;
        return;
      }
      EXPECT_EQ(status, 1) << where;
      EXPECT_EQ(after[c.input], c.bytes) << where;
      const std::string message = messageText(errorFromErrno(fault.hostErrno), "", {}, MessageMode::kDelete);
      EXPECT_NE(t.screenText().find(message + "\nTask Canceled!"), std::string::npos) << where << "\n" << t.screenText();
      // A failure of the copy itself, after the data-file check and the target-name search,
      // says that the copy is not complete.
      const bool inTask = fault.operation > checkOperations(c.input, c.bytes) + 1;
      EXPECT_EQ(t.screenText().find("Copy not completed!\n" + message) != std::string::npos, inTask) << where;
    });
  }
}

}  // namespace
}  // namespace bramble::fixture
