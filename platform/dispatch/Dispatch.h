// Queues: the main queue (the main thread's run loop), the global queue (a small pool of worker
// threads), work after a delay, repeating timer sources, and once-only initialisation.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"

namespace talvor {

class DispatchQueue {
  public:
    virtual ~DispatchQueue() = default;
    // Runs on the main thread at the next turn of its run loop.
    static DispatchQueue& main();
    // Runs on one of a few worker threads, in no particular order between blocks.
    static DispatchQueue& global();
    // The earliest deadline of the global queue's delayed work (after(), timer sources) that has
    // not finished running: a block that is due and still queued or running counts, with its
    // deadline passed. None when there is no such work. Any thread; never starts the queue.
    static std::optional<Clock::time_point> globalNextDeadline();

    virtual void async(std::function<void()> block) = 0;
    // Runs the block once `delay` has passed on the platform Clock.
    virtual void after(Clock::duration delay, std::function<void()> block) = 0;
    // Runs the block and returns when it finished. On the main queue from the main thread it
    // runs in place (never deadlocks).
    void sync(std::function<void()> block);
};

// A repeating timer source that runs its handler on a queue; stops for good on cancel() or
// destruction. Set up like the device's timer sources: a schedule (setTimer), a handler
// (setEventHandler), then resume().
class DispatchTimer {
  public:
    // No schedule and no handler yet.
    explicit DispatchTimer(DispatchQueue& queue);
    // Every `interval`, the first fire after `firstAfter` (negative: after one interval).
    DispatchTimer(DispatchQueue& queue, Clock::duration interval, std::function<void()> handler,
                  Clock::duration firstAfter = Clock::duration(-1));
    ~DispatchTimer();
    DispatchTimer(const DispatchTimer&) = delete;
    DispatchTimer& operator=(const DispatchTimer&) = delete;

    // First fire at `start` (at once when it has passed), then every `interval` on that grid.
    // `leeway` is how late the system may fire; this platform fires on time, which every leeway
    // allows. On a resumed timer the new schedule replaces the old one at once.
    void setTimer(Clock::time_point start, Clock::duration interval, Clock::duration leeway);
    void setEventHandler(std::function<void()> handler);
    Clock::duration interval() const;
    Clock::duration leeway() const;

    void resume();  // starts it; without a schedule it waits for setTimer
    void cancel();  // thread-safe; the handler does not run after cancel() returns, except a
                    // call already running on another thread; the handler is released
    bool isCancelled() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

using OnceFlag = std::once_flag;
template <class Fn>
void dispatchOnce(OnceFlag& flag, Fn&& fn) {
    std::call_once(flag, std::forward<Fn>(fn));
}

namespace testing {
// Blocks until the global queue has nothing queued or running and none of its delayed work is
// due on the platform Clock (work due later does not count). For tests in virtual time; a block
// that waits for the caller's thread would never finish.
void waitForGlobalQueueIdle();
bool isGlobalQueueIdle();
}  // namespace testing

}  // namespace talvor
