// Pure rules of DOS names: wildcards, drive prefixes, letter case.
#pragma once

#include <string>
#include <string_view>

namespace bramble {

/// True when `name` matches the DOS wildcard `pattern`: name and extension (what follows the
/// last ".") are matched separately, "*" matches the rest of its part, "?" one character or the
/// end of its part, and letters match without regard to case.
bool matchesWildcard(std::string_view pattern, std::string_view name);

/// True when `text` holds "*" or "?".
bool hasWildcard(std::string_view text);

/// The drive letter (upper case) of a path that starts with "d:", or 0.
char driveLetterOf(std::string_view dosPath);

/// `name` placed under a directory setting (DEFMTDIR, DEHSTDIR): the setting, trailing blanks
/// removed and in upper case, may carry a drive; a name of another drive, or any name under an
/// empty setting, stays as it is; a name starting with "\" or "/" keeps its own directory.
std::string underDirectorySetting(std::string_view name, std::string_view setting);

/// `text` with a-z turned into A-Z.
std::string upperCase(std::string_view text);

/// True when `a` and `b` are equal but for the letter case of a-z.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace bramble
