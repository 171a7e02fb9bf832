// The data-file check: any file is described or refused, never read outside itself.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "datafile/data_file.h"
#include "datafile/status.h"
#include "platform/environment.h"
#include "platform/file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/bramble-fuzz-" + std::to_string(::getpid()) + ".de";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  static bramble::MapEnvironment env;
  static bramble::FileSystem files(bramble::DriveMap::fromEnvironment(env));
  bramble::DataFileInfo info;
  bool ok = bramble::readDataFileInfo(files, path, info) == bramble::kOk;
  bramble::statusBlockFits(info);
  bramble::statusRow("FUZZ", info, ok);
  ::unlink(path.c_str());
  return 0;
}
