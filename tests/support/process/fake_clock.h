// The clock of the tests: a date and a time of day that move only when a
// test moves them.
#ifndef TIDYLIST_TESTS_SUPPORT_PROCESS_FAKE_CLOCK_H_
#define TIDYLIST_TESTS_SUPPORT_PROCESS_FAKE_CLOCK_H_

#include <cstdint>

#include "process/clock.h"

namespace tidylist::testing {

class FakeClock : public Clock {
 public:
  FakeClock() = default;
  /// A clock at noon of `today`.
  explicit FakeClock(CalendarDate today) : today_(today) {}

  CalendarDate Today() const override;
  std::int64_t Hundredths() const override;
  void Advance(std::int64_t hundredths) { hundredths_ += hundredths; }
  void set_today(CalendarDate date) { today_ = date; }
  void set_hundredths(std::int64_t h) { hundredths_ = h; }

 private:
  CalendarDate today_{2026, 1, 15};
  std::int64_t hundredths_ = 12 * 360000;  // noon
};

}  // namespace tidylist::testing

#endif  // TIDYLIST_TESTS_SUPPORT_PROCESS_FAKE_CLOCK_H_
