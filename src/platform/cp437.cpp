/*
 * Two glyph tables, indexed by byte value, drive both directions: a byte finds its code point by
 * index, a code point finds its byte by a search through the same tables. Host text is first
 * decoded strictly as UTF-8, then mapped character by character; text going back to the host is
 * looked up and encoded again. Pure ASCII and text that is not well-formed UTF-8 skip the mapping
 * on the way in. The functions share no state beyond the constant tables.
 */
#include "platform/cp437.h"

#include <array>

namespace bramble {
namespace {

// Glyphs of bytes 0-31 and 127-255; 32-126 are ASCII.
constexpr std::array<char16_t, 32> kLow = {
    u' ',    u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC'};

// The position is the mapping: byte b lies at index b - 127, so byte 0x82 is index 3, U+00E9.
// Moving an entry changes both directions.
constexpr std::array<char16_t, 129> kHigh = {
    u'\u2302',  // 127
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192',
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4',
    u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229',
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u'\u00A0'};

bool isAscii(std::string_view text) {
  for (char c : text) {
    // Plain char may be signed, and then bytes from 0x80 up would compare as negative without the
    // cast.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The code points of UTF-8 `text`; false when it is not well-formed UTF-8.
bool decodeUtf8(std::string_view text, std::u32string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length. 0xC0 and 0xC1 could only begin overlong forms and 0xF5
    // upwards would pass U+10FFFF, so they get 0, as do stray continuation bytes.
    std::size_t len = b < 0x80                 ? 1
                      : b >= 0xC2 && b < 0xE0 ? 2
                      : b >= 0xE0 && b < 0xF0 ? 3
                      : b >= 0xF0 && b < 0xF5 ? 4
                                              : 0;
    // This also keeps the loop below from reading past the end when the last sequence is cut
    // short.
    if (len == 0 || i + len > text.size()) return false;
    // The mask drops the length bits of the lead byte: for len 2 it is 0x1F, so C3 A9 gives 3,
    // then 3 << 6 | 0x29 = 0xE9.
    char32_t cp = len == 1 ? b : b & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
      auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // overlong forms and surrogates are not UTF-8
    bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return false;
    out.push_back(cp);
    i += len;
  }
  return true;
}

}  // namespace

char32_t cp437ToUnicode(std::uint8_t b) {
  if (b < 32) return kLow[b];
  if (b < 127) return b;
  return kHigh[b - 127];
}

std::optional<std::uint8_t> unicodeToCp437(char32_t cp) {
  if (cp >= 32 && cp < 127) return static_cast<std::uint8_t>(cp);
  // Control codes stand for themselves here, which is not what `cp437ToUnicode` gives for these
  // bytes.
  if (cp < 32) return static_cast<std::uint8_t>(cp);
  for (int b = 127; b < 256; ++b) {
    if (kHigh[b - 127] == cp) return static_cast<std::uint8_t>(b);
  }
  // Starts at 1 because the blank at index 0 is the space, already answered above.
  for (int b = 1; b < 32; ++b) {
    if (kLow[b] == cp) return static_cast<std::uint8_t>(b);
  }
  return std::nullopt;
}

// Each further byte carries six bits: U+2302 becomes E2 8C 82. `cp` is encoded as given, without a
// check for surrogates or range.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string cp437ToUtf8(std::string_view text, bool controlsAsGlyphs) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto b = static_cast<std::uint8_t>(c);
    // Keeps a line feed a line feed; as a glyph it would become U+25D9. Byte 127 becomes its glyph
    // either way.
    if (b < 32 && !controlsAsGlyphs) {
      out += c;
    } else {
      appendUtf8(out, cp437ToUnicode(b));
    }
  }
  return out;
}

namespace {

// The CP437 bytes of UTF-8 `text`, "?" for each character without one; `complete` tells
// whether every character had one. Only the letters and signs of the upper half count: the
// glyph of a control byte is no name.
std::string cp437OfUtf8(std::string_view text, bool& complete) {
  std::u32string characters;
  // False for ASCII as well, where the unchanged text is already the right answer.
  complete = !isAscii(text) && decodeUtf8(text, characters);
  if (!complete) return std::string(text);
  std::string out;
  for (char32_t cp : characters) {
    // ASCII goes through directly, since the search has no byte for code point 127.
    auto b = cp < 0x80 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(cp)) : unicodeToCp437(cp);
    // U+263A, for example, is found as byte 1 and turned down here, so it becomes "?".
    const bool found = b && (cp < 0x80 || *b >= 0x80);
    complete = complete && found;
    out += found ? static_cast<char>(*b) : '?';
  }
  return out;
}

}  // namespace

std::string cp437FromHost(std::string_view text) {
  bool complete = false;
  std::string out = cp437OfUtf8(text, complete);
  // All or nothing: a single "?" would lose the real name, so one missing character brings back
  // the original bytes.
  return complete ? out : std::string(text);
}

std::string cp437ForDisplay(std::string_view text) {
  bool complete = false;
  return cp437OfUtf8(text, complete);
}

std::string hostFromCp437(std::string_view text) {
  std::u32string characters;
  // Decoding serves only as a test here. A lone 0x82 fails it and is converted to C3 A9.
  if (isAscii(text) || decodeUtf8(text, characters)) return std::string(text);
  return cp437ToUtf8(text, false);
}

}  // namespace bramble
