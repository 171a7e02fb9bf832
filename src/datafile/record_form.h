// CHGLEN, INSERT and REMOVE: rebuild a data file with another record length or with CR LF
// added to or taken from every record; the original is kept as its ".BAK" backup.
#pragma once

namespace bramble {

struct Context;

/// The check of CHGLEN, INSERT and REMOVE before the backup: the records `ctx.dataFile` counts
/// are followed by the closing record (for CHGLEN, the end of the file or an empty record
/// also ends them). Otherwise 255 is shown for `fileName` and `taskFailed` set.
bool checkRecordForm(Context& ctx);

/// Runs CHGLEN: the records of `fileName` with record length `recordLength`.
void changeLengthTask(Context& ctx);
/// Runs INSERT: the active records of `fileName`, each followed by CR LF.
void insertCrLfTask(Context& ctx);
/// Runs REMOVE: the active records of `fileName`, each without its CR LF.
void removeCrLfTask(Context& ctx);

}  // namespace bramble
