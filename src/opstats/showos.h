// SHOWOS: the operator statistics history on the screen, six records a page.
#pragma once

#include <string>

namespace bramble {

struct Context;
struct HistoryRecord;

/// The KEY line of `record` (names, type and keying figures) or, with `verify`, its VFY line
/// (names blank, verifying figures and corrections), as the browser shows them.
std::string browserLine(const HistoryRecord& record, bool verify);

/// Runs the SHOWOS task: pages through the history until Alt+F10 or q.
void showosTask(Context& ctx);

}  // namespace bramble
