// The command line: any tail is parsed without a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "frame/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string tail(reinterpret_cast<const char*>(data), size);
  bramble::TaskParameters params;
  bramble::parseParameters(bramble::normaliseTail(tail), params);
  return 0;
}
