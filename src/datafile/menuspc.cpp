#include "datafile/menuspc.h"

#include "datafile/record_io.h"
#include "frame/context.h"
#include "frame/messages.h"
#include "frame/rewrite.h"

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
  std::vector<char> record(static_cast<std::size_t>(info.physLength));
  for (int r = 1; r <= info.totalRecords(); ++r) {
    if (ErrorCode code = readWholeRecord(in, record)) return code;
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
  BufferedReader in(source);
  BufferedWriter out(target);
  std::vector<char> record(static_cast<std::size_t>(info.physLength));
  std::size_t group = 0;
  for (int r = 1; r <= info.totalRecords(); ++r) {
    if (ErrorCode code = readWholeRecord(in, record)) return code;
    if (record[0] == kGroupHead && group < counts.size()) {
      int k = counts[group++];
      record[kCountColumn] = k < 10 ? ' ' : static_cast<char>('0' + k / 10);
      record[kCountColumn + 1] = static_cast<char>('0' + k % 10);
    }
    if (ErrorCode code = out.write(record.data(), record.size())) return code;
  }
  std::size_t got = 0;
  do {  // the closing record, status block and whatever follows stay as they are
    if (ErrorCode code = in.read(record.data(), record.size(), got)) return code;
    if (ErrorCode code = out.write(record.data(), got)) return code;
  } while (got == record.size());
  return out.flush();
}

}  // namespace

void menuSpecTask(Context& ctx) {
  const std::string& name = ctx.params.fileName;
  const DataFileInfo& info = ctx.dataFile;
  FileSystem& files = ctx.os.files;
  if (info.recLength != kMenuRecordLength) {
    ctx.errorReported = true;  // not shown: the menu system runs this unattended
    ctx.taskFailed = true;
    return;
  }
  if (!recordCountFits(ctx, info.totalRecords())) return;

  // Opened for writing too, although only read, so that a write-protected file stays untouched.
  File source;
  ErrorCode code = files.open(name, OpenMode::kReadWrite, source);
  if (code == kOk) {
    setPair(ctx, 6);
    ctx.os.screen.writeLine(name + " Command lines are being counted.");
    setPair(ctx, 4);
  }
  std::vector<int> counts;
  if (code == kOk) code = countGroups(info, source, counts);
  // The counted file is written beside the original and takes its place when complete.
  if (code == kOk) {
    code = rewriteFile(files, {name, "", ""}, [&](File& target) { return writeCounts(info, counts, source, target); });
  }
  if (code != kOk) giveUpUnchanged(ctx, code, name, name);
}

}  // namespace bramble
