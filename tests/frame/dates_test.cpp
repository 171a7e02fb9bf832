#include "frame/dates.h"

#include <gtest/gtest.h>

namespace bramble {
namespace {

struct DateCase {
  const char* a;
  const char* b;
  int order;  // sign of compareDates(a, b)
};

int sign(int v) { return (v > 0) - (v < 0); }

TEST(Dates, CompareAcrossTheCenturyOnlyWhenBothAreComplete) {
  const DateCase cases[] = {
      {"991231", "000101", -1},  // 1999 before 2000
      {"000101", "991231", 1},
      {"911231", "911231", 0},
      {"791231", "800101", 1},   // 2079 after 1980
      {"  1231", "920806", -1},  // short: plain digits, 1231 is below 920806
      {"001231", "920806", 1},   // the same day written in full is in 2000
      {"991232", "000101", 1},   // no such day: plain digits
      {"      ", "000101", -1},  // blank below every date
  };
  for (const DateCase& c : cases) {
    EXPECT_EQ(sign(compareDates(dateFromText(c.a), dateFromText(c.b))), c.order) << c.a << " vs " << c.b;
  }
}

TEST(Dates, StoredNumbersAreCompleteWhenTheyAreDays) {
  EXPECT_TRUE(dateFromNumber(101).complete);  // 000101
  EXPECT_FALSE(dateFromNumber(0).complete);
  EXPECT_FALSE(dateFromNumber(911301).complete);
  EXPECT_FALSE(dateFromNumber(9112.5).complete);
  EXPECT_GT(compareDates(dateFromNumber(101), dateFromText("991231")), 0);
  EXPECT_LT(compareDates(dateFromNumber(0), dateFromText("800101")), 0);
}

}  // namespace
}  // namespace bramble
