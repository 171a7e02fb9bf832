// What the data-file tasks share: reading records in order, finishing a new file with its
// status block, and the record-count limit.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "datafile/data_file.h"
#include "platform/buffered_file.h"

namespace bramble {

struct Context;

using StatusBlock = std::array<std::uint8_t, kStatusBlockSize>;

/// Reads the next record; 62 when the file ends before the whole record.
ErrorCode readWholeRecord(BufferedReader& in, std::vector<char>& record);
/// Reads the next record; bytes past the end of the file are NUL.
ErrorCode readPaddedRecord(BufferedReader& in, std::vector<char>& record);
/// Writes `count` NUL bytes.
ErrorCode writeNuls(BufferedWriter& out, std::int64_t count);

/// Puts `block` where a new file's status block goes after the bytes written so far (the gap
/// NUL-filled), and writes everything out. `file` is the file `out` writes.
ErrorCode finishWithStatusBlock(BufferedWriter& out, File& file, const StatusBlock& block);

/// False, with error 254 shown for `ctx.params.fileName` (silently for MENUSPC) and `taskFailed`
/// set, when `records` do not fit the 16-bit counts of a data file.
bool recordCountFits(Context& ctx, std::int64_t records);

}  // namespace bramble
