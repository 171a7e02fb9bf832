// The PC character set: its glyphs as Unicode, and UTF-8 conversion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bramble {

/// The Unicode code point of the glyph that CP437 byte `b` shows on a text screen.
char32_t cp437ToUnicode(std::uint8_t b);

/// The CP437 byte whose glyph is `cp`, if there is one.
std::optional<std::uint8_t> unicodeToCp437(char32_t cp);

/// Appends the UTF-8 form of code point `cp` to `out`.
void appendUtf8(std::string& out, char32_t cp);

/// CP437 text as UTF-8; with `controlsAsGlyphs` false, bytes below 32 stay as they are.
std::string cp437ToUtf8(std::string_view text, bool controlsAsGlyphs);

}  // namespace bramble
