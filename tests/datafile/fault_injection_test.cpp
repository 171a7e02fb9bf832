// Every file operation of every data-file task made to fail in turn: the user's data stays
// whole, the failure is reported and the run ends with status 1.
#include <gtest/gtest.h>

#include <cerrno>

#include "frame/messages.h"
#include "task_support.h"

namespace bramble::fixture {
namespace {

// A data file of more than one read piece, with deleted records and a verification position.
std::string bigDataFile(bool statusBlock, bool crLf) {
  DataFileSpec spec;
  spec.recLength = 1000;
  spec.formatCodes = true;
  spec.crLf = crLf;
  spec.statusBlock = statusBlock;
  spec.records = numberedRecords(150, {2, 70, 149});
  spec.verifiedCount = 100;
  spec.verifyPosition = 100;
  return buildDataFile(spec);
}

std::string menuFile() {
  DataFileSpec spec;
  for (int i = 0; i < 900; ++i) spec.records.push_back(Record{i % 7 == 0 ? "O GROUP" : "COMMAND", "01"});
  return buildDataFile(spec);
}

std::string textFile() {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "LINE " + std::to_string(i) + " OF THE IMPORTED TEXT\r\n";
  return text;
}

struct Case {
  std::string tail;
  std::string input;  // the user's file
  std::string bytes;
  bool backedUp;       // the task moves the input to X.BAK
  bool silentCheck = false;  // a failure of the data-file check is not shown (MENUSPC)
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
      {"PURGE X", "X.DE", bigDataFile(true, false), false},
      {"PURGE X", "X.DE", bigDataFile(false, true), false},
      {"SELECT X Y 2 120", "X.DE", bigDataFile(true, true), false},
      {"CONVERT X.TXT 60", "X.TXT", textFile(), true},
      {"CONVERT X.TXT 998 Y", "X.TXT", bigDataFile(false, false), true},
      {"CHGLEN X 500", "X.DE", bigDataFile(true, true), true},
      {"INSERT X", "X.DE", bigDataFile(true, false), true},
      {"REMOVE X", "X.DE", bigDataFile(false, true), true},
      {"MENUSPC MENU", "MENU.DE", menuFile(), false, true},
  };
}

TEST(FaultInjection, EveryFailedOperationLeavesTheDataWhole) {
  for (const Case& c : cases()) {
    const long silentOps = c.silentCheck ? checkOperations(c.input, c.bytes) : 0;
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
        const std::string base = c.input.substr(0, c.input.find('.'));
        const bool whole = after[c.input] == c.bytes || (c.backedUp && after[base + ".BAK"] == c.bytes);
        EXPECT_TRUE(whole) << where;
        const std::string message = messageText(errorFromErrno(hostErrno), "", {}, MessageMode::kDelete);
        const bool shown = t.screenText().find(message + "\nTask Canceled!") != std::string::npos;
        EXPECT_EQ(shown, n > silentOps) << where << "\n" << t.screenText();
        if (c.tail.rfind("SELECT", 0) == 0) {
          // A failure of the copy itself, after the data-file check and the target-name search,
          // says that the copy is not complete.
          const bool inTask = n > checkOperations(c.input, c.bytes) + 1;
          EXPECT_EQ(t.screenText().find("Copy not completed!\n" + message) != std::string::npos, inTask) << where;
        }
      }
    }
  }
}

}  // namespace
}  // namespace bramble::fixture
