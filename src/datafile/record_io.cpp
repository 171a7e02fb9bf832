#include "datafile/record_io.h"

#include <algorithm>

#include "frame/console.h"
#include "frame/context.h"
#include "frame/messages.h"
#include "platform/host_session.h"

namespace bramble {

ErrorCode readWholeRecord(BufferedReader& in, std::vector<char>& record) {
  std::size_t got = 0;
  if (ErrorCode code = in.read(record.data(), record.size(), got)) return code;
  return got == record.size() ? kOk : kInputPastEnd;
}

ErrorCode readPaddedRecord(BufferedReader& in, std::vector<char>& record) {
  std::size_t got = 0;
  if (ErrorCode code = in.read(record.data(), record.size(), got)) return code;
  std::fill(record.begin() + static_cast<std::ptrdiff_t>(got), record.end(), '\0');
  return kOk;
}

ErrorCode writeNuls(BufferedWriter& out, std::int64_t count) {
  static const char kZeros[4096] = {};
  while (count > 0) {
    auto piece = static_cast<std::size_t>(std::min<std::int64_t>(count, sizeof kZeros));
    if (ErrorCode code = out.write(kZeros, piece)) return code;
    count -= static_cast<std::int64_t>(piece);
  }
  return kOk;
}

ErrorCode finishWithStatusBlock(BufferedWriter& out, File& file, const StatusBlock& block) {
  std::int64_t dataEnd = out.position();
  std::int64_t blockStart = (newStatusBlockIndex(dataEnd) - 1) * kStatusBlockSize;
  if (blockStart >= dataEnd) {
    if (ErrorCode code = writeNuls(out, blockStart - dataEnd)) return code;
    if (ErrorCode code = out.write(block.data(), block.size())) return code;
    return out.flush();
  }
  // One byte past a block boundary: the status block covers the last byte written.
  if (ErrorCode code = out.flush()) return code;
  return file.writeAt(blockStart, block.data(), block.size());
}

namespace {

// A new file beside the one it is to replace.
struct Replacement {
  std::string name;  // DOS path
  std::string hostName;
  File file;
  bool created = false;
};

ErrorCode createReplacement(FileSystem& files, const std::string& target, Replacement& replacement) {
  const std::string stem = baseName(target);
  for (int n = 0; n < 100 && replacement.name.empty(); ++n) {
    std::string candidate = stem + ".$" + (n < 10 ? "0" : "") + std::to_string(n);
    if (!files.exists(candidate)) replacement.name = candidate;
  }
  if (replacement.name.empty()) return kFileAlreadyExists;
  if (ErrorCode code = files.resolve(replacement.name, replacement.hostName)) return code;
  registerTemporaryFile(replacement.hostName);
  ErrorCode code = files.open(replacement.name, OpenMode::kCreate, replacement.file);
  replacement.created = code == kOk;
  return code;
}

ErrorCode commitReplacement(FileSystem& files, Replacement& replacement, const std::string& target) {
  if (ErrorCode code = replacement.file.sync()) return code;
  if (ErrorCode code = replacement.file.close()) return code;
  return files.replace(replacement.name, target);
}

}  // namespace

ErrorCode rewriteFile(FileSystem& files, const std::string& target, File& source,
                      const std::function<ErrorCode(File&)>& write) {
  Replacement replacement;
  ErrorCode code = createReplacement(files, target, replacement);
  if (code == kOk) code = write(replacement.file);
  ErrorCode closed = source.close();
  if (code == kOk) code = closed;
  if (code == kOk) code = commitReplacement(files, replacement, target);
  if (code != kOk && replacement.created) {
    replacement.file.close();
    files.remove(replacement.name);
  }
  if (!replacement.hostName.empty()) forgetTemporaryFile(replacement.hostName);
  return code;
}

bool recordCountFits(Context& ctx, std::int64_t records) {
  if (records <= kMaxRecords) return true;
  if (ctx.params.commandWord == "MENUSPC") {
    ctx.errorReported = true;
    ctx.taskFailed = true;
  } else {
    giveUp(ctx, kTooManyRecords, ctx.params.fileName);
  }
  return false;
}

}  // namespace bramble
