// The plugin pumped by an engine that owns its loop, on a real (virtual) desktop: this test is the
// engine. It attaches with TALVOR_BACKEND=desktop, pumps at 60 Hz in real time, and another thread
// acts as the person with xdotool while the frames go on.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DesktopSupport.h"
#include "PageServer.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/ui/Screen.h"
#include "plugin/include/TalvorIOS.h"
#include "support/ImageFiles.h"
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
    const auto ids = windowIds(pattern);
    return ids.empty() ? std::string() : ids.front();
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
    // "xwininfo: Window id: 0x2b0 (the root window) ..."
    const std::string root = runTool({"xwininfo", "-root"}).output;
    const auto at = root.find("0x");
    ASSERT_NE(at, std::string::npos) << root;
    const std::vector<std::pair<std::uint64_t, std::string>> refused = {
        {0x7ffffff0, "no window with this id"},
        {std::stoull(root.substr(at), nullptr, 16), "the root window is no engine's window"},
    };
    for (const auto& [id, reason] : refused) {
        TalvorIOS_Host_SetNativeWindow(id);
        bool logged = false;
        for (const auto& line : log.lines())
            logged = logged || line.find("not used: " + reason) != std::string::npos;
        EXPECT_TRUE(logged) << reason;
    }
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

// The engine's window is the screen while it is there, the plugin's own screen window withdrawn;
// once the engine's window is destroyed the own one comes back, with the device's screen.
TEST_F(DesktopHost, TheEngineWindowIsTheScreenUntilItIsDestroyed) {
    ChildOptions engineWindow;
    engineWindow.args = {"xmessage", "-name",     "Engine",          "-title",
                         "Engine",   "-geometry", "400x300+300+200", "the engine draws here"};
    Child engine(engineWindow);
    const std::string engineId = awaitWindow("^Engine$", 10000ms);
    ASSERT_FALSE(engineId.empty()) << "the engine's window never appeared";

    talvor::LogCapture log;
    ASSERT_TRUE(TalvorIOS_Host_Attach(nullptr, nullptr));
    const talvor::Rect device = talvor::Screen::mainScreen().bounds();
    TalvorIOS_Host_SetNativeWindow(std::stoull(engineId));
    EXPECT_EQ(talvor::Screen::mainScreen().bounds(), (talvor::Rect{{0, 0}, {400, 300}}));

    std::atomic<bool> done{false};
    bool withdrawn = false, back = false;
    std::thread person([&] {
        withdrawn = awaitNoWindow("^Test Game$");
        engine.terminate();
        back = !awaitWindow("^Test Game$").empty();
        done = true;
    });
    runFrames(done, 15s);
    person.join();
    EXPECT_TRUE(withdrawn) << "the plugin's own screen window stayed over the engine's";
    EXPECT_TRUE(back) << "the plugin's own screen window did not come back";
    EXPECT_EQ(talvor::Screen::mainScreen().bounds(), device);
    bool logged = false;
    for (const auto& line : log.lines())
        logged = logged || line.find("own screen window is the screen again") != std::string::npos;
    EXPECT_TRUE(logged);
    TalvorIOS_Host_Detach();
}

// The sample game: its own SDL window and loop, the plugin pumped each frame. Its window is
// 640 x 480, its keys call the plugin, and it prints every callback and the screen it reads.
class SdlGame {
  public:
    explicit SdlGame(const TempDir& dir, std::vector<std::string> args = {},
                     std::vector<std::string> env = {}) {
        ChildOptions options;
        options.args = {TALVOR_SDL_HOST};
        options.args.insert(options.args.end(), args.begin(), args.end());
        // SDL's disk driver: silence in, nothing out, in real time, no device needed.
        options.env = {std::string("TALVOR_MAIN_BUNDLE=") + TALVOR_APP_DIR,
                       "TALVOR_HOME=" + dir.home(), "SDL_AUDIODRIVER=disk",
                       "SDL_DISKAUDIOFILEIN=/dev/zero", "SDL_DISKAUDIOFILE=/dev/null"};
        options.env.insert(options.env.end(), env.begin(), env.end());
        child_.emplace(options);
        if (const auto line = child_->waitForLine("window: ", 10s))
            id = line->substr(line->find(": ") + 2);
        if (!child_->waitForLine("attached")) id.clear();
    }

    // Keys typed into the game's window.
    void press(std::vector<std::string> keys) {
        // weston's X window manager gives the keyboard to the window it activates, whatever X
        // says (seconds at first); without a manager the X focus is all there is.
        if (onWayland())
            runTool({"xdotool", "windowactivate", "--sync", id}, 15000ms);
        else
            runTool({"xdotool", "windowfocus", "--sync", id});
        keys.insert(keys.begin(), "key");
        xdotool(keys);
    }
    // Escape ends the game: its exit status.
    int quit() {
        press({"Escape"});
        return child_->wait(5s);
    }
    Child& child() { return *child_; }
    std::string output() const { return child_->output(); }

    std::string id;  // the game window's X id, decimal; empty when it never came up

  private:
    std::optional<Child> child_;
};

TEST(SdlHost, KeyOpensAConfirmStandingByTheGameWindowAndCancelPrintsOnlyCancel) {
    TempDir dir;
    SdlGame game(dir);
    ASSERT_FALSE(game.id.empty()) << game.output();

    game.press({"d"});
    const std::string dialog = awaitWindow("^Leave the match\\?$", 3000ms);
    ASSERT_FALSE(dialog.empty()) << game.output();
    EXPECT_EQ(transientFor(dialog), game.id);

    clickDialogButton(dialog, 0, 2);  // Stay, Leave
    EXPECT_TRUE(game.child().waitForLine("callback: cancel")) << game.output();

    EXPECT_EQ(game.quit(), 0) << game.output();
    EXPECT_EQ(game.output().find("callback: confirm"), std::string::npos) << game.output();
}

// The game's window is the screen: the game reads its size (in its pixels, nothing unsafe) and
// reads it again when the window is resized.
TEST(SdlHost, TheScreenIsTheGameWindowAndFollowsItsSize) {
    TempDir dir;
    SdlGame game(dir);
    ASSERT_FALSE(game.id.empty()) << game.output();
    EXPECT_TRUE(game.child().waitForLine("screen: 640 x 480, safe area 0 0 640 480"))
        << game.output();
    for (const auto& [width, height] : {std::pair{800, 600}, std::pair{500, 700}}) {
        xdotool({"windowsize", game.id, std::to_string(width), std::to_string(height)});
        const std::string size = std::to_string(width) + " x " + std::to_string(height);
        EXPECT_TRUE(game.child().waitForLine("screen: " + size + ", safe area 0 0 " +
                                             std::to_string(width) + " " + std::to_string(height)))
            << game.output();
    }
    EXPECT_EQ(game.quit(), 0) << game.output();
}

// The in-app browser over the game: the page in a window of its own at the web view's frame (the
// game window less the browser's 44-point bar at its top), the bar in the plugin's screen window
// cut to it, both transient for the game's window and following it when it moves or is resized;
// a real click on the bar's back button closes the browser.
TEST(SdlHost, BrowserLiesOverTheGameWindowAtTheWebViewsFrameAndFollowsIt) {
    TempDir dir;
    PageServer server(
        std::map<std::string, std::string>{{"/over.html",
                                            "<!DOCTYPE html><title>Over the game</title>"
                                            "<body style=\"margin:0;background:#00ff00\">"}});
    SdlGame game(dir, {server.url("/over.html")});
    ASSERT_FALSE(game.id.empty()) << game.output();
    game.press({"b"});
    // The web engine loads and starts its processes first: seconds on a busy machine.
    const std::string page = awaitWindow("^Talvor Demo page$", 20000ms);
    ASSERT_FALSE(page.empty()) << game.output();
    const std::string bar = awaitWindow("^Talvor Demo$");
    ASSERT_FALSE(bar.empty()) << game.output();
    EXPECT_EQ(transientFor(page), game.id);
    EXPECT_EQ(transientFor(bar), game.id);

    auto expectOver = [&](const Placement& engine) {
        const Placement barAt{engine.x, engine.y, engine.width, 44};
        const Placement pageAt{engine.x, engine.y + 44, engine.width, engine.height - 44};
        EXPECT_EQ(awaitPlacement(bar, barAt), barAt) << "game at " << engine.x << "," << engine.y;
        EXPECT_EQ(awaitPlacement(page, pageAt), pageAt)
            << "game at " << engine.x << "," << engine.y;
    };
    const Placement first = placement(game.id);
    ASSERT_EQ(first.width, 640);
    expectOver(first);
    // A window manager puts the game where it likes, and its frame around it: where the game
    // went is read back.
    auto moved = [&](const Placement& before) {
        Placement now = before;
        for (int i = 0; i < 250 && now == before; ++i) {
            std::this_thread::sleep_for(20ms);
            now = placement(game.id);
        }
        return now;
    };
    xdotool({"windowmove", game.id, "100", "60"});
    const Placement second = moved(first);
    expectOver(second);
    xdotool({"windowsize", game.id, "800", "600"});
    const Placement third = moved(second);
    EXPECT_EQ(third.width, 800);
    expectOver(third);

    // The page came from here: what shows is the page the game opened.
    bool requested = false;
    for (int i = 0; i < 250 && !requested; ++i) {
        for (const auto& path : server.requested())
            requested = requested || path == "/over.html";
        if (!requested) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(requested);

    // "back" sits at the bar's right end.
    clickAt(third.x + third.width - 40, third.y + 22);
    EXPECT_TRUE(awaitNoWindow("^Talvor Demo page$")) << game.output();
    EXPECT_TRUE(awaitNoWindow("^Talvor Demo$")) << game.output();
    EXPECT_EQ(game.quit(), 0) << game.output();
}

// The sample's other keys, each with what a person then does in what opens, and what the game
// prints: the callbacks, in order, once each.
struct KeyCase {
    const char* name;
    std::vector<std::string> keys;
    // Acts on what the keys opened; may press more keys.
    void (*person)(SdlGame& game);
    // What the game prints, in order (each a line's start), of the lines that report.
    std::vector<std::string> printed;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

// The lines the game prints about what the plugin did.
std::vector<std::string> reports(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        for (const char* kind : {"callback: ", "clipboard: ", "recording: ", "recorded: "})
            if (line.rfind(kind, 0) == 0) out.push_back(line);
    }
    return out;
}

const KeyCase kKeyCases[] = {
    {"Clipboard", {"c", "v"}, nullptr, {"clipboard: copied", "clipboard: \"copied by sdl-host\""}},
    {"Confirm",
     {"d"},
     [](SdlGame&) {
         const std::string dialog = awaitWindow("^Leave the match\\?$", 3000ms);
         ASSERT_FALSE(dialog.empty());
         clickDialogButton(dialog, 1, 2);  // Stay, Leave
     },
     {"callback: confirm"}},
    {"PhotoPicker",
     {"p"},
     [](SdlGame&) {
         ASSERT_FALSE(focused("^Choose a picture$").empty());
         xdotool({"key", "ctrl+l"});
         xdotool({"type", "--delay", "5", "red.png"});
         xdotool({"key", "Return"});
         ASSERT_TRUE(awaitNoWindow("^Choose a picture$"));
         ASSERT_FALSE(focused("^Crop the picture$").empty());
         xdotool({"key", "Return"});  // Choose
     },
     {"callback: picked "}},
    {"VoiceRecordingAndPlayback",
     {"r"},
     [](SdlGame& game) {
         // The first start asks for the microphone and refuses; allowed, it starts.
         const std::string prompt = awaitWindow("Would Like to Access the Microphone$", 3000ms);
         ASSERT_FALSE(prompt.empty());
         EXPECT_EQ(transientFor(prompt), game.id);
         clickDialogButton(prompt, 1, 2);  // Don't Allow, Allow
         ASSERT_TRUE(awaitNoWindow("Would Like to Access the Microphone$"));
         game.press({"r"});
         ASSERT_TRUE(game.child().waitForLine("recording: started"));
         // The person speaks for a moment: a recording stopped before the microphone gave
         // anything holds nothing to play.
         std::this_thread::sleep_for(600ms);
         game.press({"r"});
     },
     {"recording: refused", "recording: started", "recorded: ", "callback: playback ended"}},
};

class SdlHostKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SdlHostKeys, PrintEveryCallbackOnce) {
    const KeyCase& c = GetParam();
    TempDir dir;
    // The person's Pictures folder, with one picture in it, as their desktop configures it;
    // GSETTINGS_BACKEND: the chooser keeps its settings in memory, not in a dconf.
    const std::string person = dir.path() + "/person";
    std::filesystem::create_directories(person + "/.config");
    std::filesystem::create_directories(person + "/Bilder");
    writeFile(person + "/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    const auto red = talvor::graphics::encodePng(talvor::graphics::Bitmap(40, 20));
    ASSERT_TRUE(red);
    writeFile(person + "/Bilder/red.png", std::string(red->begin(), red->end()));
    SdlGame game(dir, {},
                 {"HOME=" + person, "XDG_CONFIG_HOME=" + person + "/.config",
                  "XDG_DATA_HOME=" + person + "/.local/share",
                  "XDG_CACHE_HOME=" + person + "/.cache", "GSETTINGS_BACKEND=memory"});
    ASSERT_FALSE(game.id.empty()) << game.output();

    game.press(c.keys);
    if (c.person) c.person(game);
    ASSERT_TRUE(game.child().waitForLine(c.printed.back(), 10s)) << game.output();
    EXPECT_EQ(game.quit(), 0) << game.output();
    const auto heard = reports(game.child().lines());
    ASSERT_EQ(heard.size(), c.printed.size()) << game.output();
    for (std::size_t i = 0; i < heard.size(); ++i)
        EXPECT_EQ(heard[i].rfind(c.printed[i], 0), 0u) << heard[i];
}

INSTANTIATE_TEST_SUITE_P(Keys, SdlHostKeys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

std::uint64_t engineWindowId(const std::string& id) {
    return std::stoull(id);
}

ChildOptions engineWindowOptions() {
    ChildOptions options;
    options.args = {"xmessage", "-name",     "Engine",          "-title",
                    "Engine",   "-geometry", "400x300+300+200", "the engine draws here"};
    return options;
}

// Frames on the engine's thread until `done`, at most `limit`; `onFrame` runs before each pump.
void runFramesWith(const std::atomic<bool>& done, std::chrono::milliseconds limit,
                   const std::function<void()>& onFrame) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done.load() && std::chrono::steady_clock::now() < deadline) {
        onFrame();
        inPump = true;
        TalvorIOS_Host_Pump();
        inPump = false;
        std::this_thread::sleep_for(16ms);
    }
}

}  // namespace

// The splash deleted while it is up: the plugin's cover over the engine's window goes with it,
// as when the splash ends by itself.
TEST_F(DesktopHost, DeletingTheSplashTakesTheCoverOffTheEngineWindow) {
    app.writeFile("splash_image.png", talvor::testing::asString(talvor::testing::solidPng(8, 8)));
    Child engine(engineWindowOptions());
    const std::string engineId = awaitWindow("^Engine$", 20s);
    ASSERT_FALSE(engineId.empty()) << "the engine's window never appeared";
    ASSERT_TRUE(TalvorIOS_Host_Attach(nullptr, nullptr));
    TalvorIOS_Host_SetNativeWindow(engineWindowId(engineId));

    std::atomic<bool> deleteNow{false}, done{false};
    bool covered = false, uncovered = false;
    std::thread person([&] {
        covered = !awaitWindow("^Test Game$").empty();
        deleteNow = true;
        uncovered = awaitNoWindow("^Test Game$");
        done = true;
    });
    bool deleted = false;
    runFramesWith(done, 20s, [&] {
        if (deleteNow && !deleted) {
            TalvorIOS_ChannelAgent_DeleteSplash();
            deleted = true;
        }
    });
    person.join();
    EXPECT_TRUE(covered) << "the splash never covered the engine's window";
    EXPECT_TRUE(uncovered) << "the cover stayed over the engine's window";
    TalvorIOS_Host_Detach();
}

// After a detach nothing of the plugin is on screen while the engine goes on, whether the
// engine's window was the screen or the plugin's own; the next attach shows it again.
class DesktopHostDetach : public DesktopHost, public ::testing::WithParamInterface<bool> {};

TEST_P(DesktopHostDetach, LeavesNothingOfThePluginOnScreen) {
    const bool withEngineWindow = GetParam();
    std::optional<Child> engine;
    if (withEngineWindow) {
        engine.emplace(engineWindowOptions());
        ASSERT_FALSE(awaitWindow("^Engine$", 20s).empty()) << "the engine's window never appeared";
    }
    ASSERT_TRUE(TalvorIOS_Host_Attach(nullptr, nullptr));
    if (withEngineWindow) TalvorIOS_Host_SetNativeWindow(engineWindowId(windowIds("^Engine$")[0]));
    // Something painted over the engine's window, so that its cover is up too.
    TalvorIOS_DialogManager_ShowMessage("Hello", "Over the game", "OK", [] { note("ok"); });

    std::atomic<bool> done{false};
    bool shown = false;
    std::thread look([&] {
        shown = !awaitWindow("^Hello$", 10s).empty();
        done = true;
    });
    runFrames(done, 15s);
    look.join();
    ASSERT_TRUE(shown);
    TalvorIOS_Host_Detach();

    // The engine goes on with its frames; the plugin is not attached and shows nothing.
    done = false;
    bool gone = false;
    std::thread after([&] {
        gone = awaitNoWindow("^(Test Game|Test Game page|Hello)$");
        done = true;
    });
    runFrames(done, 10s);
    after.join();
    EXPECT_TRUE(gone) << "a window of the plugin stayed after the detach";
    EXPECT_TRUE(heard.empty());

    ASSERT_TRUE(TalvorIOS_Host_Attach(nullptr, nullptr));
    done = false;
    bool back = false;
    std::thread again([&] {
        back = !awaitWindow("^Test Game$", 10s).empty();
        done = true;
    });
    runFrames(done, 15s);
    again.join();
    EXPECT_TRUE(back) << "the next attach did not show the screen window";
    TalvorIOS_Host_Detach();
}

INSTANTIATE_TEST_SUITE_P(Cases, DesktopHostDetach, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "EngineWindow" : "OwnScreenWindow");
});

// The engine's window destroyed under a dialog: the plugin's own screen window comes back under
// the dialog, whose buttons still answer.
TEST_F(DesktopHost, TheDialogStaysOverTheScreenWindowThatComesBack) {
    Child engine(engineWindowOptions());
    const std::string engineId = awaitWindow("^Engine$", 20s);
    ASSERT_FALSE(engineId.empty()) << "the engine's window never appeared";
    ASSERT_TRUE(TalvorIOS_Host_Attach(nullptr, nullptr));
    TalvorIOS_Host_SetNativeWindow(engineWindowId(engineId));
    TalvorIOS_DialogManager_ShowConfirm(
        "Leave?", "The match goes on.", "Leave", [] { note("confirm"); }, "Stay",
        [] { note("cancel"); });

    std::atomic<bool> done{false};
    bool back = false;
    std::string transient, screenId;
    std::thread person([&] {
        const std::string dialog = awaitWindow("^Leave\\?$", 10s);
        if (!dialog.empty()) {
            engine.terminate();
            screenId = awaitWindow("^Test Game$", 10s);
            back = !screenId.empty();
            transient = transientFor(dialog);
            clickDialogButton(dialog, 0, 2);
            for (int i = 0; i < 250 && heardCount == 0; ++i)
                std::this_thread::sleep_for(20ms);
        }
        done = true;
    });
    runFrames(done, 30s);
    person.join();
    EXPECT_TRUE(back) << "the plugin's own screen window did not come back";
    EXPECT_EQ(transient, screenId);
    EXPECT_EQ(heard, std::vector<std::string>{"cancel"});
    TalvorIOS_Host_Detach();
}

// An engine that sleeps what the pump says rests while the browser's progress line fades after
// the load: the pump names the display's next frame, never "again at once" turn after turn.
TEST_F(DesktopHost, AnEngineSleepingWhatThePumpSaysRestsWhileThePageFades) {
    // The backend says when the page finished loading.
    ::setenv("TALVOR_WEB_TIMING", "1", 1);
    PageServer server(std::map<std::string, std::string>{
        {"/", "<!DOCTYPE html><title>Rest</title><p>Resting.</p>"}});
    talvor::LogCapture log;
    ASSERT_TRUE(TalvorIOS_Host_Attach(nullptr, nullptr));
    TalvorIOS_WebView_Open(server.url("/").c_str());

    const auto loaded = [&] {
        const auto lines = log.lines();
        return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("desktop: web page loaded") != std::string::npos;
        });
    };
    // One frame of an engine that idles: it sleeps until the pump's time or the wake descriptor.
    const auto frame = [] {
        const int next = TalvorIOS_Host_Pump();
        pollfd wake{TalvorIOS_Host_WakeFd(), POLLIN, 0};
        ::poll(&wake, 1, next < 0 ? 100 : std::min(next, 100));
    };
    const auto loadLimit = std::chrono::steady_clock::now() + 30s;
    while (!loaded() && std::chrono::steady_clock::now() < loadLimit)
        frame();
    ASSERT_TRUE(loaded()) << "the page never finished loading";
    // The fade: 0.6 s, then 0.6 s; then rest.
    int pumps = 0;
    const auto end = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < end) {
        frame();
        ++pumps;
    }
    // Two turns a frame at 60 frames a second while it fades would be about 150; a loop that
    // spins pumps thousands of times a second.
    EXPECT_LT(pumps, 600);
    TalvorIOS_WebView_Close();
    TalvorIOS_Host_Detach();
}
