/*
 * Turns dates held as text or as numbers into a DateValue and orders two of them. Both makers rely
 * on validMonthAndDay, whose answer decides in compareDates whether a century is added; one
 * incomplete side makes both compare as plain numbers.
 */
#include "frame/dates.h"

#include <cmath>

#include "frame/text_format.h"

namespace bramble {
namespace {

bool validMonthAndDay(double yymmdd) {
  if (yymmdd < 0 || yymmdd > 991231 || std::floor(yymmdd) != yymmdd) return false;
  const long n = static_cast<long>(yymmdd);
  // For 991231, 9912 % 100 gives month 12, and the next line gives day 31.
  const long month = n / 100 % 100;
  const long day = n % 100;
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Where a complete date falls in time.
double inTime(double yymmdd) { return yymmdd + (yymmdd < 800000 ? 20000000 : 19000000); }

}  // namespace

DateValue dateFromText(std::string_view yymmdd) {
  bool digits = yymmdd.size() == 6;
  long number = 0;
  for (std::size_t i = 0; digits && i < 6; ++i) {
    digits = yymmdd[i] >= '0' && yymmdd[i] <= '9';
    number = number * 10 + (yymmdd[i] - '0');
  }
  // Six digits are the number the number rule reads, without going through its general reading.
  if (!digits) return DateValue{readNumber(yymmdd), false};
  const auto value = static_cast<double>(number);
  return DateValue{value, validMonthAndDay(value)};
}

DateValue dateFromNumber(double yymmdd) { return DateValue{yymmdd, validMonthAndDay(yymmdd)}; }

int compareDates(DateValue a, DateValue b) {
  const bool window = a.complete && b.complete;
  // 991231 becomes 19991231 and 000101 becomes 20000101, so the first sorts earlier; as plain
  // numbers it would sort later.
  const double x = window ? inTime(a.number) : a.number;
  const double y = window ? inTime(b.number) : b.number;
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace bramble
