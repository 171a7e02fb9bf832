#include "setdir/setdir.h"

#include "platform/file_system.h"

namespace bramble {

int runSetdir(FileSystem& files, const std::vector<std::string>& arguments) {
  if (arguments.empty()) return 0;
  const std::string& target = arguments[0];
  if (target.size() >= 2 && target[1] == ':') {
    char letter = target[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    // a drive the system does not have leaves the selection as it was
    static_cast<void>(files.selectDrive(letter));
  }
  return files.changeDirectory(target) == kOk ? 0 : 255;
}

}  // namespace bramble
