// The calendar day after a date, which the run date of every entry is.
#include "process/clock.h"

#include <gtest/gtest.h>

namespace tidylist {
namespace {

TEST(NextDayTest, MonthYearAndLeapDays) {
  struct Case {
    CalendarDate date;
    CalendarDate next;
  } cases[] = {
      {{1994, 1, 5}, {1994, 1, 6}},   {{1994, 1, 31}, {1994, 2, 1}}, {{1999, 12, 31}, {2000, 1, 1}},
      {{2000, 2, 28}, {2000, 2, 29}}, {{1900, 2, 28}, {1900, 3, 1}}, {{2024, 2, 29}, {2024, 3, 1}},
      {{2026, 4, 30}, {2026, 5, 1}},
  };
  for (const Case& c : cases) {
    const CalendarDate got = NextDay(c.date);
    EXPECT_EQ(got.year, c.next.year) << c.date.year << "-" << c.date.month << "-" << c.date.day;
    EXPECT_EQ(got.month, c.next.month) << c.date.year << "-" << c.date.month << "-" << c.date.day;
    EXPECT_EQ(got.day, c.next.day) << c.date.year << "-" << c.date.month << "-" << c.date.day;
  }
}

}  // namespace
}  // namespace tidylist
