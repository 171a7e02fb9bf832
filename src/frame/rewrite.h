// Replacing a file so that nothing is lost, whenever the run fails or ends, and the private
// work files of a run.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace bramble {

struct Context;

/// A file of this run only: created exclusively under a name no other run can take, never
/// through a symlink, and removed when it goes out of scope (and when a signal ends the
/// program) unless it was put in place with `placed`.
class WorkFile {
 public:
  explicit WorkFile(FileSystem& files) : files_(files) {}
  ~WorkFile();
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;

  /// Creates the file under `preferred` when that is free (or holds what an ended run left),
  /// else under the first free name of `stem` + ".$00" to ".$99". What ended runs left under
  /// the numbered names is removed first.
  ErrorCode create(const std::string& stem, const std::string& preferred = "");
  File& file() { return file_; }
  /// The DOS name it was created under.
  const std::string& name() const { return name_; }
  /// The file was renamed into place: it is no longer removed.
  void placed();
  /// Removes the file now.
  ErrorCode discard();

 private:
  ErrorCode tryName(const std::string& name);

  FileSystem& files_;
  File file_;
  std::string name_;
  std::string hostName_;
};

/// What a rewrite replaces and what it keeps.
struct RewritePlan {
  std::string original;    ///< the file the new content is made from
  std::string output;      ///< the name the new content takes; empty: `original`'s
  std::string backup;      ///< the name the original keeps afterwards; empty: none is kept
  bool dropEmpty = false;  ///< new content of no bytes is not kept: the original only takes its backup name
};

/// Replaces a file in one step: `write` fills a work file beside `plan.output`, which takes the
/// permissions and group of `plan.original` and is made durable; only then does the original
/// take its backup name (an older backup going in the same step) and the new file its name.
/// The name always holds the original or the finished file, also when the program is killed:
/// where the file system has links, the original is given a second name before the new file
/// is renamed over it. On failure the original is under its name as it was, an older backup
/// is kept and the work file is gone.
ErrorCode rewriteFile(FileSystem& files, const RewritePlan& plan, const std::function<ErrorCode(File&)>& write);

/// Gives up a task whose rewrite of `file` failed with `code`: says that `file` has not been
/// changed, then shows the message for `code` about `subject` and sets `taskFailed`.
void giveUpUnchanged(Context& ctx, ErrorCode code, std::string_view subject, std::string_view file);

}  // namespace bramble
