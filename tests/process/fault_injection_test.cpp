// Every file operation of a PROCESS and of a DELETE made to fail in turn: a source is either as
// it was, or marked and all its records are in the output; DELETE removes nothing that did not
// pass its checks; the failure is reported and the run ends with status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "frame/messages.h"
#include "process_support.h"

namespace bramble::fixture {
namespace {

constexpr float kToday = 261223;

struct Source {
  std::string name;
  DataFileSpec spec;
  std::string bytes;
};

std::vector<Source> sources() {
  DataFileSpec big;  // more than one read piece and several pieces of output
  big.formatCodes = true;
  big.crLf = true;
  big.records = numberedRecords(450, {2, 200, 449});
  big.fileStatus = "KVB ";
  DataFileSpec small;
  small.crLf = true;
  small.records = numberedRecords(30, {5});
  for (Record& record : small.records) record.data.replace(1, 6, "SECOND");  // told apart from the first's
  small.fileStatus = "KV  ";
  return {{"PAYA.DE", big, buildDataFile(big)}, {"PAYB.DE", small, buildDataFile(small)}};
}

// The number of leading bytes of `text` that `prefix` shares with it.
std::size_t sharedPrefix(const std::string& text, const std::string& prefix) {
  std::size_t n = 0;
  while (n < text.size() && n < prefix.size() && text[n] == prefix[n]) ++n;
  return n;
}

// The file operations of one run that nothing fails, which ends with `status`.
long operationsOf(const std::string& tail, const std::vector<Source>& files, int status) {
  TestPlatform t;
  for (const Source& s : files) t.writeFile(s.name, s.bytes);
  const long before = t.files->operationCount();
  EXPECT_EQ(t.run(tail), status) << tail << "\n" << t.screenText();
  return t.files->operationCount() - before;
}

// True when `text` was shown: on row 25 while the run was on, or on the screen at its end.
bool shown(const TestPlatform& t, const MessageRow& row, const std::string& text) {
  return t.screenText().find(text) != std::string::npos ||
         std::find(row.texts.begin(), row.texts.end(), text) != row.texts.end();
}

TEST(ProcessFaults, EveryFailedOperationLeavesTheSourcesWhole) {
  const std::vector<Source> files = sources();
  const std::string tail = "PROCESS OUT PAY*";
  const long operations = operationsOf(tail, files, 0);
  ASSERT_GT(operations, 10);
  bool flushedRecordsKept = false;
  // The last operation is the way out, back to the start directory; the task is done by then.
  for (long n = 1; n <= operations; ++n) {
    for (int hostErrno : {EIO, ENOSPC}) {
      TestPlatform t;
      MessageRow messages(t);
      for (const Source& s : files) t.writeFile(s.name, s.bytes);
      t.files->failOperation(n, hostErrno);
      const int status = t.run(tail);
      const std::string where = "operation " + std::to_string(n) + (hostErrno == EIO ? " EIO" : " ENOSPC");
      std::string out = t.readFile("OUT");

      std::map<std::string, bool> marked;
      for (const Source& s : files) {
        const std::string now = t.readFile(s.name);
        marked[s.name] = now == markedAs(s.bytes, s.spec.fileStatus.substr(0, 3) + "P", kToday);
        EXPECT_TRUE(marked[s.name] || now == s.bytes) << where << ": " << s.name << " changed";
      }
      // The output: records of the first file, then records of the second; all of a marked one.
      if (!out.empty() && out.back() == '\x1a' && out.size() % 82 == 1) out.pop_back();
      const std::string first = outputOf(files[0].spec, 80, true);
      const std::string second = outputOf(files[1].spec, 80, true);
      const std::size_t ofFirst = sharedPrefix(out, first) / 82 * 82;
      const std::size_t ofSecond = sharedPrefix(out.substr(ofFirst), second);
      EXPECT_EQ(ofFirst + ofSecond, out.size()) << where << ": the output holds something else";
      if (marked["PAYA.DE"]) {
        EXPECT_EQ(ofFirst, first.size()) << where;
      }
      if (marked["PAYB.DE"]) {
        EXPECT_EQ(ofSecond, second.size()) << where;
      }
      if (!marked["PAYA.DE"] && marked["PAYB.DE"] && ofFirst > 0) flushedRecordsKept = true;

      if (n == operations) {
        EXPECT_EQ(status, 0) << where;
        continue;
      }
      EXPECT_EQ(status, 1) << where;
      const std::string message = messageText(errorFromErrno(hostErrno), "", {}, MessageMode::kProcess);
      EXPECT_TRUE(shown(t, messages, message)) << where << "\n" << t.screenText();
    }
  }
  // A first file that failed after some of its records were written leaves them for the
  // second file's to follow, rather than being overwritten by a new output.
  EXPECT_TRUE(flushedRecordsKept);
}

TEST(DeleteFaults, EveryFailedOperationDeletesOnlyWhatPassedItsChecks) {
  std::vector<Source> files = sources();
  DataFileSpec unfinished;
  unfinished.records = numberedRecords(3);
  unfinished.fileStatus = "K   ";
  files.push_back({"PAYC.DE", unfinished, buildDataFile(unfinished)});
  const std::string tail = "DELETE PAY* KV";
  const long operations = operationsOf(tail, files, 1);  // the third is refused
  ASSERT_GT(operations, 5);
  std::vector<std::string> log;  // the operations of a run without a fault
  {
    TestPlatform t;
    for (const Source& s : files) t.writeFile(s.name, s.bytes);
    t.files->keepOperationLog();
    t.run(tail);
    log = t.files->operationLog();
  }
  ASSERT_EQ(static_cast<long>(log.size()), operations);
  for (long n = 1; n <= operations; ++n) {
    TestPlatform t;
    MessageRow messages(t);
    for (const Source& s : files) t.writeFile(s.name, s.bytes);
    t.files->failOperation(n, EIO);
    const int status = t.run(tail);
    const std::string where = "operation " + std::to_string(n);
    for (const Source& s : files) {
      const bool gone = !t.fileExists(s.name);
      EXPECT_TRUE(gone || t.readFile(s.name) == s.bytes) << where << ": " << s.name << " changed";
    }
    EXPECT_EQ(t.readFile("PAYC.DE"), files[2].bytes) << where;
    EXPECT_EQ(status, 1) << where;
    // a file is let go once it is deleted or refused: nothing of it is left to fail
    const bool lettingGo = log[static_cast<std::size_t>(n - 1)].rfind("close ", 0) == 0;
    if (n < operations && !lettingGo) {
      EXPECT_TRUE(shown(t, messages, "Device I/O Error!  Diskette may be bad.")) << where;
    }
  }
}

}  // namespace
}  // namespace bramble::fixture
