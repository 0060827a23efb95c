// The launch splash in virtual time: which images, in which order, 1.75 s each, and every way it
// goes (by itself, by the game, by an agent, from another thread, twice).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <thread>

#include "UiTestSupport.h"
#include "platform/bundle/UserDefaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/person/ManualClock.h"
#include "platform/person/UiDriver.h"
#include "platform/ui/Screen.h"
#include "plugin/channel/ChannelAgentEvent.h"
#include "plugin/channel/ZV_DelegateEvent.h"
#include "plugin/include/TalvorIOS.h"
#include "plugin/ui/ZV_SplashView.h"

using namespace std::chrono_literals;
using talvor::person::settle;
using talvor::person::UiDriver;
using talvor::testing::ManualClock;

namespace {

// The interval each splash image stays on screen; the window's timer is checked against it.
constexpr auto kStep = 1750ms;
// Shown when the splash window is up but has no image to name.
const std::string kNoImage = "(no image)";

// What the splash shows: the image's name, kNoImage for an empty image view, nothing when the
// splash is not on screen.
std::optional<std::string> splashOnScreen() {
    // A window is recognised only by being at the splash level, and the first such window in the
    // driver's screen list decides the answer.
    for (const auto& w : UiDriver::screen()) {
        if (w.level != ZV_SplashWindow::kLevel) continue;
        if (w.images.empty()) return kNoImage;
        return w.images.front().value_or(kNoImage);
    }
    return std::nullopt;
}

// The process-wide splash manager that launch, show and removal all act on.
ZV_SplashView* manager() {
    return ZV_SplashView::getInstence();
}

class SplashTest : public ::testing::Test {
  protected:
    void addImages(std::initializer_list<const char*> names) {
        for (const char* n : names)
            uitest::addImage(app, n);
    }
    // As an earlier launch left it.
    void markInstalled() {
        // Synchronised so the mark is on disk, as a previous process would have left it, before
        // the launch reads it.
        talvor::UserDefaults::standard().setObject("ZV_SplashInstall", "true");
        talvor::UserDefaults::standard().synchronize();
    }
    // Launching through the app delegate with a null application and no options is what shows the
    // splash, since isShowSplash turns false across this call.
    void launch() {
        ZV_DelegateEvent::getInstence()->application_didFinishLaunchingWithOptions(nullptr, {});
    }
    // What is on screen at the launch and after every 1.75 s until the splash has gone.
    std::vector<std::string> watch() {
        // The first settle() runs the tick due at launch, then each step records the screen and
        // advances 1.75 s. Eight steps bound the loop if the splash never goes. With two images
        // the result is the two names, and the third look finds nothing and stops.
        std::vector<std::string> shown;
        for (int step = 0; step < 8; ++step) {
            settle();
            auto now = splashOnScreen();
            if (!now) break;
            shown.push_back(*now);
            clock.advance(kStep);
        }
        return shown;
    }

    talvor::testing::TestApp app;
    ManualClock clock;
    uitest::GameScreen game;
};

// files are written into the bundle, channelInfo is written only when non-empty, installed marks
// an earlier launch, and shown is the expected result of watch().
struct ListCase {
    const char* name;
    std::vector<const char*> files;
    talvor::Dictionary channelInfo;
    bool installed;
    std::vector<std::string> shown;
};

class SplashLists : public SplashTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(SplashLists, ShowTheImagesInOrderForAnInterval175Each) {
    const auto& c = GetParam();
    for (const char* f : c.files)
        uitest::addImage(app, f);
    if (!c.channelInfo.empty()) app.writeChannelInfo(c.channelInfo);
    if (c.installed) markInstalled();

    launch();
    if (c.shown.empty()) {
        // Torn down without ever being visible.
        ASSERT_TRUE(manager()->splashWindow());
        EXPECT_TRUE(manager()->splashWindow()->isHidden());
    }
    EXPECT_EQ(watch(), c.shown);
    // Whatever was found, the installation is marked, and on disk.
    talvor::UserDefaults stored(talvor::UserDefaults::standard().path());
    EXPECT_EQ(stored.stringForKey("ZV_SplashInstall"), "true");
}

// From the cases: the unnumbered splash_image appears only on a first launch. The .png wins over
// the .jpg of the same name. Numbered images are scanned from 0 and stop at the first missing
// index. A text "splash" entry in the channel info replaces the numbered list, shows nothing on a
// later launch if its file is missing, and leaves only the first-launch image otherwise. A
// non-text entry is ignored.
INSTANTIATE_TEST_SUITE_P(
    Splash, SplashLists,
    ::testing::Values(
        ListCase{"FirstLaunch",
                 {"splash_image.png", "splash_image_0.png"},
                 {},
                 false,
                 {"splash_image.png", "splash_image_0.png"}},
        ListCase{"LaterLaunch",
                 {"splash_image.png", "splash_image_0.png"},
                 {},
                 true,
                 {"splash_image_0.png"}},
        ListCase{"PngOverJpg",
                 {"splash_image.png", "splash_image.jpg"},
                 {},
                 false,
                 {"splash_image.png"}},
        ListCase{"JpgWithoutPng", {"splash_image.jpg"}, {}, false, {"splash_image.jpg"}},
        ListCase{"NoFirstLaunchImage", {"splash_image_0.jpg"}, {}, false, {"splash_image_0.jpg"}},
        ListCase{"GapStopsTheScan",
                 {"splash_image_0.png", "splash_image_2.png"},
                 {},
                 true,
                 {"splash_image_0.png"}},
        ListCase{"PngOverJpgPerIndex",
                 {"splash_image_0.png", "splash_image_1.jpg", "splash_image_1.png",
                  "splash_image_2.jpg"},
                 {},
                 true,
                 {"splash_image_0.png", "splash_image_1.png", "splash_image_2.jpg"}},
        ListCase{
            "FourImages",
            {"splash_image.jpg", "splash_image_0.jpg", "splash_image_1.jpg", "splash_image_2.png"},
            {},
            false,
            {"splash_image.jpg", "splash_image_0.jpg", "splash_image_1.jpg", "splash_image_2.png"}},
        ListCase{"ConfiguredImage",
                 {"brand.jpg", "splash_image_0.png"},
                 {{"splash", "brand.jpg"}},
                 true,
                 {"brand.jpg"}},
        ListCase{
            "ConfiguredImageMissing", {"splash_image_0.png"}, {{"splash", "brand.jpg"}}, true, {}},
        ListCase{"ConfiguredImageMissingOnFirstLaunch",
                 {"splash_image.png", "splash_image_0.png"},
                 {{"splash", "brand.jpg"}},
                 false,
                 {"splash_image.png"}},
        ListCase{"ConfiguredValueNotText",
                 {"splash_image_0.png"},
                 {{"splash", 42}},
                 true,
                 {"splash_image_0.png"}},
        ListCase{"NoImagesAtAll", {}, {}, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Two images last 2 x 1750 = 3500 ms: at 3499 ms the second is still up, and 1 ms later the splash
// is gone.
TEST_F(SplashTest, GoesExactlyAfter175PerImage) {
    addImages({"splash_image.png", "splash_image_0.png"});
    launch();
    settle();
    clock.advance(3499ms);
    settle();
    EXPECT_EQ(splashOnScreen(), "splash_image_0.png");
    clock.advance(1ms);
    settle();
    EXPECT_EQ(splashOnScreen(), std::nullopt);
}

// An engine's window that becomes the screen (the desktop under an engine) resizes it: the
// splash and its image cover it, and follow it when it is resized again.
TEST_F(SplashTest, TheSplashCoversAHostWindowThatBecomesTheScreen) {
    addImages({"splash_image_0.png"});
    launch();
    settle();
    auto window = manager()->splashWindow();
    ASSERT_TRUE(window && window->splashUiView());
    auto& screen = talvor::Screen::mainScreen();
    const talvor::Rect device = screen.bounds();
    // Each host size resizes both the window and the image view to that size at the origin.
    for (const talvor::Size size : {talvor::Size{640, 480}, talvor::Size{800, 600}}) {
        screen.setHostWindowSize(size);
        EXPECT_EQ(window->frame(), (talvor::Rect{{0, 0}, size}));
        EXPECT_EQ(window->splashUiView()->frame(), (talvor::Rect{{0, 0}, size}));
    }
    // Clearing the host size returns both to the device's bounds.
    screen.setHostWindowSize(std::nullopt);
    EXPECT_EQ(window->frame(), device);
    EXPECT_EQ(window->splashUiView()->frame(), device);
}

TEST_F(SplashTest, TheWindowAndItsImageView) {
    addImages({"splash_image_0.png"});
    launch();
    // The first tick, at once, shows image 0 again: the same image, not a second decode.
    const auto shownAtLaunch = manager()->splashWindow()->splashUiView()->image();
    settle();
    auto window = manager()->splashWindow();
    // Pointer equality: the launch-time tick reuses the decoded image rather than decoding it
    // again.
    EXPECT_EQ(window->splashUiView()->image(), shownAtLaunch);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowLevel(), talvor::kWindowLevelAlert + 2);
    EXPECT_EQ(window->frame(), talvor::Screen::mainScreen().bounds());
    EXPECT_EQ(window->backgroundColor(), talvor::Color::whiteColor());
    EXPECT_FALSE(window->isHidden());
    // The splash is shown without taking key status, which stays with the game's window.
    EXPECT_FALSE(window->isKeyWindow()) << "shown without being made key";
    EXPECT_EQ(talvor::Window::keyWindow(), game.window.get());
    auto controller =
        std::dynamic_pointer_cast<ZV_SplashViewController>(window->rootViewController());
    ASSERT_TRUE(controller);
    // Compared as raw mask values.
    EXPECT_EQ(controller->supportedInterfaceOrientations(), 2u);
    EXPECT_EQ(controller->preferredScreenEdgesDeferringSystemGestures(), 15u);
    auto view = window->splashUiView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->superview(), window.get());
    EXPECT_EQ(view->frame(), (talvor::Rect{{0, 0}, window->frame().size}));
    EXPECT_EQ(view->contentMode(), talvor::ViewContentMode::ScaleAspectFill);
    ASSERT_TRUE(view->image());
    // The part of the bundle's 39 x 84 file that shows, not enlarged to the window's pixels:
    // the drawing scales it.
    EXPECT_EQ(view->image()->pixelHeight(), 84);
    // The cropped width is allowed to round either way.
    EXPECT_LE(view->image()->pixelWidth(), 39);
    EXPECT_GE(view->image()->pixelWidth(), 38);
    ASSERT_TRUE(window->timer());
    EXPECT_EQ(window->timer()->interval(), kStep);
    // With no leeway, ticks fire exactly on each 1.75 s step, which the exact-time test relies on.
    EXPECT_EQ(window->timer()->leeway(), 0ms);
    // The screen lists the splash above the game.
    auto screen = UiDriver::screen();
    ASSERT_EQ(screen.size(), 2u);
    EXPECT_EQ(screen[0].window, window.get());

    // After the only image's step the window is torn down in place. It is hidden and lowered to
    // the alert level, its view is detached and its timer dropped, and its image list is left
    // empty but present.
    clock.advance(kStep);
    settle();
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(window->windowLevel(), talvor::kWindowLevelAlert);
    EXPECT_FALSE(window->splashUiView());
    EXPECT_EQ(view->superview(), nullptr);
    EXPECT_FALSE(window->timer());
    ASSERT_TRUE(window->splashUiArray());
    EXPECT_TRUE(window->splashUiArray()->empty());
    EXPECT_EQ(manager()->splashWindow(), window) << "the manager holds it until asked to remove";
}

// isShowSplash is true only before the launch has shown the splash. Later show calls on the
// manager or the window change nothing, and the marker line is logged once, for the one show that
// ran.
TEST_F(SplashTest, LogsOnceAndASecondShowDoesNothing) {
    addImages({"splash_image_0.png"});
    talvor::LogCapture log;
    EXPECT_TRUE(manager()->isShowSplash());
    launch();
    EXPECT_FALSE(manager()->isShowSplash());
    auto window = manager()->splashWindow();
    manager()->ZV_ShowSplash();
    window->ZV_ShowSplash();  // the window's own second show is refused as well
    settle();
    EXPECT_EQ(manager()->splashWindow(), window);
    EXPECT_EQ(window->splashUiArray()->size(), 0u) << "the first tick consumed the only image";
    std::vector<std::string> lines;
    for (const auto& l : log.lines())
        if (l.find("24040800") != std::string::npos) lines.push_back(l);
    EXPECT_EQ(lines, std::vector<std::string>{"= 24040800 ="});

    TalvorIOS_ChannelAgent_DeleteSplash();
    settle();
    // Once removed, the splash stays gone even if shown again.
    manager()->ZV_ShowSplash();  // after removal: never again in this process
    EXPECT_FALSE(manager()->splashWindow());
    EXPECT_EQ(splashOnScreen(), std::nullopt);
}

// The removal comes 1 s into the first image's step.
TEST_F(SplashTest, RemovalDuringTheCountdownStopsItAtTheNextMainTurn) {
    addImages({"splash_image.png", "splash_image_0.png", "splash_image_1.png"});
    launch();
    settle();
    clock.advance(1s);
    settle();
    auto window = manager()->splashWindow();
    TalvorIOS_ChannelAgent_DeleteSplash();
    EXPECT_FALSE(manager()->splashWindow()) << "the manager lets go at once";
    // The manager lets go synchronously, but the window is hidden only when the main loop next
    // turns.
    EXPECT_EQ(splashOnScreen(), "splash_image.png") << "the window goes at the next main turn";
    settle();
    EXPECT_EQ(splashOnScreen(), std::nullopt);
    EXPECT_TRUE(window->isHidden());
    EXPECT_FALSE(window->timer());
    // Ten seconds later no tick has run: the view stays gone and the list empty, so the timer was
    // truly stopped.
    clock.advance(10s);
    settle();
    EXPECT_FALSE(window->splashUiView());
    EXPECT_TRUE(window->splashUiArray()->empty());
}

TEST_F(SplashTest, RemovalBeforeTheShowAndTwiceHasNoFurtherEffect) {
    addImages({"splash_image_0.png", "splash_image_1.png"});
    // A removal before any splash exists is harmless and does not stop the later show.
    TalvorIOS_ChannelAgent_DeleteSplash();  // nothing to remove yet
    settle();
    launch();
    settle();
    EXPECT_EQ(splashOnScreen(), "splash_image_0.png");
    TalvorIOS_ChannelAgent_DeleteSplash();
    // Two removals in a row act as one, and no later tick brings the splash back.
    TalvorIOS_ChannelAgent_DeleteSplash();
    settle();
    EXPECT_EQ(splashOnScreen(), std::nullopt);
    clock.advance(5s);
    settle();
    EXPECT_EQ(splashOnScreen(), std::nullopt);
}

TEST_F(SplashTest, AnAgentRemovesItThroughTheChannel) {
    addImages({"splash_image_0.png", "splash_image_1.png"});
    launch();
    settle();
    // The agent channel's removal has the same effect as the plugin call.
    ChannelAgentEvent::ZV_DeleteSplash();
    settle();
    EXPECT_EQ(splashOnScreen(), std::nullopt);
    EXPECT_FALSE(manager()->splashWindow());
}

TEST_F(SplashTest, RemovalFromOtherThreadsDuringTheCountdown) {
    addImages({"splash_image_0.png", "splash_image_1.png", "splash_image_2.png"});
    launch();
    settle();
    // The clock is advanced without a settle, so a tick is due while four threads remove the
    // splash at the same time.
    clock.advance(kStep);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([] { TalvorIOS_ChannelAgent_DeleteSplash(); });
    for (auto& t : threads)
        t.join();
    settle();
    EXPECT_EQ(splashOnScreen(), std::nullopt);
    EXPECT_FALSE(manager()->splashWindow());
    clock.advance(10s);
    settle();
    EXPECT_EQ(splashOnScreen(), std::nullopt);
}

// Once the countdown has hidden the splash, the manager still holds the window. The queued removal
// then drops the last reference, so the weak pointer, which keeps nothing alive itself, expires
// after settle().
TEST_F(SplashTest, AfterTheCountdownARemovalOnlyLetsTheWindowGo) {
    addImages({"splash_image_0.png"});
    launch();
    settle();
    clock.advance(kStep);
    settle();
    EXPECT_EQ(splashOnScreen(), std::nullopt);
    std::weak_ptr<ZV_SplashWindow> window = manager()->splashWindow();
    ASSERT_FALSE(window.expired());
    TalvorIOS_ChannelAgent_DeleteSplash();
    settle();
    EXPECT_TRUE(window.expired()) << "the queued removal was the last to hold it";
}

struct UndecodableCase {
    const char* name;
    const char* file;
    talvor::testing::Bytes bytes;
};

class UndecodableSplash : public SplashTest,
                          public ::testing::WithParamInterface<UndecodableCase> {};

// Text, a tiny PNG whose header declares 8192 x 8192 (the decode is sized by the screen, and
// fails when the data ends), and a JPEG cut short and closed with an end marker (the decoder
// would fill the rest with grey).
TEST_P(UndecodableSplash, ShowsNothingButTheCountdownRuns) {
    // Image 0 cannot be decoded and image 1 can. With the installed mark set, no first-launch
    // image is shown, so the first step shows the empty splash and the second shows image 1,
    // proving the bad image still takes its 1.75 s.
    const auto& c = GetParam();
    app.writeFile(c.file, talvor::testing::asString(c.bytes));
    addImages({"splash_image_1.jpg"});
    markInstalled();
    launch();
    EXPECT_EQ(watch(), (std::vector<std::string>{kNoImage, "splash_image_1.jpg"}));
}

namespace {
// Keeps the first half of the JPEG and appends the standard end-of-image marker, so a 1000-byte
// file becomes 502 bytes that end like a complete file.
talvor::testing::Bytes cutAndClosed(talvor::testing::Bytes b) {
    b.resize(b.size() / 2);
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(
    SplashTest, UndecodableSplash,
    ::testing::Values(
        UndecodableCase{
            "Text", "splash_image_0.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 'n', 'o'}},
        UndecodableCase{"PngDeclaringMore", "splash_image_0.png",
                        talvor::testing::pngClaiming(talvor::testing::solidPng(8, 8), 8192, 8192)},
        UndecodableCase{
            "JpegCutShort", "splash_image_0.jpg",
            cutAndClosed(talvor::testing::jpegOf(talvor::testing::quadrantBitmap(300, 300)))}),
    [](const auto& info) { return std::string(info.param.name); });

// The first-launch mark outlives the process: a second process (a second launch of the app)
// shows only the images of every launch.
TEST(SplashAcrossLaunches, TheInstallMarkPersists) {
    talvor::testing::TestApp app;
    uitest::addImage(app, "splash_image.png");
    uitest::addImage(app, "splash_image_0.png");
    const std::string record = app.root() + "/shown.txt";
    // Each child process gets its own virtual clock and shows the splash directly, then appends
    // what is on screen at once and after one step, with "-" meaning not shown. _exit skips exit
    // handlers and static destructors that belong to the parent's test run. The result is the
    // child's exit code, or -1 if it did not exit normally.
    auto launchInChild = [&] {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ManualClock clock;
            std::ofstream out(record, std::ios::app);
            ZV_SplashView::getInstence()->ZV_ShowSplash();
            settle();
            out << splashOnScreen().value_or("-") << ",";
            clock.advance(kStep);
            settle();
            out << splashOnScreen().value_or("-") << "\n";
            out.close();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // The children run one after the other, so the second starts only after the first has written
    // the install mark.
    ASSERT_EQ(launchInChild(), 0);
    ASSERT_EQ(launchInChild(), 0);
    std::ifstream in(record);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(first, "splash_image.png,splash_image_0.png");
    // The second launch skips the first-launch image, so its single image is gone after one step.
    EXPECT_EQ(second, "splash_image_0.png,-");
}

}  // namespace
