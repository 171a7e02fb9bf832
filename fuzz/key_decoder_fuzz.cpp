// The terminal key decoder: any byte stream gives keys and leaves nothing pending at a pause,
// and the keys do not depend on how the bytes were split between reads of the terminal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/key_decoder.h"

namespace bramble::fuzz {

Seeds seeds() {
  // What xterm, tmux, screen and the Linux console send for the keys of the program, typed
  // one after another, with the Alt prefix and UTF-8 characters among them.
  const char* const sequences[] = {
      "\x1b[A\x1b[B\x1b[C\x1b[D",         "\x1bOA\x1bOB\x1bOC\x1bOD",      "\x1b[H\x1b[F\x1b[1~\x1b[4~",
      "\x1bOH\x1bOF\x1b[7~\x1b[8~",         "\x1b[5~\x1b[6~\x1b[2~\x1b[3~",  "\x1bOP\x1bOQ\x1bOR\x1bOS",
      "\x1b[11~\x1b[12~\x1b[13~\x1b[14~",   "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
      "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", "\x1b[1;3P\x1b[21;3~\x1b[1;3A", "\x1b\x1b[21~\x1b\x1bOP",
      "\x1bq\x1bw\x1b" "e\x1bk\x1b" "1",       "\x1b[Z\t\r\x7f\b",              "ABC \xc3\xa9\xc3\xbc\xe2\x96\x92\xc2\xa3",
      "\x1b",                               "\x1b[",                         "\x1b[1;5",
      "\xc3",                               "\x1b\x1b",                      "\x1b[200~pasted\x1b[201~"};
  Seeds out;
  for (const char* bytes : sequences) out.emplace_back("keys" + std::to_string(out.size()), bytes);
  return out;
}

}  // namespace bramble::fuzz

namespace {

std::vector<bramble::Key> decodeInPieces(std::string_view bytes, std::size_t piece) {
  bramble::KeyDecoder decoder;
  std::vector<bramble::Key> keys;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    decoder.feed(bytes.substr(at, piece));
    while (auto key = decoder.next()) keys.push_back(*key);
  }
  decoder.timeout();
  while (auto key = decoder.next()) keys.push_back(*key);
  bramble::fuzz::require(!decoder.pending());
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<bramble::Key> whole = decodeInPieces(bytes, size == 0 ? 1 : size);
  bramble::fuzz::require(decodeInPieces(bytes, size / 2 + 1) == whole);
  bramble::fuzz::require(decodeInPieces(bytes, 1) == whole);
  return 0;
}
