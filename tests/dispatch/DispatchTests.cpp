#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "platform/dispatch/Dispatch.h"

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

TEST(DispatchTimer, TicksOnThePeriodUntilCancelled) {
    ManualClock clock;
    int ticks = 0;
    DispatchTimer timer(DispatchQueue::main(), 1s, [&] { ++ticks; });
    clock.advance(5s);
    EXPECT_EQ(ticks, 0) << "not resumed yet";
    timer.resume();
    clock.advance(3s);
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
