#include "format/format_path.h"

#include "frame/context.h"
#include "frame/messages.h"
#include "platform/dos_names.h"

namespace bramble {
namespace {

// The drive of `text` ("C:") when a ":" stands after its first character, and what follows.
bool splitDrive(std::string_view text, std::string& drive, std::string& rest) {
  std::size_t colon = text.find(':', 1);
  if (colon == std::string_view::npos) return false;
  drive = std::string(text.substr(colon - 1, 2));
  rest = std::string(text.substr(colon + 1));
  return true;
}

}  // namespace

ErrorCode formatPath(std::string_view name, std::string_view formatDirectory, std::string& path) {
  if (name.find('.') != std::string_view::npos) return kNameHasExtension;
  std::string dir = upperCase(formatDirectory);
  while (!dir.empty() && dir.back() == ' ') dir.pop_back();
  std::string drive;
  path = std::string(name);
  if (dir.empty()) return kOk;
  if (std::string rest; splitDrive(dir, drive, rest)) dir = rest;
  if (dir.empty()) return kOk;
  std::string nameDrive, nameRest;
  if (splitDrive(path, nameDrive, nameRest)) {
    if (!drive.empty() && nameDrive != drive) return kOk;
    drive = nameDrive;
    path = nameRest;
  }
  if (path.empty() || path[0] != '\\') path = dir + (dir.back() == '\\' ? "" : "\\") + path;
  path = drive + path;
  return kOk;
}

bool checkFormatName(Context& ctx) {
  ctx.taskFailed = false;
  std::string path;
  ErrorCode code = formatPath(ctx.params.fileName, ctx.os.env.get("DEFMTDIR").value_or(""), path);
  if (code == kOk) {
    ctx.formatPath = path;
    code = ctx.os.files.open(path + ".FMT", OpenMode::kRead, ctx.formatFile);
  }
  if (code == kOk) return true;
  giveUp(ctx, code, code == kNameHasExtension ? std::string_view(ctx.params.fileName) : std::string_view(path));
  return false;
}

}  // namespace bramble
