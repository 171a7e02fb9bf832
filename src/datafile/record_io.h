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

/// Points `record` at the next `length` bytes of `in`, where they lie in its buffer (see
/// BufferedReader::view); 62 when the file ends before the whole record.
ErrorCode viewWholeRecord(BufferedReader& in, std::size_t length, const char*& record);
/// Points `record` at the next `length` bytes of `in`; bytes past the end of the file are NUL
/// (such a record is put together in `padded`).
ErrorCode viewPaddedRecord(BufferedReader& in, std::size_t length, std::vector<char>& padded, const char*& record);
/// Writes `count` NUL bytes.
ErrorCode writeNuls(BufferedWriter& out, std::int64_t count);
/// Copies what is left of `in`, at most `most` bytes, to `out`.
ErrorCode copyRest(BufferedReader& in, BufferedWriter& out, std::int64_t most);

/// Puts `block` where a new file's status block goes after the bytes written so far (the gap
/// NUL-filled), and writes everything out. `file` is the file `out` writes.
ErrorCode finishWithStatusBlock(BufferedWriter& out, File& file, const StatusBlock& block);

/// False, with error 254 shown for `ctx.params.fileName` (silently for MENUSPC) and `taskFailed`
/// set, when `records` do not fit the 16-bit counts of a data file.
bool recordCountFits(Context& ctx, std::int64_t records);

}  // namespace bramble
