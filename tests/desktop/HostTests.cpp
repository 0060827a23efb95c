// The plugin pumped by an engine that owns its loop, on a real (virtual) desktop: this test is the
// engine. It attaches with TALVOR_BACKEND=desktop, pumps at 60 Hz in real time, and another thread
// acts as the person with xdotool while the frames go on.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DesktopSupport.h"
#include "platform/foundation/Log.h"
#include "plugin/include/TalvorIOS.h"
#include "support/TestApp.h"

namespace {

using namespace desktop_tests;

// Written by the callbacks on the engine's thread; the person's thread only counts them.
std::vector<std::string> heard;
std::vector<bool> heardOnEngineThread;
std::atomic<std::size_t> heardCount{0};
pid_t engineThread = 0;
bool inPump = false;

void note(const char* what) {
    heard.push_back(std::string(what) + (inPump ? "" : " (outside the pump)"));
    heardOnEngineThread.push_back(static_cast<pid_t>(::syscall(SYS_gettid)) == engineThread);
    ++heardCount;
}

std::string findWindow(const std::string& pattern) {
    std::istringstream ids(
        runTool({"xdotool", "search", "--onlyvisible", "--name", pattern}, 1000ms).output);
    std::string id;
    ids >> id;
    return id;
}

// 60 Hz frames in real time until `done` or `limit`.
void runFrames(const std::atomic<bool>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done.load() && std::chrono::steady_clock::now() < deadline) {
        inPump = true;
        TalvorIOS_Host_Pump();
        inPump = false;
        std::this_thread::sleep_for(16ms);
    }
}

std::string property(const std::string& id, const std::string& name) {
    return runTool({"xprop", "-id", id, name}).output;
}

int geometryValue(const std::string& shell, const std::string& key) {
    const auto at = shell.find(key + "=");
    return at == std::string::npos ? -1 : std::atoi(shell.c_str() + at + key.size() + 1);
}

class DesktopHost : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("TALVOR_BACKEND", "desktop", 1);
        engineThread = static_cast<pid_t>(::syscall(SYS_gettid));
        heard.clear();
        heardOnEngineThread.clear();
        heardCount = 0;
    }
    talvor::testing::TestApp app;
};

TEST_F(DesktopHost, ConfirmStandsByTheEngineWindowAndCallsBackInsideThePump) {
    // The engine's own window: any X client's top-level will do.
    ChildOptions engineWindow;
    engineWindow.args = {"xmessage", "-name",     "Engine",          "-title",
                         "Engine",   "-geometry", "400x300+300+200", "the engine draws here"};
    Child engine(engineWindow);
    const std::string engineId = awaitWindow("^Engine$", 20s);
    ASSERT_FALSE(engineId.empty()) << "the engine's window never appeared";

    ASSERT_TRUE(TalvorIOS_Host_Attach(nullptr, nullptr));
    TalvorIOS_Host_SetNativeWindow(std::stoull(engineId));
    TalvorIOS_DialogManager_ShowConfirm(
        "Leave?", "The match goes on.", "Leave", [] { note("confirm"); }, "Stay",
        [] { note("cancel"); });

    std::atomic<bool> done{false};
    std::string transient, shell;
    std::thread person([&] {
        std::string dialog;
        for (int i = 0; i < 500 && dialog.empty(); ++i) {
            dialog = findWindow("^Leave\\?$");
            if (dialog.empty()) std::this_thread::sleep_for(20ms);
        }
        if (!dialog.empty()) {
            transient = property(dialog, "WM_TRANSIENT_FOR");
            // The dialog is placed once it is mapped: click where it settled (two looks alike,
            // at most 2 s), not where it first appeared.
            std::string before;
            for (int i = 0; i < 20; ++i) {
                shell = runTool({"xdotool", "getwindowgeometry", "--shell", dialog}).output;
                if (shell == before) break;
                before = shell;
                std::this_thread::sleep_for(100ms);
            }
            const int x = geometryValue(shell, "X"), y = geometryValue(shell, "Y");
            const int w = geometryValue(shell, "WIDTH"), h = geometryValue(shell, "HEIGHT");
            // Cancel is the first of the two buttons along the bottom edge.
            runTool({"xdotool", "mousemove", "--sync", std::to_string(x + w / 4),
                     std::to_string(y + h - 16), "click", "1"});
        }
        // Some frames after the click for the answer to arrive.
        for (int i = 0; i < 250 && heardCount == 0; ++i)
            std::this_thread::sleep_for(20ms);
        done = true;
    });
    runFrames(done, 20s);
    person.join();

    std::ostringstream hex;
    hex << std::hex << std::stoull(engineId);
    EXPECT_NE(transient.find("0x" + hex.str()), std::string::npos)
        << transient << " (engine 0x" << hex.str() << ")";
    // Centred on the engine's window, whose centre is at (500, 350).
    const int x = geometryValue(shell, "X"), w = geometryValue(shell, "WIDTH");
    EXPECT_NEAR(x + w / 2, 500, 40) << shell;
    EXPECT_EQ(heard, std::vector<std::string>{"cancel"});
    EXPECT_EQ(heardOnEngineThread, std::vector<bool>{true});
    TalvorIOS_Host_Detach();
    EXPECT_TRUE(findWindow("^Leave\\?$").empty());
}

TEST_F(DesktopHost, AWindowIdThatIsNoWindowIsLoggedAndTheOwnScreenStays) {
    talvor::LogCapture log;
    ASSERT_TRUE(TalvorIOS_Host_Attach(nullptr, nullptr));
    TalvorIOS_Host_SetNativeWindow(0x7ffffff0);
    bool logged = false;
    for (const auto& line : log.lines())
        logged = logged || line.find("not used: no window with this id") != std::string::npos;
    EXPECT_TRUE(logged);
    std::atomic<bool> done{false};
    std::string screen;
    std::thread look([&] {
        for (int i = 0; i < 100 && screen.empty(); ++i) {
            screen = findWindow("^Test Game$");
            if (screen.empty()) std::this_thread::sleep_for(20ms);
        }
        done = true;
    });
    runFrames(done, 5s);
    look.join();
    EXPECT_FALSE(screen.empty()) << "the plugin's own screen window is not shown";
    TalvorIOS_Host_Detach();
}

// The sample game: its own SDL window and loop, the plugin pumped each frame.
TEST(SdlHost, KeyOpensAConfirmStandingByTheGameWindowAndCancelPrintsOnlyCancel) {
    TempDir dir;
    ChildOptions options;
    options.args = {TALVOR_SDL_HOST};
    options.env = {std::string("TALVOR_MAIN_BUNDLE=") + TALVOR_APP_DIR, "TALVOR_HOME=" + dir.home(),
                   "SDL_AUDIODRIVER=disk"};
    Child game(options);
    const auto windowLine = game.waitForLine("window: ", 10s);
    ASSERT_TRUE(windowLine) << game.output();
    const std::string id = windowLine->substr(windowLine->find(": ") + 2);
    ASSERT_TRUE(game.waitForLine("attached")) << game.output();

    runTool({"xdotool", "windowfocus", "--sync", id});
    runTool({"xdotool", "key", "d"});
    std::string dialog;
    for (int i = 0; i < 150 && dialog.empty(); ++i) {
        dialog = findWindow("^Leave the match\\?$");
        if (dialog.empty()) std::this_thread::sleep_for(20ms);
    }
    ASSERT_FALSE(dialog.empty()) << game.output();
    std::ostringstream hex;
    hex << "0x" << std::hex << std::stoull(id);
    const std::string transient = property(dialog, "WM_TRANSIENT_FOR");
    EXPECT_NE(transient.find(hex.str()), std::string::npos) << transient << " " << hex.str();

    const std::string shell = runTool({"xdotool", "getwindowgeometry", "--shell", dialog}).output;
    const int x = geometryValue(shell, "X"), y = geometryValue(shell, "Y");
    const int w = geometryValue(shell, "WIDTH"), h = geometryValue(shell, "HEIGHT");
    runTool({"xdotool", "mousemove", "--sync", std::to_string(x + w / 4),
             std::to_string(y + h - 16), "click", "1"});
    EXPECT_TRUE(game.waitForLine("callback: cancel")) << game.output();

    runTool({"xdotool", "windowfocus", "--sync", id});
    runTool({"xdotool", "key", "Escape"});
    EXPECT_EQ(game.wait(5s), 0) << game.output();
    EXPECT_EQ(game.output().find("callback: confirm"), std::string::npos) << game.output();
}

}  // namespace
