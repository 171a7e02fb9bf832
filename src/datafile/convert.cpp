#include "datafile/convert.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "datafile/record_io.h"
#include "frame/console.h"
#include "frame/context.h"
#include "frame/messages.h"
#include "frame/rewrite.h"
#include "platform/dos_names.h"

namespace bramble {
namespace {

constexpr std::size_t kHeadLength = 1028;

// The lines of a text, each up to CR LF (or LF, for a text of the host's form), read a large
// piece at a time. An end-of-file mark (SUB) ends the text; a CR without LF is part of its line.
class LineReader {
 public:
  LineReader(File& file, bool lineFeedEnds)
      : file_(file), buffer_(kDefaultBufferSize), lineFeedEnds_(lineFeedEnds) {}

  // The next line's first `keep` characters into `line`, the rest of it skipped; `got` is
  // false at the end of the text.
  ErrorCode next(std::size_t keep, std::string& line, bool& got) {
    line.clear();
    got = false;
    for (;;) {
      if (pos_ == end_) {
        if (ErrorCode code = fill()) return code;
        if (pos_ == end_) break;
      }
      if (lineFeedEnds_) {
        const char* from = buffer_.data() + pos_;
        const auto* lf = static_cast<const char*>(std::memchr(from, '\n', end_ - pos_));
        std::size_t upTo = lf == nullptr ? end_ : static_cast<std::size_t>(lf - buffer_.data());
        append(line, keep, from, upTo - pos_);
        got = true;
        pos_ = lf == nullptr ? end_ : upTo + 1;
        if (lf != nullptr) return kOk;
        continue;
      }
      if (pendingCr_) {
        pendingCr_ = false;
        if (buffer_[pos_] == '\n') {
          ++pos_;
          got = true;
          return kOk;
        }
        append(line, keep, "\r", 1);
      }
      const char* from = buffer_.data() + pos_;
      const auto* cr = static_cast<const char*>(std::memchr(from, '\r', end_ - pos_));
      std::size_t upTo = cr == nullptr ? end_ : static_cast<std::size_t>(cr - buffer_.data());
      append(line, keep, from, upTo - pos_);
      got = true;
      if (cr == nullptr) {
        pos_ = end_;
      } else if (upTo + 1 == end_) {
        pendingCr_ = true;  // the LF may begin the next piece
        pos_ = end_;
      } else if (buffer_[upTo + 1] == '\n') {
        pos_ = upTo + 2;
        return kOk;
      } else {
        append(line, keep, "\r", 1);
        pos_ = upTo + 1;
      }
    }
    if (pendingCr_) {
      pendingCr_ = false;
      append(line, keep, "\r", 1);
    }
    return kOk;
  }

 private:
  static void append(std::string& line, std::size_t keep, const char* bytes, std::size_t count) {
    if (line.size() < keep) line.append(bytes, std::min(count, keep - line.size()));
  }

  ErrorCode fill() {
    pos_ = end_ = 0;
    if (ended_) return kOk;
    std::size_t got = 0;
    if (ErrorCode code = file_.readAt(offset_, buffer_.data(), buffer_.size(), got)) return code;
    offset_ += static_cast<std::int64_t>(got);
    end_ = got;
    if (const void* mark = std::memchr(buffer_.data(), kClosingMark, got)) {
      end_ = static_cast<std::size_t>(static_cast<const char*>(mark) - buffer_.data());
      ended_ = true;
    }
    if (got < buffer_.size()) ended_ = true;
    return kOk;
  }

  File& file_;
  std::vector<char> buffer_;
  std::int64_t offset_ = 0;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  bool lineFeedEnds_;
  bool pendingCr_ = false;
};

// What the input check found.
struct Input {
  std::int64_t size = 0;
  bool text = false;          // lines: CR LF near its start, or a text of the host's form
  bool lineFeedEnds = false;  // the host's form: lines end in LF alone
};

// A text of the host's form: lines that end in LF alone, and no control byte but tab, CR, LF
// and form feed before its end mark. Fixed-length records that hold an LF byte among other
// control bytes (binary fields, NUL padding) stay fixed-length.
bool isLineFeedText(std::string_view head) {
  head = head.substr(0, head.find(kClosingMark));
  if (head.find('\n') == std::string_view::npos) return false;
  return std::all_of(head.begin(), head.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b >= 32 || b == '\t' || b == '\r' || b == '\n' || b == '\f';
  });
}

// Hands each record of the data file made of a text to `emit`: the line's first L + 2
// characters padded with blanks, the last two (the format code) blanks unless the text carries
// format codes, then CR LF.
template <typename Emit>
ErrorCode forEachTextRecord(File& input, bool lineFeedEnds, int recLength, bool formatCodes, Emit emit) {
  const auto area = static_cast<std::size_t>(recLength + 2);
  LineReader lines(input, lineFeedEnds);
  std::string line;
  std::string record;
  for (;;) {
    bool got = false;
    if (ErrorCode code = lines.next(area, line, got)) return code;
    if (!got) return kOk;
    record.assign(line);
    record.resize(area, ' ');
    if (!formatCodes) record.replace(area - 2, 2, "  ");
    record += "\r\n";
    if (ErrorCode code = emit(record)) return code;
  }
}

// Hands each record of the data file made of fixed-length records to `emit`: the input record
// (L bytes, or L + 2 with format codes; NUL past the end of the input) padded with blanks to
// L + 2. A record that begins with NUL or SUB ends the input.
template <typename Emit>
ErrorCode forEachFixedRecord(File& input, int recLength, bool formatCodes, Emit emit) {
  BufferedReader in(input);
  std::vector<char> record(static_cast<std::size_t>(recLength + (formatCodes ? 2 : 0)));
  std::string out;
  for (;;) {
    if (ErrorCode code = readPaddedRecord(in, record)) return code;
    if (record[0] == '\0' || record[0] == kClosingMark) return kOk;
    out.assign(record.begin(), record.end());
    out.resize(static_cast<std::size_t>(recLength + 2), ' ');
    if (ErrorCode code = emit(out)) return code;
  }
}

template <typename Emit>
ErrorCode forEachRecord(const Input& input, File& file, const TaskParameters& p, Emit emit) {
  return input.text ? forEachTextRecord(file, input.lineFeedEnds, p.recordLength, p.formatCodeOption, emit)
                    : forEachFixedRecord(file, p.recordLength, p.formatCodeOption, emit);
}

bool checkInput(Context& ctx, Input& input) {
  ctx.taskFailed = false;
  const std::string& name = ctx.params.fileName;
  File file;
  char head[kHeadLength] = {};
  std::size_t got = 0;
  ErrorCode code = ctx.os.files.open(name, OpenMode::kRead, file);
  if (code == kOk) code = file.size(input.size);
  if (code == kOk) code = file.readAt(0, head, kHeadLength, got);
  if (code == kOk && (head[0] == '\0' || head[0] == kClosingMark)) code = kInputEmpty;
  if (code != kOk) {
    giveUp(ctx, code, name);
    return false;
  }
  const std::string_view start(head, got);
  const bool crLf = start.find("\r\n") != std::string_view::npos;
  input.lineFeedEnds = !crLf && isLineFeedText(start);
  input.text = crLf || input.lineFeedEnds;
  return true;
}

bool checkOutputName(Context& ctx, std::string& output) {
  ctx.taskFailed = false;
  TaskParameters& p = ctx.params;
  ctx.baseName = baseName(p.fileName);
  const std::string upper = upperCase(p.fileName);
  if (upper.size() >= 3 && upper.compare(upper.size() - 3, 3, ".DE") == 0) {
    output = p.fileName;  // converted in place: the input is about to become the backup
    return true;
  }
  output = ctx.baseName + ".DE";
  if (!ctx.os.files.exists(output)) return true;
  p.fileName = output;
  giveUp(ctx, kOutputExists, output);
  return false;
}

// Counts the records the input makes when its size allows more than a data file can hold.
bool recordsFit(Context& ctx, const Input& input) {
  const TaskParameters& p = ctx.params;
  const std::int64_t inputRecord = p.recordLength + (p.formatCodeOption ? 2 : 0);
  // A line takes at least its end: CR LF, or an LF alone in a text of the host's form.
  const std::int64_t lineEnd = input.lineFeedEnds ? 1 : 2;
  const std::int64_t most = input.text ? input.size / lineEnd + 1 : (input.size + inputRecord - 1) / inputRecord;
  if (most <= kMaxRecords) return true;
  File file;
  std::int64_t records = 0;
  auto count = [&](const std::string&) { return ++records > kMaxRecords ? kTooManyRecords : kOk; };
  ErrorCode code = ctx.os.files.open(p.fileName, OpenMode::kRead, file);
  if (code == kOk && input.text) {
    // Lines are counted without keeping any of their text.
    LineReader lines(file, input.lineFeedEnds);
    std::string none;
    for (bool got = true; code == kOk && got;) {
      code = lines.next(0, none, got);
      if (code == kOk && got) code = count(none);
    }
  } else if (code == kOk) {
    code = forEachFixedRecord(file, p.recordLength, p.formatCodeOption, count);
  }
  if (code == kTooManyRecords) return recordCountFits(ctx, records);
  if (code != kOk) giveUp(ctx, code, p.fileName);
  return code == kOk;
}

ErrorCode convertInto(const Input& input, const TaskParameters& p, File& source, File& target) {
  const int L = p.recordLength;
  BufferedWriter out(target);
  std::int64_t records = 0;
  ErrorCode code = forEachRecord(input, source, p, [&](const std::string& record) {
    ++records;
    return out.write(record);
  });
  if (code != kOk) return code;
  const int physLength = L + (input.text ? 4 : 2);
  if (ErrorCode failed = out.write(closingRecord(true, L, 0, 0, physLength, false))) return failed;

  DataFileInfo info;
  info.recLength = L;
  info.hasCrLf = input.text;
  info.nextRecord = static_cast<int>(records + 1);
  info.activeCount = static_cast<int>(records);
  info.formatName = "Unknown ";
  storeStatusFields(info);
  return finishWithStatusBlock(out, target, info.statusBlock);
}

}  // namespace

void convertTask(Context& ctx) {
  TaskParameters& p = ctx.params;
  Input input;
  std::string output;
  if (!checkInput(ctx, input) || !checkOutputName(ctx, output) || !recordsFit(ctx, input)) return;
  if (!makeBackup(ctx, p.fileName)) return;

  const std::string backup = ctx.baseName + ".BAK";
  setPair(ctx, 6);
  ctx.os.screen.writeLine(backup + " being converted to " + output +
                          (input.text ? " with CR/LF's" : " without CR/LF's"));
  setPair(ctx, 4);
  // The data file is written beside the input, which becomes the backup once it is complete.
  File source;
  ErrorCode code = ctx.os.files.open(p.fileName, OpenMode::kRead, source);
  if (code == kOk) {
    code = rewriteFile(ctx.os.files, {p.fileName, output, backup},
                       [&](File& target) { return convertInto(input, p, source, target); });
  }
  if (code != kOk) giveUpUnchanged(ctx, code, p.fileName, p.fileName);
}

}  // namespace bramble
