// MENUSPC: counts the command lines of each group of a menu-specification data file.
#pragma once

namespace bramble {

struct Context;

/// Runs the MENUSPC task on `ctx.params.fileName`, described by `ctx.dataFile`.
void menuSpecTask(Context& ctx);

}  // namespace bramble
