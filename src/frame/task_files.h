// How a task takes hold of the files it works on, so that runs side by side never interleave.
#pragma once

#include <string>

#include "platform/file_system.h"

namespace bramble {

struct Context;

/// What a task does with a file it opens.
enum class FileUse {
  kRead,    ///< copies it or reads records from it: a shared lock
  kChange,  ///< changes, replaces, marks or deletes it: an exclusive lock, and refused when the
            ///< user may not write it or when it has other hard links
};

/// Opens the task's file `name` for `use`, its lock held until `file` is closed: 230 when
/// another run holds it, 233 when the user may not write it, 232 when it has other hard links
/// (a backup that is the same file, as a stopped run may leave it, does not count). A missing
/// file that a stopped run left between its renames is first put in place from that run's
/// work, and the task does not go on with it (234). The first file that cannot be locked
/// because the file system cannot lock is told once; the run goes on.
ErrorCode openTaskFile(Context& ctx, const std::string& name, FileUse use, File& file);

}  // namespace bramble
