// The LISTOS report on the printer: the selected records in their order, with the totals of
// each group and of the whole, on pages of 60 lines.
#pragma once

#include "opstats/listos_selection.h"
#include "platform/error_code.h"

namespace bramble {

struct Context;

namespace listos {

/// Prints the report of the selected records in their order under `order` (1 format, 2 file,
/// 3 date first), and finishes the print job.
ErrorCode printReport(Context& ctx, int order, const Selection& selection);

}  // namespace listos
}  // namespace bramble
