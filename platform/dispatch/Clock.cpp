/*
 * Holds one process-wide state, never freed, that switches Clock between steady real time and a
 * manual time kept in atomics. Every manual move or mode switch bumps a generation under the mutex
 * and notifies the condition variable, which is what wakes waitUntil. ManualClock also wakes every
 * run loop so each recomputes its timeout, and advance() steps the calling thread's timers one by
 * one before landing on the target.
 */
#include "platform/dispatch/Clock.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "platform/dispatch/RunLoop.h"

namespace talvor {
namespace {

struct ClockState {
    std::mutex mutex;
    std::condition_variable_any changed;
    std::atomic<bool> manual{false};
    std::atomic<Clock::rep> manualNow{0};
    // Calendar time minus manual time, in Clock::duration units, while the clock is manual.
    std::atomic<Clock::rep> calendarOffset{0};
    std::uint64_t generation = 0;  // bumped on every manual move or mode switch
};

ClockState& state() {
    static ClockState* s = new ClockState;  // never destroyed: threads may wait past exit
    return *s;
}

Clock::time_point realNow() {
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
        std::chrono::steady_clock::now().time_since_epoch()));
}

void bump() {
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        ++s.generation;
    }
    s.changed.notify_all();
}

}  // namespace

Clock::time_point Clock::now() {
    auto& s = state();
    // Acquire pairs with the release store in ManualClock, so a manualNow stored before the switch
    // is seen.
    if (s.manual.load(std::memory_order_acquire))
        return time_point(duration(s.manualNow.load(std::memory_order_acquire)));
    return realNow();
}

std::chrono::system_clock::time_point Clock::calendarNow() {
    auto& s = state();
    if (!s.manual.load(std::memory_order_acquire)) return std::chrono::system_clock::now();
    // E.g. manualNow 5s with offset 1000s gives 1005s; advancing by 2s gives 1007s.
    const duration since(s.manualNow.load(std::memory_order_acquire) +
                         s.calendarOffset.load(std::memory_order_acquire));
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

bool Clock::isManual() {
    return state().manual.load(std::memory_order_acquire);
}

bool Clock::waitUntil(time_point deadline, std::stop_token stop) {
    auto& s = state();
    std::unique_lock lock(s.mutex);
    for (;;) {
        if (stop.stop_requested()) return false;
        if (now() >= deadline) return true;
        // Read under the lock before waiting, so a bump between the check and the wait is not
        // missed.
        const auto seen = s.generation;
        auto moved = [&] { return s.generation != seen; };
        // A manual clock has no real deadline to wait for, only a generation change; after each
        // wake the loop rechecks now() and the mode.
        if (s.manual.load()) {
            s.changed.wait(lock, stop, moved);
        } else {
            // Valid because real-mode Clock time is steady_clock's time since its epoch, as
            // realNow shows.
            const auto realDeadline = std::chrono::steady_clock::time_point(
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    deadline.time_since_epoch()));
            s.changed.wait_until(lock, stop, realDeadline, moved);
        }
    }
}

namespace testing {

ManualClock::ManualClock() {
    auto& s = state();
    if (s.manual.load()) throw std::logic_error("a ManualClock is already in charge");
    // Starts at the real time, so deadlines already set keep their remaining wait.
    s.manualNow.store(realNow().time_since_epoch().count());
    setCalendarTime(std::chrono::system_clock::now());
    s.manual.store(true, std::memory_order_release);
    bump();
    RunLoop::wakeAll();
}

ManualClock::~ManualClock() {
    auto& s = state();
    // Timers set against manual time keep their deadlines and fire against real time from here.
    s.manual.store(false, std::memory_order_release);
    bump();
    RunLoop::wakeAll();
}

void ManualClock::setCalendarTime(std::chrono::system_clock::time_point when) {
    auto& s = state();
    const auto calendar = std::chrono::duration_cast<Clock::duration>(when.time_since_epoch());
    s.calendarOffset.store(calendar.count() - s.manualNow.load(), std::memory_order_release);
}

void ManualClock::advance(Clock::duration d) {
    auto& s = state();
    const auto target = Clock::now() + d;
    RunLoop* here = RunLoop::currentIfAny();
    // Step through this thread's timers in deadline order so each fires at its own time.
    while (here) {
        auto next = here->nextTimerDeadline();
        if (!next || *next > target) break;
        if (*next > Clock::now()) {
            s.manualNow.store(next->time_since_epoch().count(), std::memory_order_release);
            bump();
        }
        // A turn that ran nothing ends the stepping, so this loop cannot spin.
        if (!here->runOnce(std::chrono::milliseconds(0))) break;
    }
    // Never moves time back when a callback already advanced past the target.
    if (target > Clock::now()) s.manualNow.store(target.time_since_epoch().count());
    bump();
    RunLoop::wakeAll();
    // One more turn runs what the final move made due here.
    if (here) here->runOnce(std::chrono::milliseconds(0));
}

}  // namespace testing
}  // namespace talvor
