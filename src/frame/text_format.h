// Numbers read from text and written into messages, screen and printer lines.
#pragma once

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

/// Writes the number field of a picture at `to`: `value` rounded and right-aligned in `width`
/// positions, or in full after "%" when too wide (at most 21 characters). Returns the end of
/// what it wrote: for lines built in bulk.
char* writeNumberField(char* to, std::size_t width, double value);

/// `text` as a text field of `width` characters: cut, or padded with blanks.
std::string pictureText(std::string_view text, std::size_t width);

}  // namespace bramble
