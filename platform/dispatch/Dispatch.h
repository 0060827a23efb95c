// Queues: the main queue (the main thread's run loop), the global queue (a small pool of worker
// threads), work after a delay, repeating timer sources, and once-only initialisation.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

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

    virtual void async(std::function<void()> block) = 0;
    // Runs the block once `delay` has passed on the platform Clock.
    virtual void after(Clock::duration delay, std::function<void()> block) = 0;
    // Runs the block and returns when it finished. On the main queue from the main thread it
    // runs in place (never deadlocks).
    void sync(std::function<void()> block);
};

// A repeating timer that runs its handler on a queue; stops for good on cancel() or destruction.
class DispatchTimer {
  public:
    DispatchTimer(DispatchQueue& queue, Clock::duration interval, std::function<void()> handler,
                  Clock::duration firstAfter = Clock::duration(-1));
    ~DispatchTimer();
    DispatchTimer(const DispatchTimer&) = delete;
    DispatchTimer& operator=(const DispatchTimer&) = delete;

    void resume();  // starts it (first fire after firstAfter, or after one interval)
    void cancel();  // thread-safe; the handler does not run after cancel() returns, except a
                    // call already running on another thread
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

}  // namespace talvor
