// CHGLEN, INSERT and REMOVE: rebuild a data file, kept as its ".BAK" backup, with another
// record length or with CR LF added to or taken from every record.
#pragma once

namespace bramble {

struct Context;

/// Runs CHGLEN: the records of `baseName`.BAK into `fileName` with record length `recordLength`.
void changeLengthTask(Context& ctx);
/// Runs INSERT: the active records of `baseName`.BAK into `fileName`, each followed by CR LF.
void insertCrLfTask(Context& ctx);
/// Runs REMOVE: the active records of `baseName`.BAK into `fileName`, each without its CR LF.
void removeCrLfTask(Context& ctx);

}  // namespace bramble
