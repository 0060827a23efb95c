/*
 * Checks the dispatch layer that sits on the run loop. The main queue runs blocks on the test
 * thread when its RunLoop turns, and the global queue runs them on other threads. after() and
 * DispatchTimer measure time with the platform Clock. While a ManualClock is in scope, time is
 * virtual: advance() alone fires due blocks and ticks, with no real waiting. globalNextDeadline()
 * reports the earliest pending global deadline, so a host can sleep until then.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/person/ManualClock.h"

using namespace std::chrono_literals;
using talvor::Clock;
using talvor::DispatchQueue;
using talvor::DispatchTimer;
using talvor::RunLoop;
using talvor::testing::ManualClock;

TEST(DispatchQueue, MainQueueRunsOnTheMainThreadAtItsNextTurn) {
    std::promise<bool> onMain;
    std::thread([&] {
        DispatchQueue::main().async([&] { onMain.set_value(RunLoop::isMainThread()); });
    }).join();
    RunLoop::main().runOnce(0ms);
    EXPECT_TRUE(onMain.get_future().get());
}

TEST(DispatchQueue, GlobalQueueRunsOffTheMainThread) {
    std::promise<bool> onMain;
    DispatchQueue::global().async([&] { onMain.set_value(RunLoop::isMainThread()); });
    EXPECT_FALSE(onMain.get_future().get());
}

TEST(DispatchQueue, SyncOnMainFromMainRunsInPlace) {
    bool ran = false;
    DispatchQueue::main().sync([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(DispatchQueue, ThrowingBlockDoesNotStopTheQueue) {
    // The first block's exception is caught by the queue, so the second block in the same turn
    // still runs.
    DispatchQueue::main().async([] { throw std::runtime_error("boom"); });
    bool after = false;
    DispatchQueue::main().async([&] { after = true; });
    RunLoop::main().runOnce(0ms);
    EXPECT_TRUE(after);
}

TEST(DispatchAfter, MainQueueWaitsForTheClock) {
    ManualClock clock;
    bool ran = false;
    DispatchQueue::main().after(2s, [&] { ran = true; });
    // 1999 ms leaves the 2 s deadline one millisecond away; advancing onto the deadline itself
    // fires the block.
    clock.advance(1999ms);
    EXPECT_FALSE(ran);
    clock.advance(1ms);
    EXPECT_TRUE(ran);
}

TEST(DispatchAfter, GlobalQueueRunsWhenTheClockPassesTheDelay) {
    ManualClock clock;
    std::promise<bool> ran;
    DispatchQueue::global().after(5s, [&] { ran.set_value(RunLoop::isMainThread()); });
    auto result = ran.get_future();
    clock.advance(5s);
    EXPECT_FALSE(result.get());
}

// A host that sleeps until the next deadline must not hear "none" between the timer and the
// block it hands over: a due block counts until it has run, then the next one counts.
TEST(DispatchAfter, GlobalNextDeadlineHoldsUntilTheBlockHasRun) {
    ManualClock clock;
    EXPECT_FALSE(DispatchQueue::globalNextDeadline());
    const auto start = Clock::now();
    std::promise<void> started, release;
    std::shared_future<void> released = release.get_future().share();
    DispatchQueue::global().after(3s, [&] {
        started.set_value();
        // Holds the global worker inside the due block, so the block stays in flight while the
        // deadline is read.
        released.wait();
    });
    DispatchQueue::global().after(5s, [] {});
    EXPECT_EQ(DispatchQueue::globalNextDeadline(), start + 3s);
    clock.advance(3s);
    started.get_future().wait();
    // Still start + 3s although the timer has fired, because the block has been handed over but
    // has not finished.
    EXPECT_EQ(DispatchQueue::globalNextDeadline(), start + 3s);
    release.set_value();
    talvor::testing::waitForGlobalQueueIdle();
    // Once the first block has run, the next pending deadline, the 5 s one, takes its place.
    EXPECT_EQ(DispatchQueue::globalNextDeadline(), start + 5s);
    clock.advance(2s);
    talvor::testing::waitForGlobalQueueIdle();
    EXPECT_FALSE(DispatchQueue::globalNextDeadline());
}

TEST(DispatchTimer, TicksOnThePeriodUntilCancelled) {
    ManualClock clock;
    int ticks = 0;
    DispatchTimer timer(DispatchQueue::main(), 1s, [&] { ++ticks; });
    clock.advance(5s);
    EXPECT_EQ(ticks, 0) << "not resumed yet";
    timer.resume();
    clock.advance(3s);
    // Resumed at virtual 5 s, the next 3 s give ticks at 6, 7 and 8 s; the 5 s that passed before
    // resume count for nothing.
    EXPECT_EQ(ticks, 3);
    timer.cancel();
    clock.advance(3s);
    EXPECT_EQ(ticks, 3);
}

TEST(DispatchTimer, FirstFireCanDifferFromThePeriod) {
    ManualClock clock;
    std::vector<Clock::duration> at;
    const auto start = Clock::now();
    DispatchTimer timer(
        DispatchQueue::main(), 1s, [&] { at.push_back(Clock::now() - start); }, 0s);
    timer.resume();
    clock.advance(2s);
    EXPECT_EQ(at, (std::vector<Clock::duration>{0s, 1s, 2s}));
}

TEST(DispatchTimer, DestroyedTimerStopsTicking) {
    ManualClock clock;
    int ticks = 0;
    {
        DispatchTimer timer(DispatchQueue::main(), 1s, [&] { ++ticks; });
        timer.resume();
        clock.advance(1s);
    }
    clock.advance(5s);
    // Only the tick at 1 s, before the timer left its scope, counts.
    EXPECT_EQ(ticks, 1);
}

TEST(DispatchOnce, RunsOnceAcrossThreads) {
    static talvor::OnceFlag flag;
    std::atomic<int> runs{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] { talvor::dispatchOnce(flag, [&] { ++runs; }); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(runs, 1);
}

TEST(DispatchTimerSource, StartIntervalAndLeewayOnThePlatformClock) {
    ManualClock clock;
    const auto origin = Clock::now();
    std::vector<Clock::duration> at;
    DispatchTimer timer(DispatchQueue::main());
    timer.setEventHandler([&] { at.push_back(Clock::now() - origin); });
    timer.setTimer(origin + 500ms, 1750ms, 0ms);
    EXPECT_EQ(timer.interval(), 1750ms);
    EXPECT_EQ(timer.leeway(), 0ms);
    clock.advance(10s);
    EXPECT_TRUE(at.empty()) << "a timer source waits for resume";

    DispatchTimer started(DispatchQueue::main());
    started.setEventHandler([&] { at.push_back(Clock::now() - origin); });
    started.setTimer(origin + 10s + 500ms, 1750ms, 100ms);
    EXPECT_EQ(started.leeway(), 100ms);
    started.resume();
    clock.advance(4s);
    // Start 10.5 s, period 1.75 s: ticks at 10.5, 12.25 and 14 s fall within the window up to 14
    // s; the next one, at 15.75 s, lies beyond it. The unresumed first timer adds none.
    EXPECT_EQ(at, (std::vector<Clock::duration>{10500ms, 12250ms, 14000ms}));
}

TEST(DispatchTimerSource, AStartInThePastFiresAtOnceAndANewScheduleReplacesTheOld) {
    ManualClock clock;
    int ticks = 0;
    DispatchTimer timer(DispatchQueue::main());
    timer.setEventHandler([&] { ++ticks; });
    timer.setTimer(Clock::now() - 1s, 10s, 0s);
    timer.resume();
    RunLoop::main().runOnce(0ms);
    EXPECT_EQ(ticks, 1);
    timer.setTimer(Clock::now() + 1s, 1s, 0s);
    clock.advance(3s);
    // One tick came from the past start; the new schedule adds ticks at +1, +2 and +3 s, for four
    // in total.
    EXPECT_EQ(ticks, 4) << "the old 10 s grid is gone";
}

TEST(DispatchTimerSource, CancelReleasesTheHandler) {
    ManualClock clock;
    auto token = std::make_shared<int>(7);
    std::weak_ptr<int> watch = token;
    DispatchTimer timer(DispatchQueue::main());
    timer.setEventHandler([token] {});
    token.reset();
    timer.setTimer(Clock::now(), 1s, 0s);
    timer.resume();
    // After token.reset() the handler holds the only reference, so the int stays alive until
    // cancel() releases the handler.
    EXPECT_FALSE(watch.expired());
    timer.cancel();
    EXPECT_TRUE(watch.expired());
    timer.setEventHandler([] {});  // ignored after cancel
    EXPECT_TRUE(timer.isCancelled());
}

// A timer on the global queue whose ticks hop to the main queue, as the launch splash counts
// down: in virtual time every tick lands exactly once per period crossed.
TEST(DispatchTimerSource, GlobalTicksHandedToTheMainQueueInVirtualTime) {
    ManualClock clock;
    std::vector<bool> onMain;
    DispatchTimer timer(DispatchQueue::global());
    timer.setEventHandler(
        [&] { DispatchQueue::main().async([&] { onMain.push_back(RunLoop::isMainThread()); }); });
    timer.setTimer(Clock::now(), 1750ms, 0ms);
    timer.resume();
    // settle() lets the global tick run and its hop to the main queue drain before the count is
    // read.
    talvor::person::settle();
    EXPECT_EQ(onMain.size(), 1u) << "the first tick fires at once";
    clock.advance(1749ms);
    talvor::person::settle();
    EXPECT_EQ(onMain.size(), 1u);
    clock.advance(1ms);
    talvor::person::settle();
    EXPECT_EQ(onMain.size(), 2u);
    clock.advance(3500ms);
    talvor::person::settle();
    // Ticks fall at 0, 1750, 3500 and 5250 ms: the 3500 ms advance from 1750 crosses two more
    // periods, and each tick ran on main.
    EXPECT_EQ(onMain, std::vector<bool>(4, true));
    timer.cancel();
    clock.advance(10s);
    talvor::person::settle();
    EXPECT_EQ(onMain.size(), 4u);
}
