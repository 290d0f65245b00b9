/*
 * Hands back the stored date and time; reading never advances either.
 */
#include "tests/support/process/fake_clock.h"

namespace tidylist::testing {

CalendarDate FakeClock::Today() const { return today_; }

std::int64_t FakeClock::Hundredths() const { return hundredths_; }

}  // namespace tidylist::testing
