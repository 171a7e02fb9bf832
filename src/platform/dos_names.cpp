/*
 * Compares and composes DOS names as plain text, without touching a disk. Wildcard matching cuts
 * pattern and name at their last dot and compares the halves separately; a directory setting is
 * applied by taking drive and directory apart and joining them again. Only a-z are folded, so
 * characters outside ASCII compare exactly.
 */
#include "platform/dos_names.h"

namespace bramble {
namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool matchesPart(std::string_view pattern, std::string_view part) {
  std::size_t i = 0;
  for (char p : pattern) {
    if (p == '*') return true;
    if (p == '?') {
      if (i < part.size()) ++i;
      continue;
    }
    if (i >= part.size() || upper(part[i]) != upper(p)) return false;
    ++i;
  }
  return i == part.size();
}

void split(std::string_view name, std::string_view& base, std::string_view& extension) {
  std::size_t dot = name.rfind('.');
  // Without a dot the extension is empty, so the pattern "*" takes "README" but not "A.TXT", while
  // "*.*" takes both.
  if (dot == std::string_view::npos) {
    base = name;
    extension = {};
  } else {
    base = name.substr(0, dot);
    extension = name.substr(dot + 1);
  }
}

}  // namespace

bool matchesWildcard(std::string_view pattern, std::string_view name) {
  std::string_view patternBase, patternExtension, nameBase, nameExtension;
  split(pattern, patternBase, patternExtension);
  split(name, nameBase, nameExtension);
  return matchesPart(patternBase, nameBase) && matchesPart(patternExtension, nameExtension);
}

std::string underDirectorySetting(std::string_view name, std::string_view setting) {
  std::string dir = upperCase(setting);
  while (!dir.empty() && dir.back() == ' ') dir.pop_back();
  std::string path(name);
  if (dir.empty()) return path;
  std::string drive;
  // The search starts at 1 because the drive letter is taken from the place before the colon.
  if (std::size_t colon = dir.find(':', 1); colon != std::string::npos) {
    drive = dir.substr(colon - 1, 2);
    dir = dir.substr(colon + 1);
  }
  if (dir.empty()) return path;
  if (std::size_t colon = path.find(':', 1); colon != std::string::npos) {
    std::string own = path.substr(colon - 1, 2);
    if (!drive.empty() && own != drive) return path;
    drive = own;
    path = path.substr(colon + 1);
  }
  // "X.TXT" under the setting "c:\data" becomes "\DATA\X.TXT" here and "C:\DATA\X.TXT" with the
  // drive in front.
  if (path.empty() || !isSeparator(path[0])) path = dir + (isSeparator(dir.back()) ? "" : "\\") + path;
  return drive + path;
}

bool hasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

char driveLetterOf(std::string_view dosPath) {
  if (dosPath.size() < 2 || dosPath[1] != ':') return 0;
  char letter = upper(dosPath[0]);
  return letter >= 'A' && letter <= 'Z' ? letter : 0;
}

std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper(c);
  return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

}  // namespace bramble
