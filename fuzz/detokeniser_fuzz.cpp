// The token listing and the heading codec: any bytes list as one 79-character line, and any
// heading image comes back unchanged from its encoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "format/format_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  bramble::FieldIds ids;
  for (std::size_t i = 0; i < ids.size(); i += 7) ids[i] = "F" + std::to_string(i + 1);
  if (bramble::detokenise(bytes, ids).size() != 79) std::abort();

  // Bytes up to 32 join runs of blanks, so an image of other characters must survive exactly.
  std::string image = bramble::decodeHeading(bytes);
  for (char& c : image) {
    if (c != ' ' && static_cast<unsigned char>(c) <= 32) c = '.';
  }
  if (bramble::decodeHeading(bramble::encodeHeading(image)) != image) std::abort();
  return 0;
}
