#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <thread>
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
        }
        cv_.notify_one();
    }
    void after(Clock::duration delay, std::function<void()> block) override {
        static TimerThread* timers = new TimerThread;
        timers->loop().addTimer(delay, [this, b = std::move(block)] { async(b); });
    }

  private:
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
        }
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> blocks_;
};

}  // namespace

// Both queues are never destroyed: worker threads and late posts may outlive static teardown.
DispatchQueue& DispatchQueue::main() {
    static auto* q = new MainQueue;
    return *q;
}

DispatchQueue& DispatchQueue::global() {
    static auto* q = new GlobalQueue;
    return *q;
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
    DispatchQueue* queue;
    Clock::duration interval;
    Clock::duration firstAfter;
    std::function<void()> handler;
    bool cancelled = false;
    bool resumed = false;

    // Schedules the next fire; each fire reschedules itself, so a slow handler delays the next.
    static void schedule(const std::shared_ptr<State>& self, Clock::duration after,
                         Clock::time_point due) {
        std::weak_ptr<State> weak = self;
        self->queue->after(after, [weak, due] {
            auto s = weak.lock();
            if (!s) return;
            std::function<void()> handler;
            {
                std::lock_guard lock(s->mutex);
                if (s->cancelled) return;
                handler = s->handler;
            }
            runGuarded(handler);
            std::lock_guard lock(s->mutex);
            if (s->cancelled) return;
            // Keep to the original grid so ticks do not drift with handler time.
            const auto next = due + s->interval;
            schedule(s, std::max(next - Clock::now(), Clock::duration::zero()), next);
        });
    }
};

DispatchTimer::DispatchTimer(DispatchQueue& queue, Clock::duration interval,
                             std::function<void()> handler, Clock::duration firstAfter)
    : state_(std::make_shared<State>()) {
    state_->queue = &queue;
    state_->interval = std::max(interval, Clock::duration(1));
    state_->firstAfter = firstAfter < Clock::duration::zero() ? state_->interval : firstAfter;
    state_->handler = std::move(handler);
}

DispatchTimer::~DispatchTimer() {
    cancel();
}

void DispatchTimer::resume() {
    std::lock_guard lock(state_->mutex);
    if (state_->resumed || state_->cancelled) return;
    state_->resumed = true;
    State::schedule(state_, state_->firstAfter, Clock::now() + state_->firstAfter);
}

void DispatchTimer::cancel() {
    std::lock_guard lock(state_->mutex);
    state_->cancelled = true;
}

bool DispatchTimer::isCancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

}  // namespace talvor
