/*
 * Drives the shared Application through run() with a delegate that records each lifecycle callback
 * as a string, so each test can compare the exact order of events. Work is posted to the main
 * dispatch queue from the launch callback, so it runs inside the loop that run() enters.
 * terminate() ends that loop, and its status becomes what run() returns. Each test installs a new
 * delegate on the same shared instance.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Application.h"

using talvor::Application;
using talvor::Dictionary;

namespace {

// Records "launch+options" only when the options dictionary is non-empty, then calls onLaunch. The
// tests use that hook to schedule work or to quit from inside launch.
struct RecordingDelegate : talvor::ApplicationDelegate {
    std::vector<std::string> events;
    std::function<void()> onLaunch;
    bool application_didFinishLaunchingWithOptions(Application*, const Dictionary& o) override {
        events.push_back(o.empty() ? "launch" : "launch+options");
        if (onLaunch) onLaunch();
        return true;
    }
    void applicationDidBecomeActive(Application*) override { events.push_back("active"); }
    void applicationWillResignActive(Application*) override { events.push_back("resign"); }
    void applicationDidEnterBackground(Application*) override { events.push_back("background"); }
    void applicationWillEnterForeground(Application*) override { events.push_back("foreground"); }
    void applicationWillTerminate(Application*) override { events.push_back("terminate"); }
};

using Events = std::vector<std::string>;

}  // namespace

TEST(Application, RunsLaunchActiveLoopThenResignsAndTerminates) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto& app = Application::shared();
    app.setDelegate(delegate);
    bool workRan = false;
    delegate->onLaunch = [&] {
        // Posted work runs on the main loop; a quit from another thread ends it afterwards.
        talvor::DispatchQueue::main().async([&] {
            workRan = true;
            // The thread is joined at once, so terminate() comes from a thread other than main but
            // has finished before this block returns; the loop sees the quit on its next turn.
            std::thread([&] { app.terminate(3); }).join();
        });
    };
    EXPECT_FALSE(Application::isStarted());
    EXPECT_EQ(app.run(), 3);
    EXPECT_TRUE(workRan);
    // No background events appear: quitting from the active state passes only through resign
    // before terminate.
    EXPECT_EQ(delegate->events, (Events{"launch", "active", "resign", "terminate"}));
}

TEST(Application, QuitDuringLaunchNeverEntersTheLoop) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto& app = Application::shared();
    app.setDelegate(delegate);
    // Quitting here, before the loop starts, skips both active and resign, so the list holds only
    // launch and terminate.
    delegate->onLaunch = [&] { app.terminate(0); };
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(delegate->events, (Events{"launch", "terminate"}));
}

TEST(Application, BackgroundAndForegroundGoThroughInactive) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto& app = Application::shared();
    app.setDelegate(delegate);
    delegate->onLaunch = [&] {
        talvor::DispatchQueue::main().async([&] {
            app.enterBackground();
            app.enterBackground();  // already there: nothing more
            EXPECT_EQ(app.applicationState(), talvor::ApplicationState::Background);
            app.enterForeground();
            app.terminate();
        });
    };
    app.run();
    EXPECT_EQ(delegate->events, (Events{"launch", "active", "resign", "background", "foreground",
                                        "active", "resign", "terminate"}));
}

TEST(Application, FirstTerminateStatusWins) {
    auto& app = Application::shared();
    // A terminate before run() is kept, and the later call with 0 does not replace status 4.
    app.terminate(4);
    app.terminate(0);
    EXPECT_EQ(app.run(), 4);
}
