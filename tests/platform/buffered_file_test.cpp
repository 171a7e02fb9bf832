// Buffered reading and writing: every byte in order whatever the piece boundaries, records
// seen in place, and pieces that stay on page boundaries of the file.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/buffered_file.h"
#include "test_platform.h"

namespace bramble::fixture {
namespace {

// The letters advance by 7 and shift one further after each 251 bytes: byte 0 is 'a', byte 1 is
// 'h', byte 251 is 'q' where the plain step would give 'p'. The text thus repeats only after 26 *
// 251 = 6526 bytes, so a 4096-byte page put in another's place shows up in a comparison.
std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return bytes;
}

TEST(BufferedReader, ViewsEveryRecordWhereverThePiecesEnd) {
  TestPlatform t;
  const std::string bytes = patterned(20000);
  t.writeFile("A.DE", bytes);
  struct Case {
    std::int64_t start;
    // Pieces run from far larger than a record to smaller than one. With pieces of 7 and records
    // of 3, a record often spans two pieces, and with 1000 and 1028 no piece can hold a whole
    // record, yet each view must still give one unbroken run of bytes.
    std::size_t piece;
    std::size_t record;
  } cases[] = {
      {0, 256 * 1024, 1028}, {0, 4096, 1028}, {0, 1000, 1028}, {0, 7, 3},
      {5000, 4096, 1028},    {4096, 512, 4096}, {5000, 16, 10},    {19999, 4096, 10}, {30000, 4096, 10},
  };
  for (const Case& c : cases) {
    const std::string where = "start " + std::to_string(c.start) + ", piece " + std::to_string(c.piece) +
                              ", record " + std::to_string(c.record);
    File file;
    ASSERT_EQ(t.files->open("A.DE", OpenMode::kRead, file), kOk);
    BufferedReader in(file, c.start, c.piece);
    std::string seen;
    for (;;) {
      EXPECT_EQ(in.position(), c.start + static_cast<std::int64_t>(seen.size())) << where;
      const char* record = nullptr;
      std::size_t got = 0;
      ASSERT_EQ(in.view(c.record, record, got), kOk) << where;
      seen.append(record, got);
      // A short record marks the end. From 5000 the 15000 bytes left are exactly 1500 records of
      // 10, so there the loop ends on a view of 0 bytes.
      if (got < c.record) break;
    }
    // A start past the end, 30000, is cut to 20000: substr gives an empty string at the size
    // itself but throws beyond it.
    const auto from = static_cast<std::size_t>(std::min<std::int64_t>(c.start, 20000));
    EXPECT_EQ(seen, bytes.substr(from)) << where;
    // Set to 1 so that a view at the end that leaves the count untouched is noticed. Reading on
    // past the end is no error.
    std::size_t got = 1;
    const char* none = nullptr;
    EXPECT_EQ(in.view(c.record, none, got), kOk);
    EXPECT_EQ(got, 0u) << where;
  }
}

TEST(BufferedReader, ReadsAndViewsMixedAndReportsAFailedPiece) {
  TestPlatform t;
  const std::string bytes = patterned(10000);
  t.writeFile("A.DE", bytes);
  File file;
  ASSERT_EQ(t.files->open("A.DE", OpenMode::kRead, file), kOk);
  BufferedReader in(file, 10, 4096);
  char head[100];
  std::size_t got = 0;
  ASSERT_EQ(in.read(head, sizeof head, got), kOk);
  EXPECT_EQ(std::string(head, got), bytes.substr(10, 100));
  const char* record = nullptr;
  // The 100 bytes read took the position from 10 to 110, so this view covers 110 to 4110 and
  // crosses the page boundary at 4096.
  ASSERT_EQ(in.view(4000, record, got), kOk);
  EXPECT_EQ(std::string(record, got), bytes.substr(110, 4000));
  t.files->failOperation(1, EIO);  // the piece from 8192 on
  // This view needs the bytes 4110 to 8206, so it has to fetch the next piece. The failure must
  // not move the position: the view after it starts at 4110 again.
  EXPECT_EQ(in.view(4096, record, got), kDeviceIoError);
  ASSERT_EQ(in.view(4096, record, got), kOk);  // read again once the failure has passed
  EXPECT_EQ(std::string(record, got), bytes.substr(4110, 4096));
}

// B.DE, empty, open for writing.
File emptyFile(TestPlatform& t) {
  t.writeFile("B.DE", "");
  File file;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and compiles only in a void
  // function.
  EXPECT_EQ(t.files->open("B.DE", OpenMode::kReadWrite, file), kOk);
  return file;
}

// Writes `bytes` from `start` through a writer of pieces of `piece` bytes, in steps of `step`
// bytes that alternate between `write` and `room`, flushing after every `flushEvery` steps.
void writeInSteps(TestPlatform& t, const std::string& bytes, std::int64_t start, std::size_t piece, std::size_t step,
                  int flushEvery) {
  File file;
  ASSERT_EQ(t.files->open("B.DE", OpenMode::kReadWrite, file), kOk);
  BufferedWriter out(file, start, piece);
  int steps = 0;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    const std::size_t count = std::min(step, bytes.size() - at);
    if (steps % 2 == 0) {
      EXPECT_EQ(out.write(bytes.data() + at, count), kOk);
    } else {
      char* room = nullptr;
      // The writer hands out a place for count bytes, and the caller fills it afterwards. The
      // position already includes them, as the check below shows, so they must be filled in before
      // the next call.
      EXPECT_EQ(out.room(count, room), kOk);
      bytes.copy(room, count, at);
    }
    if (++steps % flushEvery == 0) {
      EXPECT_EQ(out.flush(), kOk);
    }
    EXPECT_EQ(out.position(), start + static_cast<std::int64_t>(at + count));
  }
  // Sends out what the last regular flush left behind. With steps of 1028 and a flush every 1000
  // steps, the 59 steps never reach one, and this is the only flush.
  EXPECT_EQ(out.flush(), kOk);
}

TEST(BufferedWriter, WritesEveryByteInPiecesThatStartOnPages) {
  struct Case {
    std::int64_t start;
    std::size_t piece;
    std::size_t step;
    int flushEvery;
  } cases[] = {
      {0, 16384, 1028, 1000}, {0, 16384, 1028, 7}, {100, 8192, 4096, 3}, {5000, 4096, 999, 2}, {0, 16, 1000, 5},
      // a piece smaller than the start's place on its page: nothing before the start is touched
      {5000, 100, 37, 3},     {4999, 16, 1000, 5},
  };
  for (const Case& c : cases) {
    const std::string where = "start " + std::to_string(c.start) + ", piece " + std::to_string(c.piece) +
                              ", step " + std::to_string(c.step) + ", flush " + std::to_string(c.flushEvery);
    TestPlatform t;
    // The dashes stand for data already in the file. They must come back unchanged even where the
    // start, such as 5000, lies 904 bytes into its page.
    t.writeFile("B.DE", std::string(static_cast<std::size_t>(c.start), '-'));
    const std::string bytes = patterned(60000);
    writeInSteps(t, bytes, c.start, c.piece, c.step, c.flushEvery);
    EXPECT_EQ(t.readFile("B.DE"), std::string(static_cast<std::size_t>(c.start), '-') + bytes) << where;
  }
}

TEST(BufferedWriter, AFlushLeavesTheNextPieceOnItsPage) {
  TestPlatform t;
  File file = emptyFile(t);
  BufferedWriter out(file, 0, 8192);
  const std::string bytes = patterned(30000);
  ASSERT_EQ(out.write(bytes.substr(0, 5000)), kOk);
  ASSERT_EQ(out.flush(), kOk);
  // The piece after the flush goes out from the page the flush ended in: 4096 + 8192.
  const std::int64_t before = t.files->bytesWritten();
  ASSERT_EQ(out.write(bytes.substr(5000, 7288)), kOk);
  // 5000 + 7288 = 12288 fills the piece exactly, but a full piece waits in memory until another
  // byte needs room.
  EXPECT_EQ(t.files->bytesWritten(), before);
  ASSERT_EQ(out.write(bytes.substr(12288, 1)), kOk);
  // Only the 7288 new bytes go out; those from 4096 to 5000, written by the flush, are not sent
  // again.
  EXPECT_EQ(t.files->bytesWritten(), before + 12288 - 5000);
  ASSERT_EQ(out.write(bytes.substr(12289)), kOk);
  ASSERT_EQ(out.flush(), kOk);
  EXPECT_EQ(t.readFile("B.DE"), bytes);
}

TEST(BufferedWriter, AFailureIsReportedFromThenOnUntilTriedAgain) {
  TestPlatform t;
  File file = emptyFile(t);
  BufferedWriter out(file, 0, 4096);
  const std::string bytes = patterned(5000);
  char* room = nullptr;
  ASSERT_EQ(out.room(4096, room), kOk);
  bytes.copy(room, 4096);
  t.files->failOperation(1, ENOSPC);
  EXPECT_EQ(out.room(904, room), kDiskFull);  // the full piece is not written, and no room given
  // Just one operation was made to fail, so this call and the flush report the remembered error.
  // The refused bytes must not be kept, or they would be in the file twice after the retry.
  EXPECT_EQ(out.write(bytes.substr(4096)), kDiskFull);
  EXPECT_EQ(out.flush(), kDiskFull);
  out.retry();
  // Asking for room now writes the full piece of 4096 that failed before, then gives space for the
  // remaining 904.
  ASSERT_EQ(out.room(904, room), kOk);
  bytes.copy(room, 904, 4096);
  ASSERT_EQ(out.flush(), kOk);
  EXPECT_EQ(t.readFile("B.DE"), bytes);
}

}  // namespace
}  // namespace bramble::fixture
