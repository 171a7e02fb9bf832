/*
 * Finds the function that carries out a command word by going through a constant table from the
 * top.
 */
#include "frame/tasks.h"

#include <string_view>

#include "datafile/convert.h"
#include "datafile/menuspc.h"
#include "datafile/purge.h"
#include "datafile/record_form.h"
#include "datafile/select.h"
#include "datafile/status.h"
#include "export/export.h"
#include "format/format_tasks.h"
#include "opstats/listos.h"
#include "opstats/purgos.h"
#include "opstats/showos.h"
#include "process/selection.h"

namespace bramble {
namespace {

struct TaskEntry {
  std::string_view commandWord;
  TaskFunction task;
};

// A new command needs its row here; of two rows with the same word the first would win.
constexpr TaskEntry kTasks[] = {
    {"STATUS", statusTask},
    {"PURGE", purgeTask},
    {"SELECT", selectTask},
    {"CONVERT", convertTask},
    {"CHGLEN", changeLengthTask},
    {"INSERT", insertCrLfTask},
    {"REMOVE", removeCrLfTask},
    {"MENUSPC", menuSpecTask},
    {"LISTFMT", listFormatTask},
    {"CONVFMT", convertFormatsTask},
    {"LISTOS", listosTask},
    {"SHOWOS", showosTask},
    {"PURGOS", purgosTask},
    {"MERGE", mergeFormatsTask},
    {"PROCESS", processTask},
    {"DELETE", deleteTask},
    {"EXPORT", exportTask},
};

}  // namespace

TaskFunction taskFor(std::string_view commandWord) {
  for (const TaskEntry& entry : kTasks) {
    // Compared byte for byte: "STATUS" finds its task, while "status" or a word with a trailing
    // blank does not.
    if (entry.commandWord == commandWord) return entry.task;
  }
  // An unknown or empty word ends here, so the caller must test the result before calling it.
  return nullptr;
}

}  // namespace bramble
