#include "frame/task_files.h"

#include "frame/console.h"
#include "frame/context.h"
#include "frame/messages.h"
#include "frame/rewrite.h"

namespace bramble {
namespace {

// Clears what stopped runs left beside the file the task is to change, and counts the names of
// `file` (`name`) that are not the file's own: its backup and what a stopped run left beside
// it do not count.
ErrorCode clearBeside(Context& ctx, const std::string& name, const File& file, unsigned& others) {
  FileSystem& files = ctx.os.files;
  std::string target;
  if (ErrorCode code = files.linkTarget(name, target)) return code;
  Leftovers found;
  if (ErrorCode code = clearLeftovers(files, target, found)) return code;
  showNotes(ctx, found.notes);
  others = 0;
  if (file.identity().links <= 1) return kOk;
  FileIdentity now;
  if (ErrorCode code = files.identityOf(target, now)) return code;
  others = now.links - 1;
  FileIdentity backup;
  if (others > 0 && files.identityOf(baseName(target) + ".BAK", backup) == kOk && backup.sameFile(file.identity())) {
    --others;
  }
  return kOk;
}

}  // namespace

ErrorCode openTaskFile(Context& ctx, const std::string& name, FileUse use, File& file) {
  FileSystem& files = ctx.os.files;
  const bool changing = use == FileUse::kChange;
  ErrorCode code = files.open(name, changing ? OpenMode::kReadWrite : OpenMode::kRead, file,
                              changing ? Lock::kExclusive : Lock::kShared);
  if (code == kFileNotFound) {
    Leftovers found;
    ErrorCode cleared = clearLeftovers(files, name, found);
    showNotes(ctx, found.notes);
    if (cleared != kOk) return cleared;
    return found.completed ? kCompletedFromStoppedRun : code;
  }
  if (code == kPermissionDenied && changing) {
    File probe;
    if (files.open(name, OpenMode::kRead, probe) == kOk) return kWriteProtected;
  }
  if (code != kOk) return code;
  unsigned others = 0;
  if (changing) code = clearBeside(ctx, name, file, others);
  if (code == kOk && others > 0) code = kHardLinked;
  if (code != kOk) {
    file.release();
    return code;
  }
  std::string unlocked;
  if (files.takeUnlockedNotice(unlocked)) {
    showNotice(ctx, unlocked + " cannot be locked here; other runs are not kept out of it.");
  }
  return kOk;
}

}  // namespace bramble
