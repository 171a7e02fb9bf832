// SELECT: copies a range of records of a data file into a new data file.
#pragma once

namespace bramble {

struct Context;

/// Runs the SELECT task: records `firstRecord` to `lastRecord` of `fileName` into `secondName`.
void selectTask(Context& ctx);

}  // namespace bramble
