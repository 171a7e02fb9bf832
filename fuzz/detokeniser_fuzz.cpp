// The token listing and the heading codec: any bytes list as one 79-character line, and any
// heading image comes back unchanged from its encoding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "format/format_file.h"
#include "format_builder.h"
#include "fuzz_support.h"

namespace bramble::fuzz {

// The edit and reformat lines and the headings of the sample formats.
Seeds seeds() {
  Seeds out;
  for (const FormatFile& format : {fixture::samplePayrollFormat(), fixture::sampleClaimsFormat()}) {
    for (const FormatLevel& level : format.levels) {
      out.emplace_back("heading" + std::to_string(out.size()), level.heading);
      for (const std::string& line : level.edits) out.emplace_back("edit" + std::to_string(out.size()), line);
      for (const std::string& line : level.reformats) out.emplace_back("reformat" + std::to_string(out.size()), line);
    }
  }
  return out;
}

}  // namespace bramble::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using bramble::fuzz::require;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  bramble::FieldIds ids;
  for (std::size_t i = 0; i < ids.size(); i += 7) ids[i] = "F" + std::to_string(i + 1);
  require(bramble::detokenise(bytes, ids).size() == 79);

  // Bytes up to 32 join runs of blanks, so an image of other characters must survive exactly.
  std::string image = bramble::decodeHeading(bytes);
  for (char& c : image) {
    if (c != ' ' && static_cast<unsigned char>(c) <= 32) c = '.';
  }
  require(bramble::decodeHeading(bramble::encodeHeading(image)) == image);
  return 0;
}
