/*
 * Builds a format's path from its name and a directory setting, leaving the extension off so that
 * the caller can add ".FMT" to open the file and still show the bare path in messages.
 */
#include "format/format_path.h"

#include <algorithm>

#include "frame/context.h"
#include "frame/messages.h"
#include "frame/task_files.h"
#include "platform/dos_names.h"

namespace bramble {
namespace {

std::string dosSeparators(std::string_view text) {
  std::string dos(text);
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return dos;
}

}  // namespace

ErrorCode formatPath(std::string_view name, std::string_view formatDirectory, std::string& path) {
  // A dot anywhere counts, also one in a directory part: "..\PAY" is refused just as "PAY.FMT" is.
  if (name.find('.') != std::string_view::npos) return kNameHasExtension;
  path = underFormatDirectory(name, formatDirectory);
  return kOk;
}

std::string underFormatDirectory(std::string_view name, std::string_view formatDirectory) {
  // "/" separates too; paths are built and shown in the DOS form.
  return underDirectorySetting(dosSeparators(name), dosSeparators(formatDirectory));
}

std::string formatDisplayName(std::string_view path) {
  // The drive is cut first because "C:PAY" has no backslash and must still give "PAY". "/" is not
  // looked for, so the path has to be in DOS form already.
  std::size_t colon = path.find(':');
  if (colon != std::string_view::npos) path.remove_prefix(colon + 1);
  std::size_t separator = path.find_last_of('\\');
  return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

bool checkFormatName(Context& ctx) {
  ctx.taskFailed = false;
  std::string path;
  ErrorCode code = formatPath(ctx.params.fileName, ctx.os.env.get("DEFMTDIR").value_or(""), path);
  if (code == kOk) {
    ctx.formatPath = path;
    code = openTaskFile(ctx, path + ".FMT", FileUse::kRead, ctx.formatFile);
  }
  if (code == kOk) return true;
  // After an extension error `path` is still empty, so the name as typed is shown instead.
  giveUp(ctx, code, code == kNameHasExtension ? std::string_view(ctx.params.fileName) : std::string_view(path));
  return false;
}

}  // namespace bramble
