// Today's date and the time of day, behind an interface so tests set them.
#ifndef TIDYLIST_PROCESS_CLOCK_H_
#define TIDYLIST_PROCESS_CLOCK_H_

#include <cstdint>

namespace tidylist {

struct CalendarDate {
  int year = 1980;  ///< full year, such as 1994 or 2026
  int month = 1;    ///< 1-12
  int day = 1;      ///< 1-31
};

class Clock {
 public:
  virtual ~Clock() = default;
  /// Today in host local time.
  virtual CalendarDate Today() const = 0;
  /// Time of day in hundredths of a second (0 to 8,639,999).
  virtual std::int64_t Hundredths() const = 0;
};

/// The host's clock.
class SystemClock : public Clock {
 public:
  CalendarDate Today() const override;
  std::int64_t Hundredths() const override;
};

/// The calendar day after `date`.
CalendarDate NextDay(CalendarDate date);

}  // namespace tidylist

#endif  // TIDYLIST_PROCESS_CLOCK_H_
