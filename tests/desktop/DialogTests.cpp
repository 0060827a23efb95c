// Alerts, the launch splash, opening addresses and the permission prompts on a real desktop:
// GameHost under its own virtual X server, acted on with real pointer events (xdotool) and read
// back from screenshots, the console's transcript and the files the desktop's handlers write.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DesktopSupport.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/FileSystem.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/person/ScreenDriver.h"
#include "platform/person/UiDriver.h"
#include "platform/runtime/Backend.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/UrlOpenerBackend.h"
#include "platform/ui/Window.h"
#include "support/TestApp.h"

namespace {

using namespace desktop_tests;

bool windowShown(const std::string& pattern) {
    return !windowIds(pattern).empty();
}

int channel(const std::string& hex, int which) {
    return std::stoi(hex.substr(1 + 2 * which, 2), nullptr, 16);
}

// Within a few steps per channel: scaling and JPEG decoding differ a little between painters.
bool near(const std::string& seen, const std::uint8_t* expected) {
    if (seen.size() != 7 || seen[0] != '#') return false;
    for (int c = 0; c < 3; ++c)
        if (std::abs(channel(seen, c) - expected[c]) > 6) return false;
    return true;
}

TEST(DesktopUi, ConfirmDialogClickedWithThePointerCallsOnlyCancel) {
    TempDir dir;
    Child host(interactiveHost(dir));
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();
    host.send("dialog-confirm 'Leave the match?' 'Progress <b>is</b> lost.' Leave Stay\n");
    const std::string dialog = awaitWindow("^Leave the match\\?$");
    ASSERT_FALSE(dialog.empty()) << host.output();

    // The model's order: cancel first, confirm second.
    clickDialogButton(dialog, 0, 2);
    ASSERT_TRUE(host.waitForLine("<- cancel() [main thread]")) << host.output();
    host.send("screen\necho done\n");
    ASSERT_TRUE(host.waitForLine("done")) << host.output();
    EXPECT_EQ(host.output().find("confirm()"), std::string::npos) << host.output();
    EXPECT_EQ(host.output().find("alert \"Leave"), std::string::npos) << "the alert is gone";
    EXPECT_FALSE(windowShown("^Leave the match\\?$")) << "the dialog went with the alert";
    host.send("quit\n");
    EXPECT_EQ(host.wait(), 0) << host.output();
}

// In this process, the main run loop turned by the test: closing a dialog (Escape, as the window
// manager's close) taps the alert's cancel-style button; without one the alert stays up.
TEST(DesktopUi, ClosingAnAlertIsItsCancelButtonElseNothing) {
    using namespace talvor;
    talvor::testing::TestApp app;
    std::string whyNot;
    ASSERT_TRUE(Backend::activateDesktop(&whyNot)) << whyNot;
    auto window = std::make_shared<Window>();
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    std::vector<std::string> log;
    auto alertTitled = [&](const std::string& title, bool withCancel) {
        auto alert = AlertController::alertControllerWithTitle_message_preferredStyle(
            title, "Message", AlertControllerStyle::Alert);
        alert->addAction(AlertAction::actionWithTitle_style_handler(
            "OK", AlertActionStyle::Default, [&](AlertAction&) { log.push_back("OK"); }));
        if (withCancel)
            alert->addAction(AlertAction::actionWithTitle_style_handler(
                "Never mind", AlertActionStyle::Cancel,
                [&](AlertAction&) { log.push_back("cancel"); }));
        return alert;
    };
    // Turns the main run loop (GTK's events with it) until `done`, at most `limit`.
    auto turnUntil = [](auto done, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < deadline)
            RunLoop::main().runOnce(20ms);
        return done();
    };
    auto dialogTitled = [&](const std::string& pattern) {
        std::vector<std::string> ids;
        turnUntil(
            [&] {
                ids = windowIds(pattern);
                return !ids.empty();
            },
            3000ms);
        return ids.empty() ? std::string() : ids.front();
    };
    auto pressEscape = [](const std::string& id) {
        runTool({"xdotool", "windowfocus", "--sync", id, "key", "Escape"});
    };

    auto plain = alertTitled("Plain", false);
    ASSERT_TRUE(root->presentViewController_animated_completion(plain, true));
    const std::string first = dialogTitled("^Plain$");
    ASSERT_FALSE(first.empty());
    pressEscape(first);
    EXPECT_FALSE(turnUntil([&] { return plain->isAnswered(); }, 500ms));
    EXPECT_TRUE(windowShown("^Plain$")) << "no cancel button: the alert stays";
    ASSERT_TRUE(talvor::person::UiDriver::tapAlertButton(std::size_t{0}));
    EXPECT_TRUE(turnUntil([&] { return !log.empty() && !windowShown("^Plain$"); }, 3000ms));

    auto cancellable = alertTitled("Cancellable", true);
    ASSERT_TRUE(root->presentViewController_animated_completion(cancellable, true));
    const std::string second = dialogTitled("^Cancellable$");
    ASSERT_FALSE(second.empty());
    pressEscape(second);
    EXPECT_TRUE(turnUntil([&] { return log.size() == 2; }, 3000ms));
    EXPECT_EQ(log, (std::vector<std::string>{"OK", "cancel"}));
    EXPECT_TRUE(turnUntil([] { return !windowShown("^Cancellable$"); }, 3000ms));
}

TEST(DesktopUi, SplashShowsTheBundleImageThenTheGame) {
    TempDir dir;
    Child host(interactiveHost(dir));
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();
    const std::string shot = dir.path() + "/splash.png";
    host.send("screenshot " + shot + "\nscreen\n");
    auto splash = host.waitForLine("splash \"");
    ASSERT_TRUE(splash) << host.output();
    const std::string name =
        splash->substr(splash->find('"') + 1, splash->rfind('"') - splash->find('"') - 1);
    const auto decoded =
        talvor::graphics::decodeImageFile(std::string(TALVOR_APP_DIR) + "/" + name);
    ASSERT_TRUE(decoded && !decoded->bitmap.empty()) << name;
    const talvor::graphics::Bitmap* image = &decoded->bitmap;
    // The bundle's images have the screen's size: aspect fill puts pixel on pixel.
    ASSERT_EQ(image->width, 390);
    for (auto [x, y] : {std::pair{20, 20}, {195, 300}, {370, 820}, {195, 420}, {60, 700}}) {
        const std::string seen = pixel(shot, x, y);
        EXPECT_TRUE(near(seen, image->pixel(x, y)))
            << name << " at " << x << "," << y << ": " << seen;
    }

    host.send("splash-delete\nsplash-wait 3000\nscreenshot " + dir.path() + "/game.png\n");
    ASSERT_TRUE(host.waitForLine("= screenshot \"" + dir.path() + "/game.png")) << host.output();
    EXPECT_EQ(pixel(dir.path() + "/game.png", 195, 830), "#12141A") << "the game's window";
    host.send("quit\n");
    EXPECT_EQ(host.wait(), 0) << host.output();
}

// In this process: an image view draws its image where its content mode places it, clipped to
// the view.
TEST(DesktopUi, ImageViewsPaintByContentMode) {
    using talvor::ViewContentMode;
    talvor::testing::TestApp app;
    std::string whyNot;
    ASSERT_TRUE(talvor::Backend::activateDesktop(&whyNot)) << whyNot;
    // 100 x 50: the left half red, the right half blue.
    talvor::graphics::Bitmap bitmap(100, 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) {
            std::uint8_t* p = bitmap.pixel(x, y);
            p[0] = x < 50 ? 255 : 0;
            p[2] = x < 50 ? 0 : 255;
            p[3] = 255;
        }
    auto window = std::make_shared<talvor::Window>(talvor::Rect{{0, 0}, {300, 300}});
    window->setBackgroundColor({0, 1, 0, 1});
    auto view = std::make_shared<talvor::ImageView>(talvor::Rect{{0, 0}, {200, 200}});
    view->setImage(std::make_shared<talvor::Image>(std::move(bitmap)));
    window->addSubview(view);
    window->setHidden(false);

    struct Probe {
        int x, y;
        const char* colour;
    };
    struct Case {
        ViewContentMode mode;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {ViewContentMode::ScaleToFill, {{50, 5, "#FF0000"}, {150, 195, "#0000FF"}}},
        // 200 x 100, centred: the view's own background (none: the window's) above and below.
        {ViewContentMode::ScaleAspectFit,
         {{50, 40, "#00FF00"}, {50, 60, "#FF0000"}, {150, 140, "#0000FF"}, {150, 160, "#00FF00"}}},
        // 400 x 200 from x -100: the middle half shows, what reaches past the view is cut.
        {ViewContentMode::ScaleAspectFill,
         {{5, 5, "#FF0000"}, {195, 195, "#0000FF"}, {250, 100, "#00FF00"}}},
    };
    const std::string shot = app.root() + "/shot.png";
    for (const auto& c : cases) {
        view->setContentMode(c.mode);
        std::string error;
        ASSERT_TRUE(talvor::person::ScreenDriver::writeScreenshot(shot, &error)) << error;
        for (const auto& probe : c.probes)
            EXPECT_EQ(pixel(shot, probe.x, probe.y), probe.colour)
                << "mode " << static_cast<int>(c.mode) << " at " << probe.x << "," << probe.y;
    }
}

// The desktop's default handler for a scheme gets the address exactly, through no shell; a local
// file never reaches a handler, even one registered for its type.
TEST(DesktopUi, AddressesReachTheDefaultHandlerButNoFile) {
    TempDir dir;
    const Handler handler =
        installHandler(dir.path(), {"x-scheme-handler/talvortest", "text/plain"});
    const std::string note = dir.path() + "/note.txt";
    writeFile(note, "private\n");

    Child host(interactiveHost(dir, handler.env()));
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();
    const std::string address = "talvortest://join/7?who=ann&x=$(id)&y=a;b";
    host.send("web-open2 file://" + note + " 0\nweb-open2 '" + address + "' 0\n");
    ASSERT_TRUE(host.waitForLine("system opens \"" + address + "\"")) << host.output();
    std::string got;
    for (int i = 0; i < 150 && got.empty(); ++i) {
        std::this_thread::sleep_for(20ms);
        got = readFile(handler.received);
    }
    host.send("quit\n");
    EXPECT_EQ(host.wait(), 0) << host.output();
    EXPECT_EQ(got, address + "\n");
    EXPECT_EQ(host.output().find("system opens \"file:"), std::string::npos) << host.output();
}

// In this process: the desktop's opener refuses what the application's check already refuses, in
// case anything ever hands it over directly.
TEST(DesktopUi, TheDesktopOpenerRefusesFilesAndSchemelessTextsItself) {
    talvor::testing::TestApp app;
    const Handler handler =
        installHandler(app.root(), {"x-scheme-handler/talvortest", "text/plain"});
    const std::string note = app.root() + "/note.txt";
    writeFile(note, "private\n");
    ::setenv("XDG_DATA_HOME", handler.dataHome.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", handler.configHome.c_str(), 1);
    std::string whyNot;
    ASSERT_TRUE(talvor::Backend::activateDesktop(&whyNot)) << whyNot;
    auto& opener = talvor::Backend::get<talvor::UrlOpenerBackend>();
    ASSERT_NE(&opener, &talvor::UrlOpenerBackend::headless());
    for (const std::string& address : std::vector<std::string>{"file://" + note, "FILE://" + note,
                                                               note, "example.com/x", "", ":x"})
        EXPECT_FALSE(opener.open(address)) << address;
    // The handler is there: the scheme it is registered for reaches it.
    EXPECT_TRUE(opener.open("talvortest://ping"));
    std::string got;
    for (int i = 0; i < 150 && got.empty(); ++i) {
        std::this_thread::sleep_for(20ms);
        got = readFile(handler.received);
    }
    EXPECT_EQ(got, "talvortest://ping\n");
    EXPECT_TRUE(talvor::person::UiDriver::openedAddresses().empty());
}

// Allow clicked in the prompt: the game hears it, and a later run with the same home neither asks
// nor has forgotten.
TEST(DesktopUi, PhotoPermissionAllowedByClickIsKept) {
    TempDir dir;
    const std::string prompt = "Would Like to Access Your Photos$";
    {
        Child host(interactiveHost(dir));
        ASSERT_TRUE(host.waitForLine("type help")) << host.output();
        host.send("photo-purview\nphoto-request\n");
        ASSERT_TRUE(host.waitForLine("= photo-purview false")) << host.output();
        const std::string dialog = awaitWindow(prompt);
        ASSERT_FALSE(dialog.empty()) << host.output();
        clickDialogButton(dialog, 1, 2);  // Don't Allow, Allow
        ASSERT_TRUE(host.waitForLine("<- photo-result(true, \"\") [main thread]")) << host.output();
        EXPECT_FALSE(windowShown(prompt));
        host.send("quit\n");
        EXPECT_EQ(host.wait(), 0) << host.output();
    }
    Child again(interactiveHost(dir));
    ASSERT_TRUE(again.waitForLine("type help")) << again.output();
    again.send("photo-purview\nphoto-request\n");
    ASSERT_TRUE(again.waitForLine("= photo-purview true")) << again.output();
    ASSERT_TRUE(again.waitForLine("<- photo-result(true, \"\")")) << again.output();
    EXPECT_FALSE(windowShown(prompt)) << "no second prompt";
    again.send("quit\n");
    EXPECT_EQ(again.wait(), 0) << again.output();
}

// A save while photo access is undecided raises the prompt and waits for it; refused by a click,
// the game hears the album's error and nothing is written. A later save fails at once, unasked.
TEST(DesktopUi, AnAlbumSaveAsksFirstAndARefusalWritesNothing) {
    TempDir dir;
    const std::string person = dir.path() + "/person";
    Child host(interactiveHost(dir, {"HOME=" + person, "XDG_CONFIG_HOME=" + person + "/.config"}));
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();
    host.send("add-to-photo splash_image_0.jpg\n");
    const std::string dialog = awaitWindow("Would Like to Access Your Photos$");
    ASSERT_FALSE(dialog.empty()) << host.output();
    EXPECT_EQ(host.output().find("<- photo-result("), std::string::npos) << host.output();
    clickDialogButton(dialog, 0, 2);  // Don't Allow, Allow
    const auto refused = host.waitForLine("<- photo-result(false, ");
    ASSERT_TRUE(refused) << host.output();
    EXPECT_NE(refused->find("User denied access"), std::string::npos) << *refused;
    host.send("add-to-photo splash_image_0.jpg\n");
    ASSERT_TRUE(host.waitForLine("<- photo-result(false, ")) << host.output();
    EXPECT_FALSE(windowShown("Would Like to Access Your Photos$")) << "no second prompt";
    host.send("quit\n");
    EXPECT_EQ(host.wait(), 0) << host.output();
    EXPECT_FALSE(talvor::fs::isDirectory(person + "/Pictures/Talvor Demo"));
}

// Refused: asking again opens the app's settings window, whose switch grants it live and for good.
TEST(DesktopUi, RefusedPhotoPermissionIsGrantedInTheSettingsWindow) {
    TempDir dir;
    Child host(interactiveHost(dir));
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();
    host.send("photo-request\n");
    const std::string dialog = awaitWindow("Would Like to Access Your Photos$");
    ASSERT_FALSE(dialog.empty()) << host.output();
    clickDialogButton(dialog, 0, 2);
    ASSERT_TRUE(host.waitForLine("<- photo-result(false, \"\") [main thread]")) << host.output();

    host.send("photo-request\n");
    ASSERT_TRUE(host.waitForLine("system opens \"app-settings:\"")) << host.output();
    const std::string settings = awaitWindow("^Talvor Demo Settings$");
    ASSERT_FALSE(settings.empty()) << host.output();
    // The Photos switch: the first row, at the right.
    const Placement p = placement(settings);
    clickAt(p.x + p.width - 18 - 20, p.y + 18 + 12);
    std::string answer;
    for (int i = 0; i < 100 && answer.find("= photo-purview true") == std::string::npos; ++i) {
        host.send("photo-purview\n");
        answer = host.waitForLine("= photo-purview").value_or("");
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_NE(answer.find("= photo-purview true"), std::string::npos) << host.output();
    host.send("quit\n");
    EXPECT_EQ(host.wait(), 0) << host.output();

    Child again(interactiveHost(dir));
    ASSERT_TRUE(again.waitForLine("type help")) << again.output();
    again.send("photo-purview\n");
    EXPECT_TRUE(again.waitForLine("= photo-purview true")) << again.output();
    again.send("quit\n");
    EXPECT_EQ(again.wait(), 0) << again.output();
}

// Dialogs over the screen window are no wider than it and lie within it: their texts wrap, also
// inside a word longer than a line.
struct FitCase {
    const char* name;
    std::string command;
    const char* title;  // xdotool's pattern for the dialog's title
};

class DialogOverTheScreen : public ::testing::TestWithParam<FitCase> {};

TEST_P(DialogOverTheScreen, IsNoWiderThanTheScreenWindow) {
    TempDir dir;
    Child host(interactiveHost(dir));
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();
    const std::string screenWindow = awaitWindow("^Talvor Demo$");
    ASSERT_FALSE(screenWindow.empty()) << host.output();
    host.send(GetParam().command + "\n");
    const std::string dialog = awaitWindow(GetParam().title);
    ASSERT_FALSE(dialog.empty()) << host.output();
    const Placement screen = placement(screenWindow);
    const Placement shown = placement(dialog);
    ASSERT_EQ(screen.width, 390);
    EXPECT_GT(shown.width, 0);
    EXPECT_LE(shown.width, screen.width);
    EXPECT_GE(shown.x, screen.x);
    EXPECT_LE(shown.x + shown.width, screen.x + screen.width);
    host.send("quit\n");
    EXPECT_EQ(host.wait(), 0) << host.output();
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogOverTheScreen,
    ::testing::Values(
        FitCase{"PhotoPermissionPrompt", "photo-request", "Would Like to Access Your Photos$"},
        FitCase{"MicrophonePermissionPrompt", "record-start",
                "Would Like to Access the Microphone$"},
        FitCase{"AlertWithLongTexts",
                "dialog-confirm 'The match you are playing has not been saved yet' "
                "'Progress in this round is lost: https://example.com/a/very/long/address/"
                "without/any/space/in/it/that/is/wider/than/the/screen' Leave Stay",
                "^The match you are playing has not been saved yet$"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
