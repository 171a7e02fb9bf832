// setdir: makes a drive and a directory current in one step.
#pragma once

#include <string>
#include <vector>

namespace bramble {

class FileSystem;

/// Runs setdir on `arguments` (those after the program name): selects the drive the first one
/// names, then changes to it. Returns 0 when the directory change succeeded (or there was
/// nothing to do), 255 when it failed.
int runSetdir(FileSystem& files, const std::vector<std::string>& arguments);

}  // namespace bramble
