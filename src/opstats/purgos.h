// PURGOS: drops the history records up to a date, keeping the previous file as DEHIST.BAK.
#pragma once

namespace bramble {

struct Context;

/// Runs the PURGOS task on the backup the dispatcher made: writes a new DEHIST.SYS of the
/// statistics records dated after the through date.
void purgosTask(Context& ctx);

}  // namespace bramble
