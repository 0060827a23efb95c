// Runs toolkit work on the main thread, where GTK lives, from whichever thread asks.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/dispatch/RunLoop.h"

namespace talvor::desktop {

// Runs fn() on the main thread and gives its result: in place on the main thread, else through
// the main run loop, waiting at most `limit`. nullopt when the main thread did not get to it in
// time (a main thread busy for that long is stuck; the caller must not hang with it).
template <class Fn>
auto onMainThread(Fn fn, std::chrono::milliseconds limit = std::chrono::seconds(2))
    -> std::optional<decltype(fn())> {
    using Result = decltype(fn());
    if (RunLoop::isMainThread()) return fn();
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Result> result;
    };
    auto shared = std::make_shared<Shared>();
    RunLoop::main().perform([shared, fn = std::move(fn)]() mutable {
        Result value = fn();
        std::lock_guard lock(shared->mutex);
        shared->result = std::move(value);
        shared->done.notify_all();
    });
    std::unique_lock lock(shared->mutex);
    shared->done.wait_for(lock, limit, [&] { return shared->result.has_value(); });
    return std::move(shared->result);
}

}  // namespace talvor::desktop
