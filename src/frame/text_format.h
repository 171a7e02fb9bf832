// Numbers read from text and written into messages, screen and printer lines, and the short
// copies of the fields of lines built in bulk.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace bramble {

/// Reads a decimal number the way a numeric field is read: leading blanks skipped (with
/// `blanksAnywhere`, every blank), an optional sign, digits with a decimal point and an
/// exponent, up to the first character that cannot continue the number; no digits gives 0.
double readNumber(std::string_view text, bool blanksAnywhere = false);

/// `value` rounded to the nearest whole number, a half to the even neighbour.
long roundToWhole(double value);

/// A number as messages write it: one leading blank, or a minus sign in its place.
std::string messageNumber(long value);

/// `value` through a picture with one run of "#": right-aligned in as many positions, rounded,
/// "-" in front of its digits when negative, written in full after "%" when too wide; every
/// other character of the picture stands for itself.
std::string picture(std::string_view pattern, double value);

/// Copies `text` to `to` by the library.
void copyLongText(char* to, std::string_view text);

/// Copies `text` to `to`, which does not overlap it: a text of up to 16 characters, as nearly
/// all the fields of a reformat or a report line are, in two moves of whole words each way, a
/// longer one by the library (a loop over the characters, or a library copy, costs more for
/// these few).
inline void copyText(char* to, std::string_view text) {
  const char* from = text.data();
  const std::size_t n = text.size();
  if (n > 16) {
    copyLongText(to, text);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

/// Writes the number field of a picture at `to`: `value` rounded and right-aligned in `width`
/// positions, or in full after "%" when too wide (at most 21 characters). Returns the end of
/// what it wrote: for lines built in bulk, so the common field is written here, in line.
inline char* writeNumberField(char* to, std::size_t width, double value);

namespace text_format_detail {

/// Writes whole number `whole` as a field of `width` positions that cannot take it as it is:
/// negative, or too wide.
char* writeOtherNumberField(char* to, std::size_t width, long long whole);

inline constexpr long long kFieldLimits[] = {1,           10,           100,           1000,          10000,
                                             100000,      1000000,      10000000,      100000000,     1000000000,
                                             10000000000, 100000000000, 1000000000000, 10000000000000};
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace text_format_detail

inline char* writeNumberField(char* to, std::size_t width, double value) {
  using namespace text_format_detail;
  // away from zero at a half, as formatted output rounds
  long long whole = 0;
  if (std::fabs(value) < 4.0e15) {
    // the integer part and the fraction are exact in this range
    whole = static_cast<long long>(value);
    const double fraction = value - static_cast<double>(whole);
    if (fraction >= 0.5) ++whole;
    if (fraction <= -0.5) --whole;
  } else if (std::isfinite(value)) {
    whole = static_cast<long long>(std::clamp(std::round(value), -9.0e18, 9.0e18));
  }
  if (whole < 0 || width == 0 || width >= std::size(kFieldLimits) || whole >= kFieldLimits[width]) {
    return writeOtherNumberField(to, width, whole);
  }
  // A number that is not negative and fits: blanks, then its digits from the last back, two at
  // a time (half the divisions, each of which waits on the one before).
  for (std::size_t i = 0; i < width; ++i) to[i] = ' ';
  char* at = to + width;
  auto rest = static_cast<unsigned long long>(whole);
  for (; rest >= 100; rest /= 100) {
    const char* pair = kDigitPairs + 2 * (rest % 100);
    *--at = pair[1];
    *--at = pair[0];
  }
  if (rest >= 10) {
    *--at = kDigitPairs[2 * rest + 1];
    *--at = kDigitPairs[2 * rest];
  } else {
    *--at = static_cast<char>('0' + rest);
  }
  return to + width;
}

/// `text` as a text field of `width` characters: cut, or padded with blanks.
std::string pictureText(std::string_view text, std::size_t width);

}  // namespace bramble
