#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/foundation/Log.h"

namespace talvor {
namespace {

void runGuarded(const std::function<void()>& block) {
    try {
        if (block) block();
    } catch (const std::exception& e) {
        logLine(std::string("dispatch: block threw: ") + e.what());
    } catch (...) {
        logLine("dispatch: block threw");
    }
}

class MainQueue final : public DispatchQueue {
  public:
    void async(std::function<void()> block) override {
        RunLoop::main().perform([b = std::move(block)] { runGuarded(b); });
    }
    void after(Clock::duration delay, std::function<void()> block) override {
        RunLoop::main().addTimer(delay, [b = std::move(block)] { runGuarded(b); });
    }
};

// The thread that keeps the global queue's delayed work: a run loop of its own whose timers hand
// blocks to the pool when due.
class TimerThread {
  public:
    TimerThread() {
        std::promise<RunLoop*> ready;
        auto loop = ready.get_future();
        std::thread([&ready] {
            auto& mine = RunLoop::current();
            ready.set_value(&mine);
            mine.run();
        }).detach();
        loop_ = loop.get();
    }
    RunLoop& loop() { return *loop_; }

  private:
    RunLoop* loop_;
};

class GlobalQueue final : public DispatchQueue {
  public:
    GlobalQueue() {
        const unsigned n = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
        for (unsigned i = 0; i < n; ++i)
            std::thread([this] { work(); }).detach();
    }
    void async(std::function<void()> block) override {
        {
            std::lock_guard lock(mutex_);
            blocks_.push_back(std::move(block));
            ++busy_;
        }
        cv_.notify_one();
    }
    void after(Clock::duration delay, std::function<void()> block) override {
        static TimerThread* timers = new TimerThread;
        const auto due = Clock::now() + delay;
        {
            std::lock_guard lock(mutex_);
            delayed_.insert(due);
        }
        // The block counts as delayed until it has run, not only until it is queued: a host told
        // when the next timer is due must not hear "none" while a due block is on its way to
        // the main loop.
        timers->loop().addTimer(delay, [this, due, b = std::move(block)]() mutable {
            async([this, due, b = std::move(b)] {
                runGuarded(b);
                std::lock_guard lock(mutex_);
                delayed_.erase(delayed_.find(due));
            });
        });
    }

    std::optional<Clock::time_point> nextDeadline() {
        std::lock_guard lock(mutex_);
        if (delayed_.empty()) return std::nullopt;
        return *delayed_.begin();
    }

    bool isIdle() {
        std::lock_guard lock(mutex_);
        return idleLocked();
    }
    void waitIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [&] { return idleLocked(); });
    }

  private:
    // Nothing queued or running, and no delayed block due yet.
    bool idleLocked() const {
        return busy_ == 0 && (delayed_.empty() || *delayed_.begin() > Clock::now());
    }
    void work() {
        for (;;) {
            std::function<void()> block;
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [&] { return !blocks_.empty(); });
                block = std::move(blocks_.front());
                blocks_.pop_front();
            }
            runGuarded(block);
            block = nullptr;  // its captures go before the queue counts as idle
            {
                std::lock_guard lock(mutex_);
                --busy_;
            }
            idle_.notify_all();
        }
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> blocks_;
    std::size_t busy_ = 0;                      // queued or running
    std::multiset<Clock::time_point> delayed_;  // deadlines of delayed blocks not yet run
};

}  // namespace

// Both queues are never destroyed: worker threads and late posts may outlive static teardown.
DispatchQueue& DispatchQueue::main() {
    static auto* q = new MainQueue;
    return *q;
}

namespace {
// Set once the global queue exists: asking for its next deadline must not start its threads.
std::atomic<GlobalQueue*> globalMade{nullptr};
}  // namespace

DispatchQueue& DispatchQueue::global() {
    static auto* q = [] {
        auto* made = new GlobalQueue;
        globalMade.store(made, std::memory_order_release);
        return made;
    }();
    return *q;
}

std::optional<Clock::time_point> DispatchQueue::globalNextDeadline() {
    GlobalQueue* q = globalMade.load(std::memory_order_acquire);
    return q != nullptr ? q->nextDeadline() : std::nullopt;
}

void DispatchQueue::sync(std::function<void()> block) {
    if (this == &main() && RunLoop::isMainThread()) {
        runGuarded(block);
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    async([&] {
        runGuarded(block);
        done.set_value();
    });
    finished.wait();
}

struct DispatchTimer::State {
    std::mutex mutex;
    DispatchQueue* queue = nullptr;
    Clock::duration interval{};
    Clock::duration leeway{};
    std::optional<Clock::time_point> start;     // set by setTimer
    std::optional<Clock::duration> startAfter;  // relative to resume (the older constructor)
    std::function<void()> handler;
    bool cancelled = false;
    bool resumed = false;
    std::uint64_t generation = 0;  // a new schedule orphans the fires of the old one

    // Schedules the fire due at `due`; each fire schedules the next on the same grid, so ticks
    // do not drift with handler time, and a timer that fell behind catches up at once.
    static void schedule(const std::shared_ptr<State>& self, Clock::time_point due,
                         std::uint64_t generation) {
        std::weak_ptr<State> weak = self;
        const auto wait = std::max(due - Clock::now(), Clock::duration::zero());
        self->queue->after(wait, [weak, due, generation] {
            auto s = weak.lock();
            if (!s) return;
            std::function<void()> handler;
            {
                std::lock_guard lock(s->mutex);
                if (s->cancelled || s->generation != generation) return;
                handler = s->handler;
            }
            runGuarded(handler);
            std::lock_guard lock(s->mutex);
            if (s->cancelled || s->generation != generation) return;
            schedule(s, due + s->interval, generation);
        });
    }

    void startLocked(const std::shared_ptr<State>& self) {
        std::optional<Clock::time_point> first = start;
        if (!first && startAfter) first = Clock::now() + *startAfter;
        if (first) schedule(self, *first, ++generation);
    }
};

DispatchTimer::DispatchTimer(DispatchQueue& queue) : state_(std::make_shared<State>()) {
    state_->queue = &queue;
}

DispatchTimer::DispatchTimer(DispatchQueue& queue, Clock::duration interval,
                             std::function<void()> handler, Clock::duration firstAfter)
    : DispatchTimer(queue) {
    state_->interval = std::max(interval, Clock::duration(1));
    state_->startAfter = firstAfter < Clock::duration::zero() ? state_->interval : firstAfter;
    state_->handler = std::move(handler);
}

DispatchTimer::~DispatchTimer() {
    cancel();
}

void DispatchTimer::setTimer(Clock::time_point start, Clock::duration interval,
                             Clock::duration leeway) {
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled) return;
    state_->start = start;
    state_->startAfter.reset();
    state_->interval = std::max(interval, Clock::duration(1));
    state_->leeway = std::max(leeway, Clock::duration::zero());
    if (state_->resumed) state_->startLocked(state_);
}

void DispatchTimer::setEventHandler(std::function<void()> handler) {
    std::function<void()> previous;
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled) return;
    previous = std::exchange(state_->handler, std::move(handler));
}

Clock::duration DispatchTimer::interval() const {
    std::lock_guard lock(state_->mutex);
    return state_->interval;
}

Clock::duration DispatchTimer::leeway() const {
    std::lock_guard lock(state_->mutex);
    return state_->leeway;
}

void DispatchTimer::resume() {
    std::lock_guard lock(state_->mutex);
    if (state_->resumed || state_->cancelled) return;
    state_->resumed = true;
    state_->startLocked(state_);
}

void DispatchTimer::cancel() {
    std::function<void()> handler;
    {
        std::lock_guard lock(state_->mutex);
        state_->cancelled = true;
        handler = std::move(state_->handler);
        state_->handler = nullptr;
    }
    // Released outside the lock: its captures (a window, say) may do anything as they go.
}

bool DispatchTimer::isCancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

namespace testing {

void waitForGlobalQueueIdle() {
    static_cast<GlobalQueue&>(DispatchQueue::global()).waitIdle();
}

bool isGlobalQueueIdle() {
    return static_cast<GlobalQueue&>(DispatchQueue::global()).isIdle();
}

}  // namespace testing
}  // namespace talvor
