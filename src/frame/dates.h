// Comparing two-digit-year dates across the turn of the century.
#pragma once

#include <string_view>

namespace bramble {

/// A YYMMDD date as a comparison sees it: its number, and whether it is a complete date (a valid
/// month and day, and, read from a text, six digits) that the century window applies to.
struct DateValue {
  double number = 0;
  bool complete = false;
};

/// A date held as six characters (a parameter, a stored text): its number by the number rule;
/// complete when the six characters are digits of a valid month and day.
DateValue dateFromText(std::string_view yymmdd);

/// A date held as a number (a status block's processed date): complete when it is a whole
/// number of a valid month and day.
DateValue dateFromNumber(double yymmdd);

/// Negative, zero or positive as `a` is before, on or after `b`. When both are complete dates,
/// years 80-99 are 1980-1999 and 00-79 are 2000-2079; otherwise the plain numbers compare, so a
/// short or malformed date never reaches further than its digits do.
int compareDates(DateValue a, DateValue b);

}  // namespace bramble
