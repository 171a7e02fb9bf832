// The hooks a test sets in a run of the built program, through the environment.
#pragma once

#include <string>
#include <string_view>

namespace bramble {

class FileSystem;

/// The environment variable that holds the hooks: for tests only.
inline constexpr const char* kTestHookVariable = "BRAMBLE_TEST_HOOK";

/// Sets the hooks that `rules` describes on `files`. Rules are separated by ";", the words of
/// a rule by blanks:
///   [op=KIND] [file=NAME] [at=N] ACTION   the N-th (default 1) operation of that kind on a
///                                         name matching NAME (each may be left out) does
///                                         ACTION before it is done:
///       pause=PATH    writes its log line into the FIFO PATH.at and waits for a line in the
///                     FIFO PATH: "go", "fail ERRNO", "signal SIGNAL" or "throw NAME"
///       fail=ERRNO    fails with that host error (EIO, ENOSPC, ... or a number)
///       signal=SIGNAL raises that signal (KILL, TERM, SEGV, ... or a number)
///       throw=NAME    throws that exception: bad_alloc, or logic_error for a fault of the program
///   log=PATH                              appends every operation's log line to file PATH
///   emulate=no-links,no-rename-over,free-locks,no-locks
///                                         plays a file system without hard links, one that
///                                         will not rename over a name, locks that never
///                                         conflict (as on another machine), one that cannot
///                                         lock; any of them
///   host=NAME                             the host name the run's work files carry
/// False, with `problem` saying why, for rules that cannot be read.
bool armTestHooks(FileSystem& files, std::string_view rules, std::string& problem);

/// The host error number of a name such as "EIO" or a number; 0 when it is neither.
int hostErrorNamed(std::string_view name);
/// The signal number of a name such as "KILL" or "SIGKILL", or a number; 0 when it is neither.
int signalNamed(std::string_view name);

}  // namespace bramble
