#include "datafile/menuspc.h"

#include <cstring>
#include <limits>

#include "datafile/record_io.h"
#include "frame/context.h"
#include "frame/messages.h"
#include "frame/rewrite.h"
#include "platform/cp437.h"

namespace bramble {
namespace {

constexpr int kMenuRecordLength = 80;
constexpr char kGroupHead = 'O';
constexpr int kMostCounted = 99;
constexpr std::size_t kCountColumn = 78;  // columns 79-80

// The number of command lines after each group head, in file order, at most 99 each. Records
// before the first head count towards nothing.
ErrorCode countGroups(const DataFileInfo& info, File& file, std::vector<int>& counts) {
  BufferedReader in(file);
  for (int r = 1; r <= info.totalRecords(); ++r) {
    const char* record = nullptr;
    if (ErrorCode code = viewWholeRecord(in, static_cast<std::size_t>(info.physLength), record)) return code;
    if (record[0] == kGroupHead) {
      counts.push_back(0);
    } else if (!counts.empty() && counts.back() < kMostCounted) {
      ++counts.back();
    }
  }
  return kOk;
}

// Copies `source` to `target` with each head's count in its last two data columns.
ErrorCode writeCounts(const DataFileInfo& info, const std::vector<int>& counts, File& source, File& target) {
  const auto P = static_cast<std::size_t>(info.physLength);
  BufferedReader in(source);
  BufferedWriter out(target);
  out.writeBackEvery(kWriteBackStep);
  std::size_t group = 0;
  for (int r = 1; r <= info.totalRecords(); ++r) {
    const char* record = nullptr;
    char* copy = nullptr;
    if (ErrorCode code = viewWholeRecord(in, P, record)) return code;
    if (ErrorCode code = out.room(P, copy)) return code;
    std::memcpy(copy, record, P);
    if (record[0] == kGroupHead && group < counts.size()) {
      int k = counts[group++];
      copy[kCountColumn] = k < 10 ? ' ' : static_cast<char>('0' + k / 10);
      copy[kCountColumn + 1] = static_cast<char>('0' + k % 10);
    }
  }
  // the closing record, status block and whatever follows stay as they are
  if (ErrorCode code = copyRest(in, out, std::numeric_limits<std::int64_t>::max())) return code;
  return out.flush();
}

}  // namespace

void menuSpecTask(Context& ctx) {
  const std::string& name = ctx.params.fileName;
  const DataFileInfo& info = ctx.dataFile;
  if (info.recLength != kMenuRecordLength) {
    ctx.errorReported = true;  // not shown: the menu system runs this unattended
    ctx.taskFailed = true;
    return;
  }
  if (!recordCountFits(ctx, info.totalRecords())) return;

  File& source = ctx.taskFile;
  setPair(ctx, 6);
  ctx.os.screen.writeLine(cp437ForDisplay(name + " Command lines are being counted."));
  setPair(ctx, 4);
  std::vector<int> counts;
  ErrorCode code = countGroups(info, source, counts);
  // The counted file is written beside the original and takes its place when complete.
  if (code == kOk) {
    code = rewriteFile(ctx, {name, "", ""}, source,
                       [&](File& target) { return writeCounts(info, counts, source, target); });
  }
  if (code != kOk) giveUpUnchanged(ctx, code, name, name);
}

}  // namespace bramble
