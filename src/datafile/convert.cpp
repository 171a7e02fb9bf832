#include "datafile/convert.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "datafile/record_io.h"
#include "frame/console.h"
#include "frame/context.h"
#include "frame/messages.h"
#include "frame/rewrite.h"
#include "frame/task_files.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"

namespace bramble {
namespace {

constexpr std::size_t kHeadLength = 1028;

// The lines of a text, each up to CR LF (or LF, for a text of the host's form), read a large
// piece at a time. An end-of-file mark (SUB) ends the text; a CR without LF is part of its line.
class LineReader {
 public:
  LineReader(File& file, bool lineFeedEnds) : file_(file), buffer_(kDefaultBufferSize), lineFeedEnds_(lineFeedEnds) {}

  // The next line's first `keep` characters, the rest of it skipped; `got` is false at the end
  // of the text. A line within one piece is seen where it lies; one that a piece's end cuts is
  // put together in `assembled_`. The characters stay valid until the next call.
  ErrorCode next(std::size_t keep, std::string_view& line, bool& got) {
    const char* from = buffer_.data() + pos_;
    const char* end = buffer_.data() + end_;
    if (!pendingCr_) {
      for (const char* at = from; at < end;) {
        const auto* found = static_cast<const char*>(std::memchr(at, lineFeedEnds_ ? '\n' : '\r', end - at));
        if (found == nullptr || (!lineFeedEnds_ && found + 1 == end)) break;
        if (!lineFeedEnds_ && found[1] != '\n') {
          at = found + 1;  // a CR of the line itself
          continue;
        }
        line = std::string_view(from, std::min(keep, static_cast<std::size_t>(found - from)));
        pos_ = static_cast<std::size_t>(found - buffer_.data()) + (lineFeedEnds_ ? 1 : 2);
        got = true;
        return kOk;
      }
    }
    ErrorCode code = nextAcrossPieces(keep, assembled_, got);
    line = assembled_;
    return code;
  }

 private:
  ErrorCode nextAcrossPieces(std::size_t keep, std::string& line, bool& got) {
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
        if (buffer_.data()[pos_] == '\n') {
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
      } else if (buffer_.data()[upTo + 1] == '\n') {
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
  PageBlock buffer_;
  std::string assembled_;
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

// Writes the records of the data file made of a text: each line's first L + 2 characters
// padded with blanks, the last two (the format code) blanks unless the text carries format
// codes, then CR LF. More records than a data file holds stop it with 254.
ErrorCode convertText(File& input, bool lineFeedEnds, int recLength, bool formatCodes, BufferedWriter& out,
                      int& records) {
  const auto area = static_cast<std::size_t>(recLength + 2);
  LineReader lines(input, lineFeedEnds);
  for (;;) {
    std::string_view line;
    bool got = false;
    if (ErrorCode code = lines.next(area, line, got)) return code;
    if (!got) return kOk;
    if (++records > kMaxRecords) return kTooManyRecords;
    char* record = nullptr;
    if (ErrorCode code = out.room(area + 2, record)) return code;
    std::memcpy(record, line.data(), line.size());
    std::memset(record + line.size(), ' ', area - line.size());
    if (!formatCodes) std::memset(record + area - 2, ' ', 2);
    std::memcpy(record + area, "\r\n", 2);
  }
}

// Writes the records of the data file made of fixed-length records: each input record (L
// bytes, or L + 2 with format codes; NUL past the end of the input) padded with blanks to
// L + 2. A record that begins with NUL or SUB ends the input; more records than a data file
// holds stop it with 254.
ErrorCode convertFixed(File& input, int recLength, bool formatCodes, BufferedWriter& out, int& records) {
  const auto length = static_cast<std::size_t>(recLength + (formatCodes ? 2 : 0));
  const auto area = static_cast<std::size_t>(recLength + 2);
  BufferedReader in(input);
  std::vector<char> padded;
  for (;;) {
    const char* old = nullptr;
    if (ErrorCode code = viewPaddedRecord(in, length, padded, old)) return code;
    if (old[0] == '\0' || old[0] == kClosingMark) return kOk;
    if (++records > kMaxRecords) return kTooManyRecords;
    char* record = nullptr;
    if (ErrorCode code = out.room(area, record)) return code;
    std::memcpy(record, old, length);
    std::memset(record + length, ' ', area - length);
  }
}

bool checkInput(Context& ctx, Input& input) {
  ctx.taskFailed = false;
  const std::string& name = ctx.params.fileName;
  // Held to the end: the input becomes the backup.
  File& file = ctx.taskFile;
  char head[kHeadLength] = {};
  std::size_t got = 0;
  ErrorCode code = openTaskFile(ctx, name, FileUse::kChange, file);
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

// Writes the data file made of the input; 254 when it makes more records than a data file
// holds.
ErrorCode convertInto(const Input& input, const TaskParameters& p, File& source, File& target) {
  const int L = p.recordLength;
  BufferedWriter out(target);
  out.writeBackEvery(kWriteBackStep);
  int records = 0;
  ErrorCode code = input.text ? convertText(source, input.lineFeedEnds, L, p.formatCodeOption, out, records)
                              : convertFixed(source, L, p.formatCodeOption, out, records);
  if (code != kOk) return code;
  const int physLength = L + (input.text ? 4 : 2);
  if (ErrorCode failed = out.write(closingRecord(true, L, 0, 0, physLength, false))) return failed;

  DataFileInfo info;
  info.recLength = L;
  info.hasCrLf = input.text;
  info.nextRecord = records + 1;
  info.activeCount = records;
  info.formatName = "Unknown ";
  storeStatusFields(info);
  return finishWithStatusBlock(out, target, info.statusBlock);
}

}  // namespace

void convertTask(Context& ctx) {
  TaskParameters& p = ctx.params;
  Input input;
  std::string output;
  if (!checkInput(ctx, input) || !checkOutputName(ctx, output) || !readyBackup(ctx, p.fileName)) return;

  // The lines come once the records are converted, so that an input of more records than a data
  // file holds, found on the way, is refused before they are shown, as if counted first.
  bool announced = false;
  auto announce = [&] {
    if (announced) return;
    announced = true;
    announceBackup(ctx, p.fileName);
    setPair(ctx, 6);
    ctx.os.screen.writeLine(cp437ForDisplay(ctx.baseName + ".BAK being converted to " + output +
                                            (input.text ? " with CR/LF's" : " without CR/LF's")));
    setPair(ctx, 4);
  };
  // The data file is written beside the input, which becomes the backup once it is complete.
  File& source = ctx.taskFile;
  ErrorCode code = rewriteFile(ctx, {p.fileName, output, ctx.baseName + ".BAK"}, source, [&](File& target) {
    ErrorCode converted = convertInto(input, p, source, target);
    if (converted != kTooManyRecords) announce();
    return converted;
  });
  if (code == kTooManyRecords && !announced) {
    giveUp(ctx, kTooManyRecords, p.fileName);
  } else if (code != kOk) {
    announce();
    giveUpUnchanged(ctx, code, p.fileName, p.fileName);
  }
}

}  // namespace bramble
