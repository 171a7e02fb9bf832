// The operator statistics history file DEHIST.SYS: where it is and how many records it holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bramble {

struct Context;

inline constexpr int kHistoryRecordLength = 96;

/// The history directory for path operand `pathName` under setting `historyDirectory` (the
/// value of DEHSTDIR): empty, or ending in ":" or "\".
std::string historyDirectory(std::string_view pathName, std::string_view historyDirectory);

/// Records in a history file of `bytes` bytes: the length over 96, a half to the even neighbour.
long historyRecordCount(std::int64_t bytes);

/// The pre-task step of LISTOS, SHOWOS and PURGOS: turns `pathName` into the history directory,
/// opens DEHIST.SYS there into `ctx.historyFile` (created when missing) and counts its records.
/// An empty file is error 243; failures are shown and set `taskFailed`.
bool locateHistoryFile(Context& ctx);

}  // namespace bramble
