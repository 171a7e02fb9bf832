#include "opstats/history.h"

#include <cmath>

#include "frame/context.h"
#include "frame/messages.h"
#include "platform/dos_names.h"

namespace bramble {

std::string historyDirectory(std::string_view pathName, std::string_view historyDirectorySetting) {
  std::string dir = upperCase(historyDirectorySetting);
  while (!dir.empty() && dir.back() == ' ') dir.pop_back();
  std::string drive;
  std::string path(pathName);
  if (!dir.empty()) {
    if (std::size_t colon = dir.find(':', 1); colon != std::string::npos) {
      drive = dir.substr(colon - 1, 2);
      dir = dir.substr(colon + 1);
    }
    bool keep = false;
    if (!dir.empty()) {
      if (std::size_t colon = path.find(':', 1); colon != std::string::npos) {
        std::string own = path.substr(colon - 1, 2);
        if (!drive.empty() && own != drive) {
          keep = true;
        } else {
          drive = own;
          path = path.substr(colon + 1);
        }
      }
      if (!keep) {
        if (path.empty() || path[0] != '\\') path = dir + (dir.back() == '\\' ? "" : "\\") + path;
        path = drive + path;
      }
    }
  }
  if (!path.empty() && path.back() != ':' && path.back() != '\\') path += '\\';
  return path;
}

long historyRecordCount(std::int64_t bytes) {
  return static_cast<long>(std::nearbyint(static_cast<double>(bytes) / kHistoryRecordLength));
}

bool locateHistoryFile(Context& ctx) {
  ctx.taskFailed = false;
  FileSystem& files = ctx.os.files;
  ctx.params.pathName = historyDirectory(ctx.params.pathName, ctx.os.env.get("DEHSTDIR").value_or(""));
  const std::string name = ctx.params.pathName + "DEHIST.SYS";
  ErrorCode code = files.open(name, OpenMode::kReadWrite, ctx.historyFile);
  if (code == kFileNotFound) code = files.open(name, OpenMode::kCreate, ctx.historyFile);
  if (code == kPermissionDenied) code = files.open(name, OpenMode::kRead, ctx.historyFile);
  std::int64_t bytes = 0;
  if (code == kOk) code = ctx.historyFile.size(bytes);
  if (code != kOk) {
    ctx.historyFile.close();
    giveUp(ctx, code, ctx.params.fileName);
    return false;
  }
  ctx.historyCount = historyRecordCount(bytes);
  if (ctx.historyCount > 0) return true;
  ctx.historyFile.close();
  // Only a file with no bytes at all goes: a partial record is still the operators' data.
  if (bytes == 0) files.remove(name);
  giveUp(ctx, kHistoryEmpty, ctx.params.fileName);
  return false;
}

}  // namespace bramble
