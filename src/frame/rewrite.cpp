#include "frame/rewrite.h"

#include <algorithm>
#include <cctype>

#include "frame/console.h"
#include "frame/context.h"
#include "frame/messages.h"
#include "platform/dos_names.h"
#include "platform/host_session.h"

namespace bramble {
namespace {

// Removes a name that a failed or finished step left: should that fail, the run's work files
// are known as its own, and the next run clears them.
void dropLeftover(FileSystem& files, const std::string& name) { static_cast<void>(files.remove(name)); }

constexpr int kWorkSlots = 100;
// A work name this old belongs to no run still going, whichever machine made it.
constexpr std::int64_t kAbandonedAfterSeconds = 24 * 60 * 60;

// The states a work name tells.
constexpr char kWriting = '-';
constexpr char kFinished = '+';
constexpr char kOtherName = '=';

std::string slotName(int n) { return std::string("$") + (n < 10 ? "0" : "") + std::to_string(n); }

std::string workName(const std::string& stem, const std::string& slot, char state, const std::string& owner) {
  return stem + "." + slot + state + owner;
}

std::string lastComponent(std::string_view path) {
  std::size_t cut = path.find_last_of("\\/:");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// A work name of `stem` read back: "X.DE.$00+HOST~PID~START".
struct WorkName {
  char state = 0;
  std::string owner;
};

bool readWorkName(const std::string& stem, const std::string& name, WorkName& out) {
  const std::string base = lastComponent(stem);
  // ".$", two digits, the state, then an owner of three parts
  if (name.size() < base.size() + 7 || !equalsIgnoringCase(std::string_view(name).substr(0, base.size()), base)) {
    return false;
  }
  std::string_view rest = std::string_view(name).substr(base.size());
  if (rest.substr(0, 2) != ".$" || !std::isdigit(static_cast<unsigned char>(rest[2])) ||
      !std::isdigit(static_cast<unsigned char>(rest[3]))) {
    return false;
  }
  out.state = rest[4];
  out.owner = std::string(rest.substr(5));
  return (out.state == kWriting || out.state == kFinished || out.state == kOtherName) &&
         std::count(out.owner.begin(), out.owner.end(), '~') == 2;
}

std::string hostOf(std::string_view owner) { return std::string(owner.substr(0, owner.find('~'))); }

std::string extensionOf(const std::string& name) {
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Clears the leftovers of `stem`; with `complete`, a missing `stem` takes a stopped run's
// finished work, or its original back.
ErrorCode clear(FileSystem& files, const std::string& stem, bool complete, Leftovers& found) {
  if (hasWildcard(stem)) return kOk;  // the search would reach other names
  std::vector<DirEntry> entries;
  if (ErrorCode code = files.find(stem + ".$*", entries, true)) return code;
  const std::string myHost = hostOf(files.runOwner());
  // The finished work first, so that a second name of the original goes once it is replaced.
  std::vector<std::pair<int, const DirEntry*>> over;
  for (const DirEntry& entry : entries) {
    WorkName work;
    if (!entry.regular || !readWorkName(stem, entry.name, work)) {
      found.notes.push_back(entry.dosPath + " is no work file of this program and is left as it is.");
      continue;
    }
    std::int64_t age = 0;
    const bool abandoned = files.secondsSinceChange(entry.dosPath, age) == kOk && age > kAbandonedAfterSeconds;
    if (!abandoned && !files.runOver(work.owner)) {
      // still going here, or perhaps on another machine
      if (hostOf(work.owner) != myHost) {
        found.notes.push_back(entry.dosPath + " belongs to a run on " + hostOf(work.owner) + " and is left as it is.");
      }
      continue;
    }
    over.emplace_back(work.state == kFinished ? 0 : work.state == kOtherName ? 1 : 2, &entry);
  }
  std::stable_sort(over.begin(), over.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  bool renamed = false;
  for (const auto& [order, entry] : over) {
    const bool takesName = order < 2 && complete && !files.exists(stem);
    if (order == 1 && !complete && !files.exists(stem)) {
      // the original's only name: never removed
      found.notes.push_back(entry->dosPath + " holds the original of " + stem + " and is left as it is.");
      continue;
    }
    ErrorCode code = takesName ? files.rename(entry->dosPath, stem) : files.remove(entry->dosPath);
    if (code != kOk) return code;
    renamed = renamed || takesName;
    found.completed = found.completed || takesName;
  }
  return renamed ? files.syncDirectory(stem) : kOk;
}

// Renames `from` over `to`, taking `to` away first where the file system will not rename over
// a name.
ErrorCode moveOver(FileSystem& files, const std::string& from, const std::string& to) {
  ErrorCode code = files.replace(from, to);
  if (code != kPermissionDenied || !files.exists(to)) return code;
  if (files.remove(to) != kOk) return code;
  return files.rename(from, to);
}

// The original, under a name it has just taken, is still the file the task read: a name new to
// it is looked up afresh, also where a network file system keeps what it saw of the old one.
// Otherwise the name goes back (`linked`: the second name goes) and the rewrite stops there.
ErrorCode stillAsRead(FileSystem& files, const std::string& name, const std::string& original, bool linked,
                      const FileIdentity& read) {
  FileIdentity now;
  ErrorCode code = files.identityOf(name, now);
  if (code == kOk && !now.sameContentAs(read)) code = kChangedDuringRun;
  // should that fail, the original is whole under the one name or the other, and the next run
  // puts it back
  if (code != kOk) static_cast<void>(linked ? files.remove(name) : files.rename(name, original));
  return code;
}

// The original takes its backup name, an older backup going in the same step. Where the file
// system has links this is a second name of the original, which takes the backup's place, so
// that the original's own name never stands empty (`linked`); without links the original
// itself moves.
ErrorCode backUp(FileSystem& files, const std::string& target, const std::string& backup, WorkFile& work,
                 const FileIdentity& read, bool& linked) {
  const std::string other = work.otherName();
  linked = files.link(target, other) == kOk;
  if (!linked) {
    ErrorCode code = moveOver(files, target, backup);
    return code == kOk ? stillAsRead(files, backup, target, false, read) : code;
  }
  ErrorCode code = stillAsRead(files, other, target, true, read);
  if (code == kOk) code = moveOver(files, other, backup);
  // Still there when the backup was this very file already (a stopped run left it so).
  if (files.exists(other)) dropLeftover(files, other);
  return code;
}

// The original takes its backup name, then the new file its name.
ErrorCode replaceKeepingBackup(FileSystem& files, const std::string& target, const std::string& backup,
                               WorkFile& work, const FileIdentity& read) {
  bool linked = false;
  if (ErrorCode code = backUp(files, target, backup, work, read, linked)) return code;
  ErrorCode code = linked ? moveOver(files, work.name(), target) : files.rename(work.name(), target);
  if (code != kOk) {
    // the original back under its name, as the run failed; should that fail too, it is whole
    // under its backup name, and the next run puts it back
    if (!files.exists(target)) static_cast<void>(linked ? files.link(backup, target) : files.rename(backup, target));
    return code;
  }
  work.placed();
  return kOk;
}

// Nothing to keep: the original only goes to its backup name.
ErrorCode onlyBackUp(FileSystem& files, const std::string& target, const std::string& backup, WorkFile& work,
                     const FileIdentity& read) {
  bool linked = false;
  ErrorCode code = work.discard();
  if (code == kOk) code = backUp(files, target, backup, work, read, linked);
  if (code == kOk && linked) code = files.remove(target);
  return code;
}

// The new file takes the name; the original steps aside under a second name first (a link
// where the file system has them) and is checked there. That name is left for the caller to
// remove once the new one is durable: freeing the original need not be waited for.
ErrorCode replaceWithoutBackup(FileSystem& files, const std::string& target, WorkFile& work,
                               const FileIdentity& read) {
  const std::string other = work.otherName();
  const bool linked = files.link(target, other) == kOk;
  ErrorCode code = linked ? kOk : files.rename(target, other);
  if (code == kOk) code = stillAsRead(files, other, target, linked, read);
  if (code != kOk) return code;
  code = linked ? moveOver(files, work.name(), target) : files.rename(work.name(), target);
  if (code != kOk) {
    if (!files.exists(target)) {
      // should this fail too, the original is whole under its other name, and the next run
      // puts it back
      static_cast<void>(files.rename(other, target));
    } else {
      dropLeftover(files, other);
    }
    return code;
  }
  work.placed();
  return kOk;
}

// The new file takes a name of its own, and the original goes to its backup name.
ErrorCode placeBesideBackup(FileSystem& files, const RewritePlan& plan, WorkFile& work) {
  if (ErrorCode code = files.rename(work.name(), plan.output)) return code;
  work.placed();
  ErrorCode code = moveOver(files, plan.original, plan.backup);
  if (code != kOk) dropLeftover(files, plan.output);  // the original stays the only one
  return code;
}

}  // namespace

WorkFile::~WorkFile() {
  if (!name_.empty()) {
    // Removed while still held, so that the name cannot have passed to another run.
    dropLeftover(files_, name_);
    forgetTemporaryFile(hostName_);
  }
  file_.release();
}

ErrorCode WorkFile::take(const std::string& name) {
  if (ErrorCode code = files_.createWorkFile(name, file_)) return code;
  name_ = name;
  if (files_.onHost() && files_.resolve(name, hostName_) == kOk) registerTemporaryFile(hostName_);
  return kOk;
}

ErrorCode WorkFile::create(const std::string& stem, const std::string& preferred, bool cleared) {
  Leftovers found;
  ErrorCode code = cleared ? kOk : clear(files_, stem, false, found);
  notes_ = std::move(found.notes);
  if (code != kOk) return code;
  stem_ = stem;
  code = kFileAlreadyExists;
  if (!preferred.empty()) {
    // A name of its own carries no run: taken, it is another run's unless far older than any.
    std::int64_t age = 0;
    code = take(preferred);
    if (code == kFileAlreadyExists && files_.secondsSinceChange(preferred, age) == kOk &&
        age > kAbandonedAfterSeconds && files_.remove(preferred) == kOk) {
      code = take(preferred);
    }
  }
  const std::string owner = files_.runOwner();
  for (int n = 0; n < kWorkSlots && code == kFileAlreadyExists; ++n) {
    slot_ = slotName(n);
    code = take(workName(stem, slot_, kWriting, owner));
  }
  return code;
}

std::string WorkFile::otherName() const { return workName(stem_, slot_, kOtherName, files_.runOwner()); }

ErrorCode WorkFile::finish() {
  if (slot_.empty()) return kOk;  // a name of its own is never put in place
  const std::string done = workName(stem_, slot_, kFinished, files_.runOwner());
  if (ErrorCode code = files_.rename(name_, done)) return code;
  forgetTemporaryFile(hostName_);
  name_ = done;
  if (files_.onHost() && files_.resolve(done, hostName_) == kOk) registerTemporaryFile(hostName_);
  return kOk;
}

ErrorCode WorkFile::discard() {
  ErrorCode code = files_.remove(name_);
  if (code == kOk) placed();
  return code;
}

void WorkFile::placed() {
  forgetTemporaryFile(hostName_);
  name_.clear();
}

ErrorCode clearLeftovers(FileSystem& files, const std::string& stem, Leftovers& found) {
  return clear(files, stem, true, found);
}

ErrorCode rewriteFile(Context& ctx, const RewritePlan& plan, File& original, const std::function<ErrorCode(File&)>& write) {
  FileSystem& files = ctx.os.files;
  const bool inPlace = plan.output.empty() || plan.output == plan.original;
  std::string target = inPlace ? plan.original : plan.output;
  std::string backup = plan.backup;
  if (inPlace) {
    // A symlink goes on leading to the file, which is rewritten beside itself.
    if (ErrorCode code = files.linkTarget(plan.original, target)) return code;
    if (target != plan.original && !backup.empty()) backup = baseName(target) + extensionOf(plan.backup);
  }

  // A file rewritten in place was opened for the change (`openTaskFile`), which cleared what
  // stopped runs left beside it.
  WorkFile work(files);
  ErrorCode code = work.create(target, "", inPlace);
  showNotes(ctx, work.notes());
  AttributesTaken taken;
  std::int64_t size = 1;
  if (code == kOk) code = write(work.file());
  if (code == kOk) code = work.file().takeAttributesOf(original, taken);
  if (code == kOk) code = work.file().sync();
  if (code == kOk && plan.dropEmpty) code = work.file().size(size);
  if (code == kOk) code = work.finish();
  // Whatever another program did to the file meanwhile stays: its change is not overwritten.
  FileIdentity now;
  if (code == kOk) code = files.identityOf(inPlace ? target : plan.original, now);
  if (code == kOk && !now.unchangedAs(original.identity())) code = kChangedDuringRun;
  if (code != kOk) return code;

  // Closed first: some file systems move a file that is open aside when it is replaced. What it
  // was stays known, to hold its names against. It was only read.
  original.release();
  {
    SignalsHeld held;
    const FileIdentity& read = original.identity();
    if (plan.dropEmpty && size == 0) {
      code = onlyBackUp(files, target, backup, work, read);
    } else if (!inPlace) {
      code = placeBesideBackup(files, plan, work);
    } else if (backup.empty()) {
      code = replaceWithoutBackup(files, target, work, read);
    } else {
      code = replaceKeepingBackup(files, target, backup, work, read);
    }
    if (code != kOk) return code;
    // The names are in place; one that a power cut could lose is told, but the task is done.
    if (ErrorCode synced = files.syncDirectory(target)) {
      showNotice(ctx, target + " is in place, but its directory could not be made durable: " +
                          messageText(synced, target, {}, MessageMode::kProcess));
    }
    // The original's second name, where the task keeps no backup: should it stay, the next
    // run clears it.
    if (inPlace && backup.empty() && files.exists(work.otherName())) dropLeftover(files, work.otherName());
  }
  if (!taken.groupKept) {
    showNotice(ctx, target + " could not keep its group " + taken.wantedGroup + " and belongs to " +
                        taken.givenGroup + " now.");
  }
  return kOk;
}

void showNotes(Context& ctx, const std::vector<std::string>& notes) {
  for (const std::string& note : notes) showNotice(ctx, note);
}

void giveUpUnchanged(Context& ctx, ErrorCode code, std::string_view subject, std::string_view file) {
  Screen& screen = ctx.os.screen;
  if (screen.column() != 1) screen.writeLine("");  // after a notice left without a line end
  setPair(ctx, 5);
  screen.writeLine(std::string(file) + " has not been changed.");
  giveUp(ctx, code, subject);
}

}  // namespace bramble
