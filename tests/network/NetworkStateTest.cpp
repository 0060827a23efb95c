// The network state as the game sees it, with the flags set by the network driver.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Log.h"
#include "platform/person/NetworkDriver.h"
#include "platform/system/Reachability.h"
#include "plugin/device/ZV_NetWorkStateReceiver.h"
#include "plugin/device/ZV_Reachability.h"
#include "plugin/include/TalvorIOS.h"

using namespace talvor;
using talvor::person::NetworkDriver;

namespace {

using Report = std::pair<int, std::string>;
// Every (state, name) pair each callback receives is appended here in arrival order; these are
// globals shared by all tests, so the fixture's SetUp clears both and tests clear them before
// counting.
std::vector<Report> firstCalls;
std::vector<Report> secondCalls;

// The name is copied into a std::string by emplace_back, so the record stays valid after the
// caller's buffer goes away.
void recordFirst(int32_t state, const char* name) {
    firstCalls.emplace_back(state, name);
}
void recordSecond(int32_t state, const char* name) {
    secondCalls.emplace_back(state, name);
}

// runOnce with a zero timeout is called until it returns false, so every item already queued on
// this thread's loop runs, including items queued by earlier ones; without it, deliveries queued
// by signalChange would stay pending.
void drainMainLoop() {
    while (RunLoop::current().runOnce(std::chrono::milliseconds(0))) {
    }
}

// One-letter aliases for the flag bits, matching the letters of the log line: two places for W and
// R, then seven for t c C i D l d, with '-' for a clear bit.
constexpr std::uint32_t R = kReachabilityFlagsReachable;
constexpr std::uint32_t W = kReachabilityFlagsIsWWAN;
constexpr std::uint32_t t = kReachabilityFlagsTransientConnection;
constexpr std::uint32_t c = kReachabilityFlagsConnectionRequired;
constexpr std::uint32_t C = kReachabilityFlagsConnectionOnTraffic;
constexpr std::uint32_t i = kReachabilityFlagsInterventionRequired;
constexpr std::uint32_t D = kReachabilityFlagsConnectionOnDemand;
constexpr std::uint32_t l = kReachabilityFlagsIsLocalAddress;
constexpr std::uint32_t d = kReachabilityFlagsIsDirect;

// One table row: the flags given to the driver, the status expected from the internet target, the
// (state, name) pair the game should receive, and the single log line the status query must write.
struct FlagCase {
    std::uint32_t flags;
    ReachStatus status;
    Report game;
    const char* logLine;
};

// Reachable alone is WiFi and adding W makes it Cellular; with c, the result is None unless C or D
// is also set, and adding i then gives None again. For example, R|c|C gives WiFi but R|c|C|i gives
// None, and without R every row gives None.
const FlagCase kFlagCases[] = {
    {0, ReachStatusNone, {0, ""}, "Reachability Flag Status: -- ------- networkStatusForFlags\n"},
    {R,
     ReachStatusWiFi,
     {2, "WIFI"},
     "Reachability Flag Status: -R ------- networkStatusForFlags\n"},
    {R | W,
     ReachStatusCellular,
     {1, "MOBILE"},
     "Reachability Flag Status: WR ------- networkStatusForFlags\n"},
    // Cellular is tested before "connection required".
    {R | W | c,
     ReachStatusCellular,
     {1, "MOBILE"},
     "Reachability Flag Status: WR -c----- networkStatusForFlags\n"},
    {R | c,
     ReachStatusNone,
     {0, ""},
     "Reachability Flag Status: -R -c----- networkStatusForFlags\n"},
    {R | c | C,
     ReachStatusWiFi,
     {2, "WIFI"},
     "Reachability Flag Status: -R -cC---- networkStatusForFlags\n"},
    {R | c | D,
     ReachStatusWiFi,
     {2, "WIFI"},
     "Reachability Flag Status: -R -c--D-- networkStatusForFlags\n"},
    {R | c | D | i,
     ReachStatusNone,
     {0, ""},
     "Reachability Flag Status: -R -c-iD-- networkStatusForFlags\n"},
    {R | c | C | i,
     ReachStatusNone,
     {0, ""},
     "Reachability Flag Status: -R -cCi--- networkStatusForFlags\n"},
    // Flags that say how, not whether, change nothing.
    {R | t | l | d,
     ReachStatusWiFi,
     {2, "WIFI"},
     "Reachability Flag Status: -R t----ld networkStatusForFlags\n"},
    {W | c | C | D | l | d,
     ReachStatusNone,
     {0, ""},
     "Reachability Flag Status: W- -cC-Dld networkStatusForFlags\n"},
};

TEST(NetworkStateFlags, EveryFlagSetGivesItsStatusGameStateAndLogLine) {
    for (const FlagCase& row : kFlagCases) {
        // Failures in any row are labelled with that row's log line.
        SCOPED_TRACE(row.logLine);
        NetworkDriver::setFlags(row.flags);
        // A new target is made for each row, so every status read uses the flags that were just
        // set.
        auto internet = ZV_Reachability::reachabilityForInternetConnection();
        ASSERT_NE(internet, nullptr);
        {
            // The capture lives only inside the braces, so lines logged by connectionRequired or
            // by the registration are left out of the comparison.
            LogCapture log;
            EXPECT_EQ(internet->currentReachabilityStatus(), row.status);
            EXPECT_EQ(log.lines(), std::vector<std::string>{row.logLine});
        }
        // connectionRequired follows the c bit alone, whatever the status is.
        EXPECT_EQ(internet->connectionRequired(), (row.flags & c) != 0);

        // Registering reports the current state at once, so clearing first leaves exactly that one
        // report to compare.
        firstCalls.clear();
        TalvorIOS_SetNetWorkStateReceiver(recordFirst);
        EXPECT_EQ(firstCalls, std::vector<Report>{row.game});
    }
}

// When the flags cannot be read, the status is None and connectionRequired is false, no log line
// is written, and the game still gets (0, "").
TEST(NetworkStateFlags, UnreadableFlagsGiveNoneWithoutALogLine) {
    NetworkDriver::setFlagsUnreadable();
    auto internet = ZV_Reachability::reachabilityForInternetConnection();
    ASSERT_NE(internet, nullptr);
    LogCapture log;
    EXPECT_EQ(internet->currentReachabilityStatus(), ReachStatusNone);
    EXPECT_FALSE(internet->connectionRequired());
    EXPECT_TRUE(log.lines().empty());

    TalvorIOS_SetNetWorkStateReceiver(recordFirst);
    EXPECT_EQ(firstCalls, std::vector<Report>{Report(0, "")});
}

// Refused inputs are an empty host name, a three-byte name with an embedded NUL, a null address,
// an AF_UNIX family, and an AF_INET address whose length of 8 is below sizeof(sockaddr_in); an
// ordinary host name gives a target.
TEST(NetworkStateFlags, TargetsRefuseBadInput) {
    EXPECT_EQ(ZV_Reachability::reachabilityWithHostName(""), nullptr);
    EXPECT_EQ(ZV_Reachability::reachabilityWithHostName(std::string_view("a\0b", 3)), nullptr);
    EXPECT_EQ(ZV_Reachability::reachabilityWithAddress(nullptr, 0), nullptr);
    sockaddr unix{};
    unix.sa_family = AF_UNIX;
    EXPECT_EQ(ZV_Reachability::reachabilityWithAddress(&unix, sizeof unix), nullptr);
    sockaddr_in shortV4{};
    shortV4.sin_family = AF_INET;
    EXPECT_EQ(ZV_Reachability::reachabilityWithAddress(reinterpret_cast<sockaddr*>(&shortV4), 8),
              nullptr);
    EXPECT_NE(ZV_Reachability::reachabilityWithHostName("example.org"), nullptr);
}

// The cases fix the naming rule: the listed modem and point-to-point names are cellular, while
// Wi-Fi, wired, loopback, empty and path-like names are not.
TEST(NetworkStateFlags, CellularInterfaceRule) {
    const std::pair<const char*, bool> cases[] = {
        {"wwan0", true},   {"wwp0s20u4i6", true}, {"rmnet_data0", true}, {"ccmni1", true},
        {"pdp_ip0", true}, {"ppp0", true},        {"wlan0", false},      {"eth0", false},
        {"enp3s0", false}, {"lo", false},         {"", false},           {"../../x", false},
    };
    for (const auto& [name, cellular] : cases) {
        EXPECT_EQ(isCellularInterface(name), cellular) << name;
    }
}

class NetworkStateReceiverTest : public ::testing::Test {
  protected:
    // Every test starts on plain WiFi flags, which is why immediate reports in this fixture are
    // (2, "WIFI").
    void SetUp() override {
        firstCalls.clear();
        secondCalls.clear();
        NetworkDriver::setFlags(kReachabilityFlagsReachable);
    }
    ZV_NetWorkStateReceiver* receiver = ZV_NetWorkStateReceiver::sharedManager();
};

TEST_F(NetworkStateReceiverTest, RegisteringOnWifiReportsAtOnce) {
    TalvorIOS_SetNetWorkStateReceiver(recordFirst);
    EXPECT_EQ(firstCalls, std::vector<Report>{Report(2, "WIFI")});
    EXPECT_NE(receiver->internetReachability(), nullptr);
}

// signalChange returns how many started targets it reached, and delivery waits for the loop that
// registered, so the game sees nothing until drainMainLoop.
TEST_F(NetworkStateReceiverTest, ChangesReachTheGameOnTheRegisteringLoop) {
    TalvorIOS_SetNetWorkStateReceiver(recordFirst);
    firstCalls.clear();

    NetworkDriver::setFlags(kReachabilityFlagsReachable | kReachabilityFlagsIsWWAN);
    EXPECT_EQ(NetworkDriver::signalChange(), 1u);
    EXPECT_TRUE(firstCalls.empty()) << "delivered on the loop, not inside the signal";
    drainMainLoop();
    EXPECT_EQ(firstCalls, std::vector<Report>{Report(1, "MOBILE")});

    // The status is not compared with the previous one: the IsDirect-only signal repeats (0, "")
    // in the game's list.
    NetworkDriver::setFlags(0);
    NetworkDriver::signalChange();
    drainMainLoop();
    // A signal that leaves the status as it was (only IsDirect changes) is still reported.
    NetworkDriver::setFlags(kReachabilityFlagsIsDirect);
    NetworkDriver::signalChange();
    drainMainLoop();
    EXPECT_EQ(firstCalls, (std::vector<Report>{{1, "MOBILE"}, {0, ""}, {0, ""}}));
}

// Re-registering keeps the same target and reports at once to the new callback only; the later
// change also goes only to recordSecond, so firstCalls still holds just its own first report.
TEST_F(NetworkStateReceiverTest, SecondRegistrationReplacesTheFirstAndWatchesOnce) {
    TalvorIOS_SetNetWorkStateReceiver(recordFirst);
    auto target = receiver->internetReachability();
    TalvorIOS_SetNetWorkStateReceiver(recordSecond);
    EXPECT_EQ(receiver->internetReachability(), target);
    EXPECT_EQ(secondCalls, std::vector<Report>{Report(2, "WIFI")});

    EXPECT_EQ(NetworkDriver::signalChange(), 1u);
    drainMainLoop();
    EXPECT_EQ(firstCalls, std::vector<Report>{Report(2, "WIFI")});
    EXPECT_EQ(secondCalls, (std::vector<Report>{{2, "WIFI"}, {2, "WIFI"}}));
}

// A null callback with no earlier registration leaves no target; after a real registration, null
// clears the callback, so the change reaches nothing and firstCalls keeps only the immediate
// report.
TEST_F(NetworkStateReceiverTest, NullCallbackEmptiesTheSlotOnly) {
    TalvorIOS_SetNetWorkStateReceiver(nullptr);
    EXPECT_EQ(receiver->internetReachability(), nullptr);

    TalvorIOS_SetNetWorkStateReceiver(recordFirst);
    TalvorIOS_SetNetWorkStateReceiver(nullptr);
    NetworkDriver::signalChange();
    drainMainLoop();
    EXPECT_EQ(firstCalls, std::vector<Report>{Report(2, "WIFI")});
}

TEST_F(NetworkStateReceiverTest, ChangeNotificationCarriesTheWatchedTarget) {
    std::vector<ZV_Reachability*> objects;
    int observer = 0;
    // The observer is keyed by &observer and captures the local vector by reference, so it is
    // removed before the test returns.
    ZV_NetworkNotificationCenter::defaultCenter().addObserver(
        &observer, [&](const ZV_Notification& n) { objects.push_back(n.object); },
        ZV_kReachabilityChangedNotification);
    EXPECT_STREQ(ZV_kReachabilityChangedNotification, "ZV_kReachabilityChangedNotification");

    TalvorIOS_SetNetWorkStateReceiver(recordFirst);
    NetworkDriver::signalChange();
    drainMainLoop();
    ZV_NetworkNotificationCenter::defaultCenter().removeObserver(&observer);
    EXPECT_EQ(objects, std::vector<ZV_Reachability*>{receiver->internetReachability().get()});
}

// Even when target creation is refused, the game gets (0, "") at once; the next registration
// creates the target, and a single change then adds one more (2, "WIFI").
TEST_F(NetworkStateReceiverTest, RefusedInternetTargetStillReportsAndIsTriedAgain) {
    NetworkDriver::refuseTargets(true);
    TalvorIOS_SetNetWorkStateReceiver(recordFirst);
    EXPECT_EQ(firstCalls, std::vector<Report>{Report(0, "")});
    EXPECT_EQ(receiver->internetReachability(), nullptr);

    NetworkDriver::refuseTargets(false);
    TalvorIOS_SetNetWorkStateReceiver(recordFirst);
    EXPECT_NE(receiver->internetReachability(), nullptr);
    NetworkDriver::signalChange();
    drainMainLoop();
    // One observer only: the change arrives once.
    EXPECT_EQ(firstCalls, (std::vector<Report>{{0, ""}, {2, "WIFI"}, {2, "WIFI"}}));
}

// The count goes 1, 0, 0 because both stopNotifier and destroying a started target unregister it
// from the driver; the delivery queued by the first signal runs in drainMainLoop after the target
// is gone.
TEST_F(NetworkStateReceiverTest, StoppedOrDestroyedTargetsAreNoLongerSignalled) {
    auto target = ZV_Reachability::reachabilityForInternetConnection();
    ASSERT_TRUE(target->startNotifier());
    EXPECT_EQ(NetworkDriver::signalChange(), 1u);
    target->stopNotifier();
    EXPECT_EQ(NetworkDriver::signalChange(), 0u);
    ASSERT_TRUE(target->startNotifier());
    target.reset();
    EXPECT_EQ(NetworkDriver::signalChange(), 0u);
    drainMainLoop();  // the signals queued before destruction find nothing to call
}

// A worker's run loop goes away with the worker; targets scheduled on it must not outlive it in
// a way that matters.
TEST_F(NetworkStateReceiverTest, TargetStartedOnAnEndedWorkerIsSafeToStopAndDestroy) {
    // Both endings are covered, stopping before destruction and destroying directly, each for a
    // target whose loop thread has already exited.
    for (bool stopFirst : {false, true}) {
        SCOPED_TRACE(stopFirst ? "stopped, then destroyed" : "destroyed");
        auto target = ZV_Reachability::reachabilityForInternetConnection();
        ASSERT_NE(target, nullptr);
        bool started = false;
        // startNotifier runs on a worker that is joined at once, so the target is tied to a loop
        // that no longer runs, and the next signal reaches 0 targets.
        std::thread([&] { started = target->startNotifier(); }).join();
        EXPECT_TRUE(started);
        EXPECT_EQ(NetworkDriver::signalChange(), 0u) << "its loop ended with the worker";
        if (stopFirst) target->stopNotifier();
        target.reset();
        drainMainLoop();
    }
}

// These records are not cleared by the fixture; only the worker test below uses them.
std::vector<Report> workerCalls;
std::vector<std::thread::id> workerCallThreads;

// The loop is stopped at the second call: the first is the immediate report at registration and
// the second is the change. This lets run() return so the worker can be joined.
void recordOnWorkerUntilSecond(int32_t state, const char* name) {
    workerCalls.emplace_back(state, name);
    workerCallThreads.push_back(std::this_thread::get_id());
    if (workerCalls.size() == 2) RunLoop::current().stop();
}

// The promise makes the main thread wait for registration before changing the flags, so the
// immediate report still reads WIFI and only the signalled change reads MOBILE.
TEST_F(NetworkStateReceiverTest, ChangesReachAWorkerThatRegisteredWhileItRunsItsLoop) {
    std::promise<void> registered;
    std::thread::id workerId;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        TalvorIOS_SetNetWorkStateReceiver(recordOnWorkerUntilSecond);
        registered.set_value();
        RunLoop::current().run();  // until the change has been reported
    });
    registered.get_future().wait();
    NetworkDriver::setFlags(kReachabilityFlagsReachable | kReachabilityFlagsIsWWAN);
    EXPECT_EQ(NetworkDriver::signalChange(), 1u);
    worker.join();
    EXPECT_EQ(workerCalls, (std::vector<Report>{{2, "WIFI"}, {1, "MOBILE"}}));
    // Both the immediate report and the change run on the worker thread that registered.
    EXPECT_EQ(workerCallThreads, (std::vector<std::thread::id>{workerId, workerId}));

    // The worker has ended: later changes have no loop to be reported on.
    EXPECT_EQ(NetworkDriver::signalChange(), 0u);
    drainMainLoop();
    EXPECT_EQ(workerCalls.size(), 2u);
}

TEST_F(NetworkStateReceiverTest, RegistrationFromAnEndedWorkerThenAChangeSignal) {
    // The immediate report runs on the short-lived worker, and afterwards the kept target stays
    // bound to that ended loop, so signals reach 0 targets even after a later registration on this
    // thread.
    std::thread([] { TalvorIOS_SetNetWorkStateReceiver(recordFirst); }).join();
    EXPECT_EQ(firstCalls, std::vector<Report>{Report(2, "WIFI")});

    NetworkDriver::setFlags(kReachabilityFlagsReachable | kReachabilityFlagsIsWWAN);
    EXPECT_EQ(NetworkDriver::signalChange(), 0u);
    drainMainLoop();
    EXPECT_EQ(firstCalls.size(), 1u);

    // The receiver keeps working for the immediate report of a later registration.
    TalvorIOS_SetNetWorkStateReceiver(recordSecond);
    EXPECT_EQ(secondCalls, std::vector<Report>{Report(1, "MOBILE")});
    EXPECT_EQ(NetworkDriver::signalChange(), 0u);
}

// A target is destroyed on this thread while its worker loop may be delivering. No notification
// may start after reset returns, and each one that does run must see the right, still-valid
// object.
TEST_F(NetworkStateReceiverTest, TargetDestroyedWhileItsWorkerDeliversIsNeverCalledAfterwards) {
    auto target = ZV_Reachability::reachabilityForInternetConnection();
    ASSERT_NE(target, nullptr);
    ZV_Reachability* const raw = target.get();
    std::atomic<int> calls{0};
    std::atomic<bool> wrongObject{false};
    int observer = 0;
    ZV_NetworkNotificationCenter::defaultCenter().addObserver(
        &observer,
        [&](const ZV_Notification& n) {
            if (n.object != raw) wrongObject = true;
            // Calling a method on the notification's object makes any delivery that used a
            // destroyed target touch freed memory.
            n.object->currentReachabilityStatus();  // the object is whole during the call
            ++calls;
        },
        ZV_kReachabilityChangedNotification);

    // shared_from_this hands this thread an owning reference to the worker's loop, so perform can
    // be called on it later.
    std::promise<std::shared_ptr<RunLoop>> started;
    std::thread worker([&] {
        auto& loop = RunLoop::current();
        EXPECT_TRUE(target->startNotifier());
        started.set_value(loop.shared_from_this());
        loop.run();
    });
    auto loop = started.get_future().get();
    // Fifty signals make it likely that deliveries are still queued or running when reset happens.
    for (int i = 0; i < 50; ++i)
        NetworkDriver::signalChange();
    target.reset();  // on this thread, while the worker may be delivering
    // Any delivery counted after this snapshot would be one that started after destruction.
    const int atDestruction = calls.load();
    EXPECT_EQ(NetworkDriver::signalChange(), 0u);
    std::promise<void> drained;
    // The closure runs on the worker's loop and then stops it, so run() returns and join
    // completes; the wait comes first so the count is read only after the worker has reached this
    // closure.
    loop->perform([&] {
        drained.set_value();
        RunLoop::current().stop();
    });
    drained.get_future().wait();
    worker.join();
    ZV_NetworkNotificationCenter::defaultCenter().removeObserver(&observer);
    EXPECT_EQ(calls.load(), atDestruction);
    EXPECT_FALSE(wrongObject);
}

// A probe case: the flags, whether target creation is refused, and the expected answer.
struct AccessibilityCase {
    const char* name;
    std::uint32_t flags;
    bool refuse;
    bool reachable;
};

// The probe answers true only for WiFi or cellular with a target, and the fixed message string
// appears in the log exactly when it answers false; afterwards the receiver holds no target and no
// started target remains, so the final signal reaches 0.
TEST_F(NetworkStateReceiverTest, AccessibilityProbeLeavesTheReceiverIdle) {
    const AccessibilityCase cases[] = {
        {"wifi", R, false, true},           {"cellular", R | W, false, true},
        {"offline", 0, false, false},       {"connection required", R | c, false, false},
        {"target refused", R, true, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        NetworkDriver::setFlags(row.flags);
        NetworkDriver::refuseTargets(row.refuse);
        LogCapture log;
        EXPECT_EQ(TalvorIOS_GetNetworkAccessibility(), row.reachable);
        EXPECT_EQ(log.contains("没有网"), !row.reachable);
    }
    EXPECT_EQ(receiver->internetReachability(), nullptr);
    EXPECT_EQ(NetworkDriver::signalChange(), 0u);
}

}  // namespace
