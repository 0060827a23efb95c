/*
 * Tests RunLoop, the loop each thread gets from RunLoop::current(); the test thread's loop is
 * main(). A loop works in turns driven by runOnce() or run(), taking performs, readable descriptor
 * sources, timers and an optional ExternalPoll. The add calls return a SourceId, and
 * removeSource() takes ids of both sources and timers. With a ManualClock in scope, due timers on
 * the test thread's loop fire inside advance() itself, and a loop running on another thread is
 * woken to catch up. A loop is held by shared_ptr and ends with its thread; after that it drops
 * whatever is added to it. The ExternalPoll hooks let another event system add descriptors and a
 * timeout to the loop's poll() and receive the results.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"

using namespace std::chrono_literals;
using talvor::Clock;
using talvor::RunLoop;
using talvor::testing::ManualClock;

TEST(RunLoop, MainIsTheTestThreadsLoop) {
    ASSERT_TRUE(RunLoop::isMainThread());
    EXPECT_EQ(&RunLoop::current(), &RunLoop::main());
    std::promise<RunLoop*> other;
    std::thread([&] { other.set_value(&RunLoop::current()); }).join();
    // A thread's first current() call gives it a loop of its own, distinct from main.
    EXPECT_NE(other.get_future().get(), &RunLoop::main());
}

TEST(RunLoop, PerformsRunInOrderOnTheLoopsThread) {
    auto& loop = RunLoop::main();
    std::vector<int> order;
    std::thread([&] {
        for (int i = 0; i < 3; ++i)
            loop.perform([&order, i] { order.push_back(i); });
    }).join();
    // runOnce reports true when it ran anything, so the second call, with nothing left, reports
    // false.
    EXPECT_TRUE(loop.runOnce(0ms));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(loop.runOnce(0ms));
}

// A host that detaches from inside a callback drops what waits: also the performs and timers
// that the same turn had already taken up.
TEST(RunLoop, DiscardFromInsideAPerformDropsTheRestOfTheTurn) {
    ManualClock clock;
    auto& loop = RunLoop::main();
    std::vector<int> order;
    loop.addTimer(0ms, [&] { order.push_back(10); });
    for (int i = 0; i < 3; ++i)
        loop.perform([&, i] {
            order.push_back(i);
            if (i == 0) loop.discardPending();
        });
    loop.runOnce(0ms);
    // The 0 ms timer and performs 1 and 2 were taken up in the same turn, but discardPending()
    // inside perform 0 drops them.
    EXPECT_EQ(order, (std::vector<int>{0}));
    EXPECT_FALSE(loop.runOnce(0ms));
    // The loop goes on as before for what comes afterwards.
    loop.perform([&] { order.push_back(3); });
    EXPECT_TRUE(loop.runOnce(0ms));
    EXPECT_EQ(order, (std::vector<int>{0, 3}));
}

TEST(RunLoop, ReadSourceFiresWhileReadableAndStopsWhenRemoved) {
    int fds[2];
    // The read end is non-blocking, so the callback's read loop ends when the pipe is empty
    // instead of blocking.
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    auto& loop = RunLoop::current();
    int calls = 0;
    auto id = loop.addReadSource(fds[0], [&] {
        char c;
        while (::read(fds[0], &c, 1) == 1)
            ++calls;
    });
    // Nothing has been written yet, so the source is not readable and the turn reports no work.
    EXPECT_FALSE(loop.runOnce(0ms));
    ASSERT_EQ(::write(fds[1], "ab", 2), 2);
    EXPECT_TRUE(loop.runOnce(0ms));
    // One call reads both bytes, because the callback loops until read() stops returning 1.
    EXPECT_EQ(calls, 2);
    loop.removeSource(id);
    ASSERT_EQ(::write(fds[1], "c", 1), 1);
    // The byte is still unread in the pipe, yet a removed source is no longer polled.
    EXPECT_FALSE(loop.runOnce(0ms));
    EXPECT_EQ(calls, 2);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(RunLoop, SourceRemovingItselfIsNotCalledAgain) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    auto& loop = RunLoop::current();
    int calls = 0;
    // Declared before addReadSource so that the lambda, capturing it by reference, sees the id the
    // assignment fills in.
    RunLoop::SourceId id = 0;
    id = loop.addReadSource(fds[0], [&] {
        ++calls;
        loop.removeSource(id);
    });
    loop.runOnce(0ms);
    // The byte stays unread, so the descriptor is still readable on the second turn; only the
    // removal keeps the count at 1.
    loop.runOnce(0ms);
    EXPECT_EQ(calls, 1);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(ManualClockTimers, OneShotFiresOnlyWhenTimeReachesIt) {
    ManualClock clock;
    auto& loop = RunLoop::current();
    int fired = 0;
    loop.addTimer(500ms, [&] { ++fired; });
    // No work at virtual time zero: the timer is still 500 ms away.
    EXPECT_FALSE(loop.runOnce(0ms));
    clock.advance(499ms);
    EXPECT_EQ(fired, 0);
    clock.advance(1ms);
    EXPECT_EQ(fired, 1);
    clock.advance(10s);
    EXPECT_EQ(fired, 1);
}

TEST(ManualClockTimers, RepeatingTimerFiresOncePerPeriodCrossedAtItsOwnTime) {
    ManualClock clock;
    auto& loop = RunLoop::current();
    const auto start = Clock::now();
    std::vector<Clock::duration> at;
    auto id = loop.addTimer(
        1s, [&] { at.push_back(Clock::now() - start); }, 1s);
    clock.advance(3500ms);
    // A 3500 ms advance crosses three deadlines, and each tick sees Clock::now() at its own
    // deadline, not at the 3.5 s end.
    EXPECT_EQ(at, (std::vector<Clock::duration>{1s, 2s, 3s}));
    loop.removeSource(id);
    clock.advance(5s);
    EXPECT_EQ(at.size(), 3u);
}

TEST(ManualClockTimers, TimersFireInDeadlineOrder) {
    ManualClock clock;
    auto& loop = RunLoop::current();
    std::string order;
    loop.addTimer(300ms, [&] { order += 'c'; });
    loop.addTimer(100ms, [&] { order += 'a'; });
    loop.addTimer(200ms, [&] { order += 'b'; });
    clock.advance(1s);
    // Added out of order, but fired in deadline order.
    EXPECT_EQ(order, "abc");
}

TEST(ManualClockTimers, RemovedTimerNeverFires) {
    ManualClock clock;
    auto& loop = RunLoop::current();
    bool fired = false;
    auto id = loop.addTimer(1s, [&] { fired = true; });
    loop.removeSource(id);
    clock.advance(2s);
    EXPECT_FALSE(fired);
}

TEST(ManualClockTimers, LoopOnAnotherThreadCatchesUpWhenWoken) {
    ManualClock clock;
    std::promise<RunLoop*> made;
    std::atomic<int> ticks{0};
    std::promise<void> third;
    std::thread worker([&] {
        auto& loop = RunLoop::current();
        loop.addTimer(
            1s,
            [&] {
                if (++ticks == 3) {
                    third.set_value();
                    loop.stop();
                }
            },
            1s);
        made.set_value(&loop);
        // run() blocks the worker until the third tick calls stop(); the promise first tells the
        // test that the timer is in place.
        loop.run();
    });
    made.get_future().wait();
    // advance() wakes the worker's wait, so the loop catches up through the 1, 2 and 3 s ticks.
    clock.advance(3s);
    third.get_future().wait();  // no real time involved: the advance woke the loop
    worker.join();
    EXPECT_EQ(ticks, 3);
}

// A worker's loop ends with its thread. Whoever kept it may still call it: everything is dropped
// at once (callbacks released, never run), and a loop nobody kept is freed with the thread.
TEST(RunLoopLifetime, LoopKeptPastItsThreadHoldsAndRunsNothing) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    auto captured = std::make_shared<int>(0);
    const std::weak_ptr<int> capturedByTheThread = captured;
    std::shared_ptr<RunLoop> kept;
    std::weak_ptr<RunLoop> unkept;
    std::thread([&] {
        auto& loop = RunLoop::current();
        // Keeps the thread's loop alive after the thread ends, through a shared_ptr held outside
        // it.
        kept = loop.shared_from_this();
        loop.addReadSource(fds[0], [captured] {});
        loop.addTimer(
            1s, [captured] {}, 1s);
        loop.perform([captured] {});
        EXPECT_FALSE(loop.hasEnded());
    }).join();
    // Only a weak reference is taken here, so the loop is freed when this thread exits.
    std::thread([&] { unkept = RunLoop::current().weak_from_this(); }).join();
    captured.reset();

    EXPECT_TRUE(unkept.expired());
    ASSERT_TRUE(kept->hasEnded());
    EXPECT_TRUE(capturedByTheThread.expired()) << "the source, timer and perform were dropped";
    EXPECT_FALSE(kept->nextTimerDeadline());

    auto late = std::make_shared<int>(0);
    const std::weak_ptr<int> lateCapture = late;
    kept->perform([late] {});
    // Adding to an ended loop still returns ids, and removeSource accepts them, but the callbacks
    // are released at once.
    auto timer = kept->addTimer(0s, [late] {});
    auto source = kept->addReadSource(fds[0], [late] {});
    late.reset();
    EXPECT_TRUE(lateCapture.expired()) << "nothing is kept by an ended loop";
    EXPECT_FALSE(kept->nextTimerDeadline());
    kept->removeSource(timer);
    kept->removeSource(source);
    kept->stop();
    // Ending a worker's loop leaves main untouched.
    EXPECT_FALSE(RunLoop::main().hasEnded());
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(RunLoopLifetime, PerformsRacingTheThreadsEndRunThereOrAreDropped) {
    // Repeated so that posting and the worker's three turns overlap in different ways.
    for (int round = 0; round < 20; ++round) {
        std::promise<std::weak_ptr<RunLoop>> made;
        std::atomic<int> ran{0};
        std::thread worker([&] {
            auto& loop = RunLoop::current();
            made.set_value(loop.weak_from_this());
            for (int i = 0; i < 3; ++i)
                loop.runOnce(0ms);
        });
        const auto weak = made.get_future().get();
        int posted = 0;
        for (int i = 0; i < 100; ++i) {
            // lock() fails once the worker's loop is gone, and posts after that are not counted.
            if (auto loop = weak.lock()) {
                loop->perform([&ran] { ++ran; });
                ++posted;
            }
        }
        worker.join();
        // Performs posted after the last runOnce are dropped when the loop ends, so ran may fall
        // short of posted but never exceeds it.
        EXPECT_LE(ran.load(), posted);
        EXPECT_TRUE(weak.expired());
    }
}

TEST(RunLoop, StopFromAnotherThreadEndsRun) {
    auto& loop = RunLoop::main();
    bool ranFirst = false;
    loop.perform([&] { ranFirst = true; });
    // The stop request comes before run() starts, yet run() still takes the queued perform before
    // returning.
    std::thread([&] { loop.stop(); }).join();
    loop.run();
    EXPECT_TRUE(ranFirst);
    EXPECT_FALSE(loop.isRunning());
}

TEST(Clock, WaitUntilWakesOnAdvancePastDeadline) {
    ManualClock clock;
    const auto deadline = Clock::now() + 2s;
    std::promise<bool> result;
    std::atomic<bool> started{false};
    std::jthread waiter([&](std::stop_token) {
        started = true;
        // waitUntil returns true when the clock reaches the deadline and false when the stop token
        // fires.
        result.set_value(Clock::waitUntil(deadline, {}));
    });
    auto done = result.get_future();
    // Waits until the waiter thread has started before the clock is advanced.
    while (!started)
        std::this_thread::yield();
    clock.advance(1s);
    // Two 1 s steps: the first leaves the waiter 1 s short, and the second reaches the 2 s
    // deadline.
    clock.advance(1s);
    EXPECT_TRUE(done.get());
    EXPECT_GE(Clock::now(), deadline);
}

TEST(Clock, WaitUntilReturnsFalseOnStop) {
    ManualClock clock;
    std::promise<bool> result;
    std::jthread waiter(
        [&](std::stop_token stop) { result.set_value(Clock::waitUntil(Clock::now() + 1h, stop)); });
    // The one-hour deadline is never reached; the stop request alone ends the wait.
    waiter.request_stop();
    EXPECT_FALSE(result.get_future().get());
}

TEST(Clock, PastDeadlineReturnsAtOnce) {
    // A deadline already reached returns true at once, on real time and on the ManualClock alike.
    EXPECT_TRUE(Clock::waitUntil(Clock::now() - 1s, {}));
    ManualClock clock;
    EXPECT_TRUE(Clock::waitUntil(Clock::now(), {}));
}

// Another event system sharing the loop's wait, as the desktop's GLib context does.
class RecordingPoll : public RunLoop::ExternalPoll {
  public:
    int fd = -1;         // watched for reading when set
    int timeoutMs = -1;  // lowers the loop's wait when >= 0
    int prepares = 0;
    std::vector<std::size_t> spans;  // what each dispatch got
    // The revents of the first descriptor each check got, or 0 when it got none.
    std::vector<short> revents;
    std::function<void()> onDispatch;

    // Adds its descriptor and lowers the loop's timeout only when its own is shorter, or when the
    // loop's is -1, which poll() treats as no limit.
    void prepare(std::vector<pollfd>& fds, int& timeout) override {
        ++prepares;
        if (fd >= 0) fds.push_back({fd, POLLIN, 0});
        if (timeoutMs >= 0 && (timeout < 0 || timeoutMs < timeout)) timeout = timeoutMs;
    }
    bool check(std::span<const pollfd> fds) override {
        spans.push_back(fds.size());
        revents.push_back(fds.empty() ? 0 : fds[0].revents);
        // Always dispatched, so that a zero timeout alone turns the loop.
        return true;
    }
    void dispatch() override {
        if (onDispatch) onDispatch();
    }
};

// Claims its descriptors from prepare() to check(), as GDK's Wayland source holds a read intent on
// its display connection; the loop's own work must never run inside that window.
class ClaimingPoll : public RunLoop::ExternalPoll {
  public:
    // True from prepare() until check(): the window in which the loop's own callbacks must not
    // run.
    bool claimed = false;
    int dispatches = 0;
    void prepare(std::vector<pollfd>&, int&) override { claimed = true; }
    bool check(std::span<const pollfd>) override {
        claimed = false;
        return true;
    }
    void dispatch() override { ++dispatches; }
};

TEST(RunLoopExternalPoll, NothingOfTheLoopsOwnRunsBetweenItsPrepareAndCheck) {
    int ours[2];
    ASSERT_EQ(::pipe2(ours, O_CLOEXEC | O_NONBLOCK), 0);
    auto& loop = RunLoop::current();
    ClaimingPoll external;
    std::vector<std::string> ranWhileClaimed, ran;
    auto note = [&](const char* what) {
        ran.emplace_back(what);
        if (external.claimed) ranWhileClaimed.emplace_back(what);
    };
    const auto source = loop.addReadSource(ours[0], [&] {
        char c;
        while (::read(ours[0], &c, 1) == 1) {
        }
        note("source");
    });
    loop.setExternalPoll(&external);
    // One of each ready in the same turn: a perform, a readable source, a due timer.
    loop.perform([&] { note("perform"); });
    ASSERT_EQ(::write(ours[1], "x", 1), 1);
    loop.addTimer(0ms, [&] { note("timer"); });
    // Up to three turns, stopping once all three callbacks have run; their order is not checked.
    for (int i = 0; i < 3 && ran.size() < 3; ++i)
        loop.runOnce(0ms);
    EXPECT_EQ(ran.size(), 3u);
    // Each callback looked at claimed as it ran, and none saw it set.
    EXPECT_THAT(ranWhileClaimed, ::testing::IsEmpty());
    EXPECT_GT(external.dispatches, 0);
    loop.setExternalPoll(nullptr);
    loop.removeSource(source);
    for (int fd : ours)
        ::close(fd);
}

TEST(RunLoopExternalPoll, SharesTheWaitWithTheLoopsOwnSources) {
    int theirs[2], ours[2];
    ASSERT_EQ(::pipe2(theirs, O_CLOEXEC | O_NONBLOCK), 0);
    ASSERT_EQ(::pipe2(ours, O_CLOEXEC | O_NONBLOCK), 0);
    auto& loop = RunLoop::current();
    int ownCalls = 0;
    const auto id = loop.addReadSource(ours[0], [&] {
        char c;
        while (::read(ours[0], &c, 1) == 1)
            ++ownCalls;
    });
    RecordingPoll external;
    external.fd = theirs[0];
    loop.setExternalPoll(&external);

    ASSERT_EQ(::write(theirs[1], "x", 1), 1);
    EXPECT_TRUE(loop.runOnce(0ms));
    // It sees only its own descriptors, with what poll() found; the loop's source stayed quiet.
    EXPECT_EQ(external.spans, (std::vector<std::size_t>{1}));
    EXPECT_EQ(external.revents, (std::vector<short>{POLLIN}));
    EXPECT_EQ(ownCalls, 0);
    char c;
    ASSERT_EQ(::read(theirs[0], &c, 1), 1);

    ASSERT_EQ(::write(ours[1], "y", 1), 1);
    EXPECT_TRUE(loop.runOnce(0ms));
    EXPECT_EQ(ownCalls, 1);
    // The external pipe was drained above, so this check sees no event on its descriptor.
    EXPECT_EQ(external.revents.back(), 0);

    loop.setExternalPoll(nullptr);
    const int prepared = external.prepares;
    loop.runOnce(0ms);
    // After setExternalPoll(nullptr) the loop stops calling prepare().
    EXPECT_EQ(external.prepares, prepared);
    loop.removeSource(id);
    for (int fd : {theirs[0], theirs[1], ours[0], ours[1]})
        ::close(fd);
}

TEST(RunLoopExternalPoll, ItsTimeoutWakesAnOtherwiseIdleLoop) {
    // Nothing of the loop's own is pending: only the external's zero timeout lets run() turn.
    auto& loop = RunLoop::current();
    RecordingPoll external;
    external.timeoutMs = 0;
    external.onDispatch = [&] {
        // Each turn calls check once before dispatch, so this stops the loop on the third turn.
        if (external.spans.size() == 3) loop.stop();
    };
    loop.setExternalPoll(&external);
    loop.run();
    loop.setExternalPoll(nullptr);
    EXPECT_EQ(external.spans.size(), 3u);
}
