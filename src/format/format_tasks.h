// The format tasks: the listing, the conversion of older layouts, and the merge of two formats.
#pragma once

#include <string>
#include <string_view>

namespace bramble {

struct Context;

/// LISTFMT: prints the format opened by the format-name check.
void listFormatTask(Context& ctx);

/// CONVFMT: brings every format of the directory named by `pathName` up to Version 7.
void convertFormatsTask(Context& ctx);

/// MERGE: appends the levels of the format opened by the format-name check to the format named
/// by `secondName`.
void mergeFormatsTask(Context& ctx);

/// An entry line of an untagged format's table as Version 7 holds it: its backquote-ended cells
/// joined by commas, blank cells left out; a line of another form stays as it is.
std::string convertTableEntry(std::string_view line);

}  // namespace bramble
