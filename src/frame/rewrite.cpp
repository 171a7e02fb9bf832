#include "frame/rewrite.h"

#include <vector>

#include "frame/console.h"
#include "frame/context.h"
#include "frame/messages.h"
#include "platform/dos_names.h"
#include "platform/host_session.h"

namespace bramble {
namespace {

constexpr int kNumberedNames = 100;

std::string numberedName(const std::string& stem, int n) {
  return stem + ".$" + (n < 10 ? "0" : "") + std::to_string(n);
}

ErrorCode removeLeftovers(FileSystem& files, const std::string& stem) {
  if (hasWildcard(stem)) return kOk;  // the search would reach other names
  std::vector<DirEntry> found;
  if (ErrorCode code = files.find(stem + ".$??", found)) return code;
  for (const DirEntry& entry : found) {
    bool removed = false;
    if (ErrorCode code = files.removeLeftover(entry.dosPath, removed)) return code;
  }
  return kOk;
}

// Gives `file` a second name, the first free one of `stem` + ".$00" to ".$99".
ErrorCode linkUnderFreeName(FileSystem& files, const std::string& file, const std::string& stem, std::string& name) {
  ErrorCode code = kFileAlreadyExists;
  for (int n = 0; n < kNumberedNames && code == kFileAlreadyExists; ++n) {
    name = numberedName(stem, n);
    code = files.link(file, name);
  }
  return code;
}

// The original becomes its backup and the new file takes its name. Where the file system has
// links the original is given a second name first, so that its own name never stands empty
// and an older backup goes only when everything else is done.
ErrorCode replaceKeepingBackup(FileSystem& files, const RewritePlan& plan, WorkFile& work) {
  std::string held;
  if (linkUnderFreeName(files, plan.original, baseName(plan.original), held) != kOk) {
    if (ErrorCode code = files.replace(plan.original, plan.backup)) return code;
    ErrorCode code = files.replace(work.name(), plan.original);
    if (code != kOk) {
      files.rename(plan.backup, plan.original);
      return code;
    }
    work.placed();
    return kOk;
  }
  ErrorCode code = files.replace(work.name(), plan.original);
  if (code != kOk) {
    files.remove(held);
    return code;
  }
  work.placed();
  code = files.replace(held, plan.backup);
  if (code != kOk) files.replace(held, plan.original);  // the original back, as the run failed
  return code;
}

// The new file takes a name of its own, and the original goes to its backup name.
ErrorCode placeBesideBackup(FileSystem& files, const RewritePlan& plan, WorkFile& work) {
  if (ErrorCode code = files.rename(work.name(), plan.output)) return code;
  work.placed();
  ErrorCode code = files.replace(plan.original, plan.backup);
  if (code != kOk) files.remove(plan.output);  // the original stays the only one
  return code;
}

}  // namespace

WorkFile::~WorkFile() {
  if (!name_.empty()) {
    // Removed while still held, so that the name cannot have passed to another run.
    files_.remove(name_);
    forgetTemporaryFile(hostName_);
  }
  file_.close();
}

ErrorCode WorkFile::tryName(const std::string& name) {
  ErrorCode code = files_.createWorkFile(name, file_);
  if (code == kFileAlreadyExists) {
    bool removed = false;
    code = files_.removeLeftover(name, removed);
    if (code == kOk) code = removed ? files_.createWorkFile(name, file_) : kFileAlreadyExists;
  }
  if (code != kOk) return code;
  name_ = name;
  if (files_.resolve(name, hostName_) == kOk) registerTemporaryFile(hostName_);
  return kOk;
}

ErrorCode WorkFile::create(const std::string& stem, const std::string& preferred) {
  if (ErrorCode code = removeLeftovers(files_, stem)) return code;
  ErrorCode code = preferred.empty() ? kFileAlreadyExists : tryName(preferred);
  for (int n = 0; n < kNumberedNames && code == kFileAlreadyExists; ++n) code = tryName(numberedName(stem, n));
  return code;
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

ErrorCode rewriteFile(FileSystem& files, const RewritePlan& plan, const std::function<ErrorCode(File&)>& write) {
  const std::string& output = plan.output.empty() ? plan.original : plan.output;
  WorkFile work(files);
  ErrorCode code = work.create(baseName(output));
  if (code == kOk) code = write(work.file());
  if (code == kOk) code = work.file().takeAttributesOf(plan.original);
  if (code == kOk) code = work.file().sync();
  std::int64_t size = 1;
  if (code == kOk && plan.dropEmpty) code = work.file().size(size);
  if (code != kOk) return code;

  if (plan.dropEmpty && size == 0) {
    // Nothing to keep: the original only goes to its backup name, in one step.
    if (ErrorCode failed = work.discard()) return failed;
    return files.replace(plan.original, plan.backup);
  }
  if (plan.backup.empty()) {
    code = files.replace(work.name(), output);
    if (code == kOk) work.placed();
    return code;
  }
  return output == plan.original ? replaceKeepingBackup(files, plan, work) : placeBesideBackup(files, plan, work);
}

void giveUpUnchanged(Context& ctx, ErrorCode code, std::string_view subject, std::string_view file) {
  Screen& screen = ctx.os.screen;
  if (screen.column() != 1) screen.writeLine("");  // after a notice left without a line end
  setPair(ctx, 5);
  screen.writeLine(std::string(file) + " has not been changed.");
  giveUp(ctx, code, subject);
}

}  // namespace bramble
