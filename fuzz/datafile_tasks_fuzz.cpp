// The data-file tasks on damaged data files. Every task ends without a crash and writes no
// file but its own; a task that fails leaves the user's file as it was, byte for byte; one
// that succeeds keeps the original as its backup where it keeps one, leaves a data file that
// the data-file check describes, and holds the records that a plain reference of the task makes
// of the records the check described: PURGE keeps exactly the active ones in order, SELECT
// those of its range, CHGLEN cuts or pads each, INSERT and REMOVE add or drop CR LF, PROCESS
// copies the data of each into its output, cut or padded with blanks, and ends it with byte 26.
//
// An input chooses the task and describes a data file (its form and records) and how it is
// damaged, so that most inputs get past the data-file check into the tasks:
//   task, form, record length (2), damage position (2), damage value (2), record count (2),
//   then the bytes of the records, repeated up to the record count where the form says so.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "data_file_builder.h"
#include "datafile/data_file.h"
#include "fuzz_support.h"
#include "sample_files.h"
#include "test_platform.h"

namespace {

using namespace bramble::fixture;
using bramble::fuzz::require;

enum class Reference { kNone, kPurge, kSelect, kChangeLength, kInsert, kRemove, kProcess };

struct Task {
  const char* tail;
  const char* backup;  // the name the original keeps after a run that succeeds
  const char* made;    // a new file of the task
  Reference reference = Reference::kNone;
  int first = 0, last = 0;  // SELECT's range; CHGLEN's length in `first`
  int companion = 0;        // PROCESS: W.DE goes first, its records this much longer than X's
};

const Task kTasks[] = {
    {"PURGE X", nullptr, nullptr, Reference::kPurge},
    {"SELECT X Y 1 150", "X.DE", "Y.DE", Reference::kSelect, 1, 150},
    {"SELECT X Y 3 9", "X.DE", "Y.DE", Reference::kSelect, 3, 9},
    {"CONVERT X.DE 40", "X.BAK", nullptr},
    {"CONVERT X.DE 7 Y", "X.BAK", nullptr},
    {"CHGLEN X 40", "X.BAK", nullptr, Reference::kChangeLength, 40},
    {"CHGLEN X 3", "X.BAK", nullptr, Reference::kChangeLength, 3},
    {"CHGLEN X 1024", "X.BAK", nullptr, Reference::kChangeLength, 1024},
    {"INSERT X", "X.BAK", nullptr, Reference::kInsert},
    {"REMOVE X", "X.BAK", nullptr, Reference::kRemove},
    {"MENUSPC X", nullptr, nullptr},
    {"PROCESS OUT *", nullptr, "OUT", Reference::kProcess, 0, 0, 3},
    {"PROCESS OUT *", nullptr, "OUT", Reference::kProcess, 0, 0, -3},
};
constexpr std::size_t kTaskCount = sizeof kTasks / sizeof kTasks[0];

// Bits of the form byte; two more choose the damage. Files of many records, slow to write, are
// made only where the form asks for them.
constexpr int kCrLf = 1, kFormatCodes = 2, kStatusBlock = 4, kNoClosingCounts = 8, kClosingCrLf = 16;
constexpr int kDamageShift = 5, kManyRecords = 128;
enum Damage { kNone, kCutShort, kByteChanged, kBytesAdded };
constexpr std::size_t kMostBytes = 80 * 1024;  // of records: past the first 64 KB piece a file is read in

std::string dataFile(bramble::fuzz::Input& in) {
  const int form = in.byte();
  DataFileSpec spec;
  spec.recLength = 2 + in.number() % 1023;
  spec.crLf = (form & kCrLf) != 0;
  spec.formatCodes = (form & kFormatCodes) != 0;
  spec.statusBlock = (form & kStatusBlock) != 0;
  spec.closingCounts = (form & kNoClosingCounts) == 0;
  spec.closingCrLf = (form & kClosingCrLf) != 0;
  const int damage = (form >> kDamageShift) % 4;
  const int where = in.number();
  const int value = in.number();
  const std::size_t count = static_cast<std::size_t>(in.number());
  const std::string data = in.rest();
  const std::size_t given = data.size() / static_cast<std::size_t>(spec.recLength);
  const std::size_t most = kMostBytes / static_cast<std::size_t>(spec.recLength);
  const std::size_t wanted = (form & kManyRecords) != 0 ? std::min(std::max(count, given), most) : given;
  for (std::size_t r = 0; r < wanted && given > 0; ++r) {
    const std::size_t from = (r % given) * static_cast<std::size_t>(spec.recLength);
    spec.records.push_back(Record{data.substr(from, static_cast<std::size_t>(spec.recLength)), "01"});
  }
  spec.verifiedCount = spec.verifyPosition = value % static_cast<int>(spec.records.size() + 2);
  std::string bytes = buildDataFile(spec);
  const auto at = static_cast<std::size_t>(where) % bytes.size();
  switch (damage) {
    case kCutShort: bytes.resize(at); break;
    case kByteChanged: bytes[at] = static_cast<char>(value); break;
    case kBytesAdded: bytes.insert(at, std::string(static_cast<std::size_t>(value % 300), 'X')); break;
    default: break;
  }
  return bytes;
}

// ---- the plain reference of each task, from the records the check described

using bramble::DataFileInfo;

// Record `r` (from 1) of `bytes` as `info` lays the records out; bytes past the end are NUL.
std::string recordAt(const std::string& bytes, const DataFileInfo& info, int r) {
  const auto P = static_cast<std::size_t>(info.physLength);
  const std::size_t from = static_cast<std::size_t>(r - 1) * P;
  std::string record = from < bytes.size() ? bytes.substr(from, P) : "";
  record.resize(P, '\0');
  return record;
}

bool deleted(const std::string& record) { return record[0] == bramble::kDeletedMark; }

// The records a task makes of the file `bytes` that `info` describes, in the new file's form.
std::string expectedRecords(const Task& task, const std::string& bytes, const DataFileInfo& info) {
  const auto L = static_cast<std::size_t>(info.recLength);
  std::string out;
  if (task.reference == Reference::kSelect) {
    for (int r = task.first; r <= std::min(task.last, info.totalRecords()); ++r) {
      const std::string record = recordAt(bytes, info, r);
      if (!deleted(record)) out += record;
    }
    return out;
  }
  for (int r = 1; r <= info.totalRecords(); ++r) {
    std::string record = recordAt(bytes, info, r);
    switch (task.reference) {
      case Reference::kPurge:
        if (!deleted(record)) out += record;
        break;
      case Reference::kInsert:
        if (!deleted(record)) out += record + "\r\n";
        break;
      case Reference::kRemove:
        if (!deleted(record)) out += record.substr(0, record.size() - 2);
        break;
      case Reference::kChangeLength: {
        if (record[0] == '\0' || record[0] == bramble::kClosingMark) return out;  // where CHGLEN stops
        std::string data = record.substr(0, L);
        data.resize(static_cast<std::size_t>(task.first), ' ');
        out += data + (info.hasFormatCode ? record.substr(L, 2) : "  ") + (info.hasCrLf ? "\r\n" : "");
        break;
      }
      default:
        break;
    }
  }
  return out;
}

// PROCESS: the data of each active record of the files in turn, cut or padded with blanks to
// the record length of the first that has one, with its line end; then byte 26.
struct Processed {
  const std::string* bytes;
  const DataFileInfo* info;
};
std::string expectedOutput(const std::vector<Processed>& files) {
  std::size_t length = 0;
  std::string lineEnd;
  std::string out;
  for (const Processed& file : files) {
    for (int r = 1; r <= file.info->totalRecords(); ++r) {
      const std::string record = recordAt(*file.bytes, *file.info, r);
      if (deleted(record)) continue;
      if (length == 0) {
        length = static_cast<std::size_t>(file.info->recLength);
        lineEnd = file.info->hasCrLf ? "\r\n" : "";
      }
      std::string data = record.substr(0, static_cast<std::size_t>(file.info->recLength));
      data.resize(length, ' ');
      out += data + lineEnd;
    }
  }
  return length == 0 ? "" : out + "\x1a";
}

}  // namespace

namespace bramble::fuzz {

// The data files of the sample data and the test fixture of a file of more than one read piece
// (as a few records repeated up to its count), for every task, whole and damaged each way.
Seeds seeds() {
  struct File {
    std::string name;
    DataFileSpec spec;
    std::size_t given;  // the records the seed holds
  };
  std::vector<File> files;
  for (const auto& [name, spec] : sampleDataFileSpecs()) files.push_back({name, spec, spec.records.size()});
  files.push_back({"PIECES.DE", pieceDataFileSpec(true, false), 3});
  Seeds out;
  for (std::size_t task = 0; task < kTaskCount; ++task) {
    for (const File& file : files) {
      const DataFileSpec& spec = file.spec;
      const int form = (spec.crLf ? kCrLf : 0) | (spec.formatCodes ? kFormatCodes : 0) |
                       (spec.statusBlock ? kStatusBlock : 0) | (spec.closingCounts ? 0 : kNoClosingCounts) |
                       (file.given < spec.records.size() ? kManyRecords : 0);
      std::string records;
      for (std::size_t r = 0; r < file.given; ++r) {
        std::string data = spec.records[r].data.substr(0, static_cast<std::size_t>(spec.recLength));
        data.resize(static_cast<std::size_t>(spec.recLength), ' ');
        records += data;
      }
      for (int damage = kNone; damage <= kBytesAdded; ++damage) {
        const std::string input = std::string(1, static_cast<char>(task)) +
                                  std::string(1, static_cast<char>(form | damage << kDamageShift)) +
                                  numberBytes(spec.recLength - 2) + numberBytes(1000 + static_cast<int>(task) * 37) +
                                  numberBytes(spec.verifiedCount) + numberBytes(static_cast<int>(spec.records.size())) +
                                  records;
        out.emplace_back(std::to_string(task) + "-" + std::to_string(damage) + "-" + file.name, input);
      }
    }
  }
  return out;
}

}  // namespace bramble::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  bramble::fuzz::Input in{data, size};
  const Task& task = kTasks[in.byte() % kTaskCount];
  const std::string original = dataFile(in);
  TestPlatform t;
  t.writeFile("X.DE", original);
  DataFileInfo before;
  const bool described = bramble::readDataFileInfo(*t.files, "X.DE", before) == bramble::kOk;
  // PROCESS handles W.DE first: three records, the second deleted, longer or shorter than X's.
  std::string companion;
  DataFileInfo companionInfo;
  if (task.companion != 0) {
    DataFileSpec spec;
    spec.statusBlock = false;
    spec.crLf = described && before.hasCrLf;
    spec.recLength = std::clamp((described ? before.recLength : 40) + task.companion, 2, 1024);
    spec.records = numberedRecords(3, {2});
    companion = buildDataFile(spec);
    t.writeFile("W.DE", companion);
    require(bramble::readDataFileInfo(*t.files, "W.DE", companionInfo) == bramble::kOk);
  }
  const int status = t.run(task.tail);
  auto files = filesIn(t);
  for (const auto& [name, bytes] : files) {
    require(name == "X.DE" || (task.backup != nullptr && name == task.backup) ||
            (task.made != nullptr && name == task.made) ||
            (task.companion != 0 && name == "W.DE"));  // no file that is not the task's
  }
  if (task.companion != 0) require(files["W.DE"] == companion);
  if (status != 0) {
    require(files["X.DE"] == original);
    // Nothing of a failed run stays, but the output of the files PROCESS handled before.
    const std::size_t kept = 1 + (task.companion != 0 ? 1 : 0) + (task.reference == Reference::kProcess && files.count("OUT") ? 1 : 0);
    require(files.size() == kept);
    return 0;
  }
  if (task.backup != nullptr) require(files[task.backup] == original);
  if (task.reference == Reference::kProcess) {
    const std::string expected = expectedOutput({{&companion, &companionInfo}, {&original, &before}});
    require(files["OUT"] == expected);
    return 0;
  }
  // What the task made is a data file again, unless it begins as the check takes an empty one
  // to begin (with its closing record, no record being left, or with a NUL, an empty record),
  // or its records hold the closing mark, which the check of a file without status block may
  // take for the closing record, or the mark of a status block where a file of its size keeps
  // one.
  const char* result = task.made != nullptr ? task.made : "X.DE";
  const std::string& made = files[result];
  const char first = made.empty() ? '\0' : made[0];
  const bool marks = std::count(made.begin(), made.end(), bramble::kClosingMark) > 1;
  const std::int64_t block = bramble::statusBlockIndexFor(static_cast<std::int64_t>(made.size()));
  const bool blockMark = described && !before.hasStatusBlock && block >= 1 &&
                         made.compare(static_cast<std::size_t>(block - 1) * bramble::kStatusBlockSize, 2, "\x1bS") == 0;
  DataFileInfo info;
  const bool readable = bramble::readDataFileInfo(*t.files, result, info) == bramble::kOk;
  require((readable && bramble::statusBlockFits(info)) || first == bramble::kClosingMark || first == '\0' || marks ||
          blockMark);
  // Its records are those the reference makes, and the closing record follows them.
  if (task.reference != Reference::kNone) {
    require(described);
    const std::string expected = expectedRecords(task, original, before);
    require(made.compare(0, expected.size(), expected) == 0);
    require(made.size() > expected.size() && made[expected.size()] == bramble::kClosingMark);
  }
  return 0;
}
