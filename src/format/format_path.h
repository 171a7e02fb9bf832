// Where a format file is found: the format name and DEFMTDIR.
#pragma once

#include <string>
#include <string_view>

#include "platform/error_code.h"

namespace bramble {

struct Context;

/// The path of format `name` (without ".FMT") under directory setting `formatDirectory`
/// (the value of DEFMTDIR); 244 when the name carries an extension.
ErrorCode formatPath(std::string_view name, std::string_view formatDirectory, std::string& path);

/// The format path rule without the extension test: `name` put under the drive and directory
/// of `formatDirectory`, as the conversion treats its directory operand. "/" becomes "\".
std::string underFormatDirectory(std::string_view name, std::string_view formatDirectory);

/// The last component of a format name or path ("C:\FMTS\PAY" gives "PAY"), as listings show it.
std::string formatDisplayName(std::string_view path);

/// The pre-task check of LISTFMT and MERGE: opens the format named by `fileName` into
/// `ctx.formatFile` (its path without ".FMT" in `ctx.formatPath`); a failure is shown with that
/// path and sets `taskFailed`.
bool checkFormatName(Context& ctx);

}  // namespace bramble
