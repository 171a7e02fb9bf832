/*
 * Converts between numbers and text in both directions. Reading copies the text without its
 * blanks, marks off the longest prefix that forms a number and converts only that. Writing through
 * a picture passes the width of its "#" run to the inline field writer in the header, which comes
 * back here for a value that is negative or too wide. No state is kept between calls.
 */
#include "frame/text_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace bramble {

void copyLongText(char* to, std::string_view text) { std::memcpy(to, text.data(), text.size()); }

double readNumber(std::string_view text, bool blanksAnywhere) {
  std::string clean;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  for (; i < text.size(); ++i) {
    if (blanksAnywhere && text[i] == ' ') continue;
    clean += text[i];
  }
  // sign, digits, point, digits, then an exponent only when digits follow it
  std::size_t p = 0;
  // The scan moves `p` over the accepted characters, while `digits` counts those on both sides of
  // the point, so ".5" and "5." are numbers but "-." is 0.
  if (p < clean.size() && (clean[p] == '+' || clean[p] == '-')) ++p;
  std::size_t digits = 0;
  while (p < clean.size() && clean[p] >= '0' && clean[p] <= '9') ++p, ++digits;
  if (p < clean.size() && clean[p] == '.') {
    ++p;
    while (p < clean.size() && clean[p] >= '0' && clean[p] <= '9') ++p, ++digits;
  }
  if (digits == 0) return 0;
  std::size_t mantissaEnd = p;
  // A D exponent is accepted as well as E but strtod knows only E, hence the rewrite below:
  // "1.5D3" becomes "1.5e3", 1500. In "12E+" no digit follows, so `mantissaEnd` stays at 2 and the
  // result is 12.
  if (p < clean.size() && (clean[p] == 'E' || clean[p] == 'e' || clean[p] == 'D' || clean[p] == 'd')) {
    std::size_t q = p + 1;
    if (q < clean.size() && (clean[q] == '+' || clean[q] == '-')) ++q;
    std::size_t expDigits = 0;
    while (q < clean.size() && clean[q] >= '0' && clean[q] <= '9' && expDigits < 4) ++q, ++expDigits;
    if (expDigits > 0) {
      clean[p] = 'e';
      mantissaEnd = q;
    }
  }
  // The cut keeps strtod from accepting more than the scan did: "0x10" would be read as
  // hexadecimal 16, but only "0" is passed on.
  std::string number = clean.substr(0, mantissaEnd);
  double value = std::strtod(number.c_str(), nullptr);
  // An exponent too large, as in "1E999", gives infinity, which becomes 0.
  return std::isfinite(value) ? value : 0;
}

long roundToWhole(double value) {
  if (!std::isfinite(value)) return 0;
  // The limits lie just inside the 64-bit range, so the cast below cannot overflow.
  if (value > 9.0e18) return 9000000000000000000L;
  if (value < -9.0e18) return -9000000000000000000L;
  return static_cast<long>(std::nearbyint(value));
}

std::string messageNumber(long value) {
  return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

std::string picture(std::string_view pattern, double value) {
  std::size_t start = pattern.find('#');
  if (start == std::string_view::npos) return std::string(pattern);
  // Only the first run is filled: "##-##" with 7 gives " 7-##".
  std::size_t end = pattern.find_first_not_of('#', start);
  if (end == std::string_view::npos) end = pattern.size();
  char field[24];
  std::string out(pattern.substr(0, start));
  out.append(field, writeNumberField(field, end - start, value));
  out.append(pattern.substr(end));
  return out;
}

char* text_format_detail::writeOtherNumberField(char* to, std::size_t width, long long whole) {
  char digits[24];
  const auto length = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, whole).ptr - digits);
  // The length includes a minus sign, so -12 fits width 3 but becomes "%-12" in width 2; the
  // padding loop then adds nothing.
  if (length > width) *to++ = '%';
  // plain loops: fields are a few characters, shorter than a library copy pays for
  for (std::size_t i = length; i < width; ++i) *to++ = ' ';
  for (std::size_t i = 0; i < length; ++i) *to++ = digits[i];
  return to;
}

std::string pictureText(std::string_view text, std::size_t width) {
  std::string field(text.substr(0, width));
  field.resize(width, ' ');
  return field;
}

}  // namespace bramble
