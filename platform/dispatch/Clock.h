// The platform clock. Steady real time normally; tests switch the whole process to a manual time
// that only moves when they say so, so that nothing ever waits for real time in a test.
#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>

namespace talvor {

class Clock {
  public:
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<Clock, duration>;
    static constexpr bool is_steady = true;

    // Steady time (real) or the manual time (tests).
    static time_point now();
    // Blocks the calling thread until now() >= deadline (true) or `stop` is requested (false).
    // Under a manual clock it wakes when a test advances the clock past the deadline.
    static bool waitUntil(time_point deadline, std::stop_token stop);
    static bool waitFor(duration d, std::stop_token stop) {
        return waitUntil(now() + d, std::move(stop));
    }
    // True while a testing::ManualClock is in charge.
    static bool isManual();

    // The calendar time, for dates and local-time displays: the system clock, or under a manual
    // clock the calendar time it started at (or was set to) plus the manual time passed since.
    static std::chrono::system_clock::time_point calendarNow();
};

namespace testing {

// Switches the process clock to manual time while it lives (starting at the current time, the
// calendar at the current calendar time).
// One at a time; create it before the threads that use the clock start waiting.
class ManualClock {
  public:
    ManualClock();
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    // Moves time forward by d. Waiters whose deadline passed wake; the calling thread's run loop
    // (if it has one) runs its timers in deadline order as time passes them, so a repeating timer
    // fires once per period crossed; other threads' run loops are woken to catch up themselves.
    void advance(Clock::duration d);
    Clock::time_point now() const { return Clock::now(); }
    // Puts the calendar at `when`; from here it moves only with advance().
    void setCalendarTime(std::chrono::system_clock::time_point when);
};

}  // namespace testing
}  // namespace talvor
