/*
 * Reads the host clock as local date and time of day, and steps a date by one day.
 */
#include "process/clock.h"

#include <chrono>
#include <ctime>

namespace tidylist {

CalendarDate SystemClock::Today() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm counts years from 1900 and months from 0.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::int64_t SystemClock::Hundredths() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm local{};
  localtime_r(&ts.tv_sec, &local);
  // 13:05:09.25 gives 47109 * 100 + 25 = 4710925.
  return (static_cast<std::int64_t>(local.tm_hour) * 3600 + std::int64_t{local.tm_min} * 60 +
          local.tm_sec) *
             100 +
         ts.tv_nsec / 10'000'000;
}

CalendarDate NextDay(CalendarDate date) {
  using namespace std::chrono;
  // Adding to a day count carries month ends and leap years: 1995-12-31 gives 1996-01-01.
  const sys_days next =
      sys_days(year_month_day(year(date.year), month(date.month), day(date.day))) + days(1);
  const year_month_day ymd(next);
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

}  // namespace tidylist
