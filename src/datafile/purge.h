// PURGE: removes the deleted records of a data file.
#pragma once

namespace bramble {

struct Context;

/// Runs the PURGE task on `ctx.params.fileName`, described by `ctx.dataFile`.
void purgeTask(Context& ctx);

}  // namespace bramble
