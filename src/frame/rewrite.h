// Replacing a file so that nothing is lost, whenever the run fails or ends, and the private
// work files of a run.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace bramble {

struct Context;

/// A file of this run only, beside the file it is made for: created exclusively, never through
/// a symlink, locked, and removed when it goes out of scope (and when a signal ends the program)
/// unless it was put in place with `placed`. Its name carries the run that made it and whether
/// it is complete ("X.DE.$00-HOST~PID~START", then "X.DE.$00+..."), so that a later run can
/// tell another run's work from what a stopped run left, on any machine.
class WorkFile {
 public:
  explicit WorkFile(FileSystem& files) : files_(files) {}
  ~WorkFile();
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;

  /// Creates the file under `preferred` when that is free, else under the first free work
  /// name of `stem`. What stopped runs left under the work names of `stem` is cleared first
  /// (`clearLeftovers`), unless `cleared` says that this run has just done so.
  ErrorCode create(const std::string& stem, const std::string& preferred = "", bool cleared = false);
  File& file() { return file_; }
  /// The DOS name it has now.
  const std::string& name() const { return name_; }
  /// The name a second name of the original takes in this run (the original's way to its
  /// backup where the file system has links).
  std::string otherName() const;
  /// The file is complete and durable: its name says so from now on.
  ErrorCode finish();
  /// The file was renamed into place: it is no longer removed.
  void placed();
  /// Removes the file now.
  ErrorCode discard();
  /// What the clearing of leftovers has to tell the user (names left alone).
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  ErrorCode take(const std::string& name);

  FileSystem& files_;
  File file_;
  std::string stem_;
  std::string slot_;  // "$00"
  std::string name_;
  std::string hostName_;
  std::vector<std::string> notes_;
};

/// What a stopped run left beside `stem`: `completed` when a file of that name was missing
/// and the finished work of a stopped run took its place (or the original came back from its
/// other name).
struct Leftovers {
  bool completed = false;
  std::vector<std::string> notes;  ///< names left alone, and why
};

/// Clears what runs that are over left under the work names of `stem` (the name of the file
/// they were made for): unfinished work goes; finished work, or a second name of the original,
/// takes the name `stem` when nothing has it, and goes otherwise. A work name of a run still
/// going on this host is passed over; one of another host (unless far older than any run) and
/// a name that is no work name of this program are left alone and named in `notes`.
ErrorCode clearLeftovers(FileSystem& files, const std::string& stem, Leftovers& found);

/// What a rewrite replaces and what it keeps.
struct RewritePlan {
  std::string original;    ///< the file the new content is made from
  std::string output;      ///< the name the new content takes; empty: `original`'s
  std::string backup;      ///< the name the original keeps afterwards; empty: none is kept
  bool dropEmpty = false;  ///< new content of no bytes is not kept: the original only takes its backup name
};

/// Replaces a file: `write` fills a work file beside it, which takes the owner, group,
/// extended attributes, ACL and permissions of `original` (the task's file, as `openTaskFile`
/// opened it for the change) and is made durable. Then, when `original` is still the file it was when opened (else
/// 231 and the work goes), the original takes its backup name (an older backup going in the
/// same step) before the new file takes the name, and the directory is made durable. The name
/// holds the original or the finished file whenever the program is killed; where the file
/// system lacks hard links or renaming over a name, a kill between two renames leaves the
/// original whole under its backup name and the finished work beside it, which the next run
/// puts in place (`clearLeftovers`). A symlink keeps leading to the rewritten file, which stays
/// in its own directory. On failure the original is under its name as it was (an older backup
/// may have given way to it) and the work file is gone. `original` is closed before the new
/// file takes its name.
ErrorCode rewriteFile(Context& ctx, const RewritePlan& plan, File& original, const std::function<ErrorCode(File&)>& write);

/// Shows `notes` as notices.
void showNotes(Context& ctx, const std::vector<std::string>& notes);

/// Gives up a task whose rewrite of `file` failed with `code`: says that `file` has not been
/// changed, then shows the message for `code` about `subject` and sets `taskFailed`.
void giveUpUnchanged(Context& ctx, ErrorCode code, std::string_view subject, std::string_view file);

}  // namespace bramble
