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

/// Host text (a UTF-8 file name or argument) in CP437, the system's own character set, when
/// CP437 has every one of its characters; otherwise (not UTF-8, or a character CP437 lacks)
/// the bytes as they are.
std::string cp437FromHost(std::string_view text);

/// Text as the screen shows it: a host name that stayed in UTF-8 because CP437 lacks one of
/// its characters (see `cp437FromHost`) gets its characters in CP437, "?" for each it lacks;
/// other text stays as it is.
std::string cp437ForDisplay(std::string_view text);

/// The host name for CP437 text: its characters in UTF-8. Text that already is UTF-8 beyond
/// ASCII stays as it is: it is a host name that `cp437FromHost` had to leave alone.
std::string hostFromCp437(std::string_view text);

}  // namespace bramble
