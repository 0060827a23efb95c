// The platform's screen model for alerts and splash windows: presentation one controller at a
// time, alerts that answer once, window levels, visibility and key status, image views, opening
// addresses and ending the process.
#include <gtest/gtest.h>

#include <thread>

#include "UiTestSupport.h"
#include "platform/bundle/Bundle.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/person/ManualClock.h"
#include "platform/person/UiDriver.h"
#include "platform/runtime/Backend.h"
#include "platform/runtime/Process.h"
#include "platform/ui/AlertBackend.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/UrlOpenerBackend.h"

using namespace talvor;
using talvor::person::settle;
using talvor::person::UiDriver;
using uitest::GameScreen;

namespace {

// Builds an alert titled "Title" with one Default action per caption, kept in the given order.
// When a log is given, each handler appends its caption tagged "@main" or "@other" by the thread
// it runs on, so tests can check both that a handler ran and where. The caption is captured by
// value so each handler keeps its own text after the loop moves on.
std::shared_ptr<AlertController> alertWith(std::vector<std::string> captions,
                                           std::vector<std::string>* log = nullptr) {
    auto alert = AlertController::alertControllerWithTitle_message_preferredStyle(
        "Title", "Message", AlertControllerStyle::Alert);
    for (const auto& caption : captions)
        alert->addAction(AlertAction::actionWithTitle_style_handler(
            caption, AlertActionStyle::Default, [log, caption](AlertAction&) {
                // The log is a raw pointer to the caller's vector, so it must outlive every
                // settle() that can run these handlers.
                if (log) log->push_back(caption + (RunLoop::isMainThread() ? "@main" : "@other"));
            }));
    return alert;
}

}  // namespace

// Presenting is accepted at once and the presenter links are set immediately, but the completion
// is held until settle() runs the main loop; the second, refused present must never run its
// completion, which is checked only after a settle so a late call would be caught.
TEST(Presentation, OneControllerAtATimeAndTheCompletionAfterTheTransition) {
    GameScreen screen;
    auto first = std::make_shared<ViewController>();
    auto second = std::make_shared<ViewController>();
    bool presented = false;
    ASSERT_TRUE(screen.root->presentViewController_animated_completion(first, true,
                                                                       [&] { presented = true; }));
    EXPECT_EQ(screen.root->presentedViewController(), first);
    EXPECT_EQ(first->presentingViewController(), screen.root.get());
    EXPECT_TRUE(first->lastTransitionAnimated());
    EXPECT_FALSE(presented) << "the transition ends at the main loop's next turn";
    settle();
    EXPECT_TRUE(presented);

    bool refusedCompletion = false;
    EXPECT_FALSE(screen.root->presentViewController_animated_completion(
        second, false, [&] { refusedCompletion = true; }));
    EXPECT_EQ(screen.root->presentedViewController(), first);
    EXPECT_EQ(second->presentingViewController(), nullptr);

    bool dismissed = false;
    // Dismissal clears both links synchronously; only the completion waits for the main loop.
    screen.root->dismissViewControllerAnimated_completion(false, [&] { dismissed = true; });
    EXPECT_EQ(screen.root->presentedViewController(), nullptr);
    EXPECT_EQ(first->presentingViewController(), nullptr);
    settle();
    EXPECT_TRUE(dismissed);
    EXPECT_FALSE(refusedCompletion);
    // Free again.
    EXPECT_TRUE(screen.root->showDetailViewController_sender(second, nullptr));
    EXPECT_EQ(screen.root->presentedViewController(), second);
    EXPECT_TRUE(second->lastTransitionAnimated());
}

// Four refusals: a null controller, the presenter itself, a controller already presented from
// another window, and a presenter whose view is in no window.
TEST(Presentation, RefusedForMissingSelfAlreadyPresentedOrOffScreenControllers) {
    GameScreen screen;
    auto presented = std::make_shared<ViewController>();
    EXPECT_FALSE(screen.root->presentViewController_animated_completion(nullptr, true));
    EXPECT_FALSE(screen.root->presentViewController_animated_completion(screen.root, true));

    auto other = std::make_shared<ViewController>();
    // A second window gives `presented` a presenter of its own before the screen's root tries to
    // take it.
    Window otherWindow;
    otherWindow.setRootViewController(other);
    ASSERT_TRUE(other->presentViewController_animated_completion(presented, true));
    EXPECT_FALSE(screen.root->presentViewController_animated_completion(presented, true))
        << "already presented elsewhere";

    auto loose = std::make_shared<ViewController>();  // its view is in no window
    EXPECT_FALSE(
        loose->presentViewController_animated_completion(std::make_shared<ViewController>(), true));
}

TEST(Presentation, DismissingTakesEverythingAboveAndWorksFromThePresentedSide) {
    GameScreen screen;
    auto middle = std::make_shared<ViewController>();
    auto top = std::make_shared<ViewController>();
    ASSERT_TRUE(screen.root->presentViewController_animated_completion(middle, false));
    // The presented controller asked to dismiss dismisses itself through its presenter.
    middle->dismissViewControllerAnimated_completion(true);
    EXPECT_EQ(screen.root->presentedViewController(), nullptr);

    ASSERT_TRUE(screen.root->presentViewController_animated_completion(middle, false));
    ASSERT_TRUE(middle->presentViewController_animated_completion(top, false));
    // Dismissing from the bottom of a root, middle, top chain unlinks every level above, including
    // top's link to middle.
    screen.root->dismissViewControllerAnimated_completion(false);
    EXPECT_EQ(screen.root->presentedViewController(), nullptr);
    EXPECT_EQ(middle->presentedViewController(), nullptr);
    EXPECT_EQ(top->presentingViewController(), nullptr);
}

// Actions keep insertion order (B, A, C), not sorted order. Only one Cancel action is accepted; a
// second Cancel and a null action are refused, so the count stays at 4.
TEST(Alerts, ActionsKeepTheirOrderAndAnOnlyCancelAction) {
    auto alert = alertWith({"B", "A", "C"});
    ASSERT_EQ(alert->actions().size(), 3u);
    EXPECT_EQ(alert->actions()[0]->title(), "B");
    EXPECT_EQ(alert->actions()[2]->title(), "C");
    EXPECT_EQ(alert->preferredStyle(), AlertControllerStyle::Alert);
    EXPECT_TRUE(alert->addAction(
        AlertAction::actionWithTitle_style_handler("No", AlertActionStyle::Cancel, {})));
    EXPECT_FALSE(alert->addAction(
        AlertAction::actionWithTitle_style_handler("Never", AlertActionStyle::Cancel, {})));
    EXPECT_FALSE(alert->addAction(nullptr));
    EXPECT_EQ(alert->actions().size(), 4u);
}

// A tap is refused before the alert is on screen and for an index past the two actions. An
// accepted tap dismisses synchronously and queues the handler on the main loop. After that first
// answer every tap is refused, and the second settle() proves the handler ran only once.
TEST(Alerts, ATapDismissesThenRunsThatHandlerOnceOnTheMainThread) {
    GameScreen screen;
    std::vector<std::string> log;
    auto alert = alertWith({"Left", "Right"}, &log);
    EXPECT_FALSE(alert->tapAction(0)) << "not on screen yet";
    ASSERT_TRUE(screen.root->presentViewController_animated_completion(alert, true));

    EXPECT_FALSE(alert->tapAction(2));
    ASSERT_TRUE(alert->tapAction(1));
    EXPECT_EQ(screen.root->presentedViewController(), nullptr) << "dismissed at once";
    EXPECT_TRUE(log.empty()) << "the handler runs after the dismissal";
    EXPECT_FALSE(alert->tapAction(0)) << "an alert answers once";
    EXPECT_FALSE(alert->tapAction(1));
    settle();
    EXPECT_EQ(log, std::vector<std::string>{"Right@main"});
    settle();
    EXPECT_EQ(log.size(), 1u);
}

// The driver finds "Off" by title but refuses it because it is disabled; index 1 taps "On". The
// argument types are spelled out so the title and index overloads cannot be confused.
TEST(Alerts, DisabledButtonsCannotBeTapped) {
    GameScreen screen;
    std::vector<std::string> log;
    auto alert = alertWith({"Off", "On"}, &log);
    alert->actions()[0]->setEnabled(false);
    ASSERT_TRUE(screen.root->presentViewController_animated_completion(alert, true));
    EXPECT_FALSE(UiDriver::tapAlertButton(std::string_view("Off")));
    EXPECT_TRUE(UiDriver::tapAlertButton(std::size_t{1}));
    settle();
    EXPECT_EQ(log, std::vector<std::string>{"On@main"});
}

// The backend is reported the show during presentation and the hide during the tap itself, both
// before any settle(). The inner scope ends the screen before the backend is removed, and the last
// settle() runs the tap's queued work after that.
TEST(Alerts, TheBackendSeesEachAlertShownAndHidden) {
    struct Recorder : AlertBackend {
        std::vector<std::string> events;
        void alertShown(AlertController& a) override { events.push_back("shown " + *a.title()); }
        void alertHidden(AlertController& a) override { events.push_back("hidden " + *a.title()); }
    };
    auto recorder = std::make_shared<Recorder>();
    Backend::install<AlertBackend>(recorder.get());
    {
        GameScreen screen;
        auto alert = alertWith({"OK"});
        ASSERT_TRUE(screen.root->presentViewController_animated_completion(alert, true));
        EXPECT_EQ(recorder->events, std::vector<std::string>{"shown Title"});
        alert->tapAction(0);
        EXPECT_EQ(recorder->events, (std::vector<std::string>{"shown Title", "hidden Title"}));
    }
    Backend::install<AlertBackend>(nullptr);
    settle();
}

// New windows start hidden. The visible list runs from the highest level down, and within one
// level the newer window comes first: `late` and the game's window share the default level, and
// `late` is listed above it.
TEST(Windows, StartHiddenAndStackByLevelThenByAge) {
    GameScreen screen;
    auto splash = std::make_shared<Window>(Rect{{0, 0}, {390, 844}});
    auto alerts = std::make_shared<Window>();
    EXPECT_TRUE(splash->isHidden());
    EXPECT_EQ(Window::visibleWindows(), std::vector<Window*>{screen.window.get()});

    splash->setWindowLevel(kWindowLevelAlert + 2);
    splash->setHidden(false);
    alerts->setWindowLevel(kWindowLevelAlert);
    alerts->setHidden(false);
    auto late = std::make_shared<Window>();
    late->setHidden(false);
    EXPECT_EQ(Window::visibleWindows(),
              (std::vector<Window*>{splash.get(), alerts.get(), late.get(), screen.window.get()}));
}

// resignKeyWindow on a window that is not key changes nothing; on the key window it leaves no key
// window at all, seen the same through Window and Application.
TEST(Windows, OnlyTheKeyWindowResigns) {
    GameScreen screen;
    Window other;
    other.resignKeyWindow();
    EXPECT_EQ(Window::keyWindow(), screen.window.get());
    screen.window->resignKeyWindow();
    EXPECT_EQ(Window::keyWindow(), nullptr);
    EXPECT_EQ(Application::shared().keyWindow(), nullptr);
    EXPECT_FALSE(screen.window->isHidden()) << "resigning does not hide";
}

// The view is 390 x 844 and the image 100 x 50, and with no image the rect is empty. Fit uses the
// smaller scale, 390 / 100 = 3.9, giving 390 x 195 centred at y = (844 - 195) / 2 = 324.5. Center
// keeps 100 x 50 at ((390 - 100) / 2, (844 - 50) / 2) = (145, 397). BottomRight places it at (390
// - 100, 844 - 50) = (290, 794).
TEST(ImageViews, ContentModesPlaceTheImage) {
    ImageView view(Rect{{0, 0}, {390, 844}});
    EXPECT_EQ(view.imageRect(), Rect{});
    view.setImage(std::make_shared<Image>(graphics::Bitmap(100, 50)));
    struct Case {
        ViewContentMode mode;
        Rect rect;
    };
    for (auto c : {Case{ViewContentMode::ScaleToFill, {{0, 0}, {390, 844}}},
                   // Fill: scaled by 844 / 50 to cover the height, centred, the sides clipped.
                   Case{ViewContentMode::ScaleAspectFill, {{-649, 0}, {1688, 844}}},
                   Case{ViewContentMode::ScaleAspectFit, {{0, 324.5}, {390, 195}}},
                   Case{ViewContentMode::Center, {{145, 397}, {100, 50}}},
                   Case{ViewContentMode::BottomRight, {{290, 794}, {100, 50}}}}) {
        view.setContentMode(c.mode);
        // The mode is printed as a number so a failing case can be identified.
        EXPECT_EQ(view.imageRect(), c.rect) << static_cast<int>(c.mode);
    }
}

// addImage writes a 39 x 84 image. "broken.png" starts with the PNG signature but holds no image,
// so the lookup fails. A bare name is tried only as .png, so "b" misses the jpg. Names climbing
// out of the bundle and the empty name are refused, and a second lookup returns the same decoded
// object.
TEST(Images, NamedImagesComeFromTheMainBundleDecoded) {
    talvor::testing::TestApp app;
    uitest::addImage(app, "a.png");
    uitest::addImage(app, "b.jpg");
    app.writeFile("broken.png", "\x89PNG\r\n\x1a\n not really");
    auto png = Image::imageNamed("a.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->size(), (Size{39, 84}));
    EXPECT_EQ(png->name(), "a.png");
    auto jpg = Image::imageNamed("b.jpg");
    ASSERT_TRUE(jpg);
    EXPECT_EQ(jpg->pixelWidth(), 39);
    EXPECT_EQ(Image::imageNamed("a.png"), png) << "kept by name, not decoded again";
    EXPECT_TRUE(Image::imageNamed("a")) << "a bare name means .png";
    EXPECT_FALSE(Image::imageNamed("b"));
    EXPECT_FALSE(Image::imageNamed("missing.png"));
    EXPECT_FALSE(Image::imageNamed("broken.png"));
    EXPECT_FALSE(Image::imageNamed("../a.png"));
    EXPECT_FALSE(Image::imageNamed(""));
}

// Of the nine addresses, only the https, itms-services and mailto ones are opened. File addresses
// in either case, a missing scheme, an empty address, an empty scheme and a scheme starting with a
// digit are all refused. Every completion still runs after settle(), with true only for the opened
// ones.
TEST(OpeningAddresses, TheHeadlessSystemRecordsWhatItIsAskedToOpen) {
    GameScreen screen;
    UiDriver::clearOpenedAddresses();
    std::vector<std::string> observed;
    UiDriver::onAddressOpened([&](const std::string& a) { observed.push_back(a); });
    std::vector<std::pair<std::string, bool>> results;
    auto& app = Application::shared();
    for (std::string address : {"https://example.com/a?b=1", "itms-services://?action=x",
                                "file:///etc/passwd", "FILE:///etc/passwd", "example.com/x", "",
                                ":nothing", "1http://x", "mailto:help@example.com"})
        app.openURL_options_completionHandler(
            address, {}, [&results, address](bool ok) { results.emplace_back(address, ok); });
    EXPECT_TRUE(results.empty()) << "completions come on the main queue";
    settle();
    const std::vector<std::string> opened{"https://example.com/a?b=1", "itms-services://?action=x",
                                          "mailto:help@example.com"};
    EXPECT_EQ(UiDriver::openedAddresses(), opened);
    EXPECT_EQ(observed, opened);
    ASSERT_EQ(results.size(), 9u);
    for (const auto& [address, ok] : results)
        EXPECT_EQ(ok, std::find(opened.begin(), opened.end(), address) != opened.end()) << address;
    // The observer and the record are process-wide, so they are reset for the tests that follow.
    UiDriver::onAddressOpened(nullptr);
    UiDriver::clearOpenedAddresses();
    EXPECT_TRUE(UiDriver::openedAddresses().empty());
}

// Another backend decides what it takes; the observer sees exactly what it took, and the headless
// record stays untouched.
TEST(OpeningAddresses, AnInstalledBackendGetsTheAddressInstead) {
    // The backend records every address it is offered and accepts only https, so its record and
    // its answers can differ.
    struct Desk : UrlOpenerBackend {
        std::vector<std::string> got;
        bool open(const std::string& a) override {
            got.push_back(a);
            return a.starts_with("https:");  // nothing registered for the others
        }
    };
    Desk desk;
    UiDriver::clearOpenedAddresses();
    std::vector<std::string> observed;
    UiDriver::onAddressOpened([&](const std::string& a) { observed.push_back(a); });
    Backend::install<UrlOpenerBackend>(&desk);
    std::vector<std::pair<std::string, bool>> results;
    for (std::string address : {"https://x.example/", "mailto:nobody@x.example", "file:///etc"})
        Application::shared().openURL_options_completionHandler(
            address, {}, [&results, address](bool ok) { results.emplace_back(address, ok); });
    // The backend and observer are removed before settle(); the checks below show what they had
    // received by then.
    Backend::install<UrlOpenerBackend>(nullptr);
    UiDriver::onAddressOpened(nullptr);
    settle();
    EXPECT_EQ(desk.got, (std::vector<std::string>{"https://x.example/", "mailto:nobody@x.example"}))
        << "a file address never reaches a backend";
    EXPECT_EQ(observed, std::vector<std::string>{"https://x.example/"});
    EXPECT_EQ(results,
              (std::vector<std::pair<std::string, bool>>{{"https://x.example/", true},
                                                         {"mailto:nobody@x.example", false},
                                                         {"file:///etc", false}}));
    // With a backend installed, nothing is added to the headless record.
    EXPECT_TRUE(UiDriver::openedAddresses().empty());
}

// While the trap lives, exitProcess returns instead of ending the process. The trap keeps the
// first status, 0 and not 4, and counts both calls.
TEST(EndingTheProcess, ATrapRecordsTheFirstStatus) {
    talvor::testing::ExitTrap trap;
    exitProcess(0);
    exitProcess(4);
    EXPECT_EQ(trap.status(), 0);
    EXPECT_EQ(trap.exits(), 2);
}

// The block runs in a child process. The abort after exitProcess would end the child by a signal
// rather than with code 3, so the test fails if exitProcess ever returns.
TEST(EndingTheProcess, WithoutATrapTheProcessEndsWithTheStatus) {
    EXPECT_EXIT(
        {
            std::fputs("leaving", stderr);
            exitProcess(3);
            std::abort();
        },
        ::testing::ExitedWithCode(3), "leaving");
}
