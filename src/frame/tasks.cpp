#include "frame/tasks.h"

#include <string_view>

#include "datafile/status.h"
#include "format/format_tasks.h"

namespace bramble {
namespace {

struct TaskEntry {
  std::string_view commandWord;
  TaskFunction task;
};

constexpr TaskEntry kTasks[] = {
    {"STATUS", statusTask},
    {"PURGE", nullptr},
    {"SELECT", nullptr},
    {"CONVERT", nullptr},
    {"CHGLEN", nullptr},
    {"INSERT", nullptr},
    {"REMOVE", nullptr},
    {"MENUSPC", nullptr},
    {"LISTFMT", listFormatTask},
    {"CONVFMT", convertFormatsTask},
    {"LISTOS", nullptr},
    {"SHOWOS", nullptr},
    {"PURGOS", nullptr},
    {"MERGE", mergeFormatsTask},
    {"PROCESS", nullptr},
    {"DELETE", nullptr},
};

}  // namespace

TaskFunction taskFor(std::string_view commandWord) {
  for (const TaskEntry& entry : kTasks) {
    if (entry.commandWord == commandWord) return entry.task;
  }
  return nullptr;
}

}  // namespace bramble
