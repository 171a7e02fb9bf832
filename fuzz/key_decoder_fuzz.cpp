// The terminal key decoder: any byte stream gives keys and leaves nothing pending at a pause.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  bramble::KeyDecoder decoder;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // fed in two pieces so that sequences split across reads are exercised
  decoder.feed(bytes.substr(0, size / 2));
  decoder.feed(bytes.substr(size / 2));
  decoder.timeout();
  while (decoder.next()) {
  }
  if (decoder.pending()) std::abort();
  return 0;
}
