// Buttons and their target-action, the touch driver, swipe recognizers, progress views, labels,
// key-value observation and the status bar.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/KeyValueObserving.h"
#include "platform/person/ScreenDriver.h"
#include "platform/person/TouchDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Window.h"

namespace {

using namespace talvor;
using talvor::person::ScreenDriver;
using talvor::person::TouchDriver;

// Records each action by name in call order so tests can compare the exact sequence. Buttons get
// it as a raw target pointer.
struct Recorder : Object {
    std::vector<std::string> calls;
    void hit() { calls.push_back("hit"); }
    void other() { calls.push_back("other"); }
};

// Each test gets a fresh window and root controller. The device profile is chosen first, then the
// controller is installed and the window made key, so views added to host() are on screen where
// TouchDriver can reach them.
class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body.
        ASSERT_TRUE(ScreenDriver::selectProfile("iPhone 14"));
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
    }
    // The controller's root view, the on-screen parent for every view a test adds.
    std::shared_ptr<View> host() { return controller->view(); }
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<ViewController> controller = std::make_shared<ViewController>();
    Recorder recorder;
};

TEST_F(ScreenTest, AButtonShowsTheTitleOfItsStateElseTheNormalOne) {
    auto button = Button::buttonWithType(ButtonType::System);
    EXPECT_EQ(button->buttonType(), ButtonType::System);
    EXPECT_EQ(button->currentTitle(), std::nullopt);
    button->setTitle_forState("back", kControlStateNormal);
    button->setTitle_forState("held", kControlStateHighlighted);
    // Selected has no title of its own, so the normal title is used; the same fallback applies
    // later when the button is disabled.
    EXPECT_EQ(button->titleForState(kControlStateSelected), "back");
    button->setHighlighted(true);
    EXPECT_EQ(button->currentTitle(), "held");
    button->setHighlighted(false);
    button->setEnabled(false);
    // After unhighlighting and disabling, the state holds only the disabled flag.
    EXPECT_EQ(button->state(), kControlStateDisabled);
    EXPECT_EQ(button->currentTitle(), "back");
    // Clearing the normal title leaves nothing to fall back on, so the current title becomes
    // empty.
    button->setTitle_forState(std::nullopt, kControlStateNormal);
    EXPECT_EQ(button->currentTitle(), std::nullopt);
}

TEST_F(ScreenTest, ATapSendsTouchUpInsideToItsTargetsOnlyWhenAPersonCouldTouchIt) {
    auto button = Button::buttonWithType(ButtonType::System);
    button->setTitle_forState("back", kControlStateNormal);
    button->addTarget_action_forControlEvents(&recorder, &Recorder::hit,
                                              kControlEventTouchUpInside);
    button->addTarget_action_forControlEvents(&recorder, &Recorder::other,
                                              kControlEventValueChanged);
    // A tap fails for a button outside any window; tapButton finds the button by its title.
    EXPECT_FALSE(TouchDriver::tap(*button));  // in no window
    host()->addSubview(button);
    EXPECT_TRUE(TouchDriver::tapButton("back"));
    // Only the touch-up-inside target fires; the value-changed target registered on the same
    // recorder is not called.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"hit"}));

    // Zero alpha on an ancestor, a hidden button and a disabled button each make the tap return
    // false without calling any target.
    host()->setAlpha(0);  // an ancestor that cannot be seen
    EXPECT_FALSE(TouchDriver::tapButton("back"));
    host()->setAlpha(1);
    button->setHidden(true);
    EXPECT_FALSE(TouchDriver::tapButton("back"));
    button->setHidden(false);
    button->setEnabled(false);
    EXPECT_FALSE(TouchDriver::tapButton("back"));
    button->setEnabled(true);

    button->removeTarget_action_forControlEvents(&recorder, kControlEventTouchUpInside);
    EXPECT_EQ(button->allControlEvents(), kControlEventValueChanged);
    // The tap still reports success with only a value-changed target left, but nothing is
    // recorded, so the count stays at one.
    EXPECT_TRUE(TouchDriver::tapButton("back"));
    EXPECT_EQ(recorder.calls.size(), 1u);
}

TEST_F(ScreenTest, AnActionThatTakesItsButtonOffTheScreenIsSafe) {
    auto bar = std::make_shared<View>();
    host()->addSubview(bar);
    {
        auto button = Button::buttonWithType(ButtonType::System);
        button->setTitle_forState("close", kControlStateNormal);
        std::weak_ptr<View> weakBar = bar;
        // `weakBar` is captured by value, so the action does not keep the bar alive. `bar` is
        // captured by reference, and resetting it drops the test's own reference while the tap is
        // still running.
        button->addTarget_action_forControlEvents(
            &recorder,
            [&, weakBar](Control*) {
                if (auto b = weakBar.lock()) b->removeFromSuperview();
                bar.reset();  // the bar and its button lose their last owners
                recorder.calls.push_back("closed");
            },
            kControlEventTouchUpInside);
        button->addTarget_action_forControlEvents(&recorder, &Recorder::hit,
                                                  kControlEventTouchUpInside);
        // After this scope the bar is the button's only owner, so the action's reset can free
        // both.
        bar->addSubview(button);
    }
    EXPECT_TRUE(TouchDriver::tapButton("close"));
    // The second target still runs after the first has released the bar, in registration order.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"closed", "hit"}));
    EXPECT_EQ(TouchDriver::findButton("close"), nullptr);
}

TEST_F(ScreenTest, TheTopmostMatchingButtonIsTapped) {
    auto under = Button::buttonWithType(ButtonType::System);
    auto over = Button::buttonWithType(ButtonType::System);
    for (auto& b : {under, over}) {
        b->setTitle_forState("ok", kControlStateNormal);
        host()->addSubview(b);
    }
    // The later-added sibling lies on top, so it is the one found.
    EXPECT_EQ(TouchDriver::findButton("ok"), over);
    auto alert = std::make_shared<Window>();
    alert->setWindowLevel(kWindowLevelAlert);
    alert->setHidden(false);  // windows start hidden
    auto onAlert = Button::buttonWithType(ButtonType::System);
    onAlert->setTitle_forState("ok", kControlStateNormal);
    alert->addSubview(onAlert);
    // A visible window at alert level is above the main window, so its button wins until it is
    // hidden again.
    EXPECT_EQ(TouchDriver::findButton("ok"), onAlert);
    alert->setHidden(true);
    EXPECT_EQ(TouchDriver::findButton("ok"), over);
}

TEST_F(ScreenTest, ASwipeReachesTheFirstRecognizerForItsDirectionFromTheViewUp) {
    auto page = std::make_shared<View>();
    auto inner = std::make_shared<View>();
    host()->addSubview(page);
    page->addSubview(inner);
    auto swipe = std::make_shared<SwipeGestureRecognizer>(&recorder, &Recorder::hit);
    // A new recognizer swipes right and has no view until it is added to one.
    EXPECT_EQ(swipe->direction(), kSwipeDirectionRight);
    EXPECT_EQ(swipe->view(), nullptr);
    EXPECT_FALSE(swipe->recognize());  // attached to nothing
    page->addGestureRecognizer(swipe);
    EXPECT_EQ(swipe->view(), page.get());

    // The swipe starts on `inner` and goes up through superviews to the page's recognizer; a left
    // swipe matches none.
    EXPECT_TRUE(TouchDriver::swipe(*inner));  // the page's recognizer sees the swipe
    EXPECT_FALSE(TouchDriver::swipe(*inner, kSwipeDirectionLeft));
    swipe->setEnabled(false);
    EXPECT_FALSE(TouchDriver::swipe(*inner));
    swipe->setEnabled(true);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"hit"}));
    // After handling a swipe the recognizer is back in the Possible state, ready for the next one.
    EXPECT_EQ(swipe->state(), GestureRecognizerState::Possible);

    // Moving it to another view takes it off the first.
    inner->addGestureRecognizer(swipe);
    // A recognizer belongs to one view at a time, so adding it to `inner` takes it off the page.
    EXPECT_TRUE(page->gestureRecognizers().empty());
    inner->removeGestureRecognizer(swipe.get());
    EXPECT_EQ(swipe->view(), nullptr);
    EXPECT_FALSE(TouchDriver::swipe(*inner));
}

TEST_F(ScreenTest, ProgressViewsHoldTheirValueInRangeAndLabelsStartAtTheDefaults) {
    ProgressView progress;
    EXPECT_EQ(progress.progressViewStyle(), ProgressViewStyle::Default);
    EXPECT_EQ(progress.frame().size.height, 2);
    EXPECT_EQ(progress.progressTintColor(), std::nullopt);
    const std::pair<float, float> cases[] = {
        {0.25f, 0.25f}, {1.5f, 1.0f}, {-3.0f, 0.0f}, {std::nanf(""), 0.0f}, {1.0f, 1.0f}};
    for (auto [in, out] : cases) {
        progress.setProgress_animated(in, true);
        EXPECT_EQ(progress.progress(), out) << in;
        EXPECT_TRUE(progress.lastChangeAnimated());
    }
    // setProgress without an animation flag clears lastChangeAnimated.
    progress.setProgress(0.5f);
    EXPECT_FALSE(progress.lastChangeAnimated());

    Label label;
    EXPECT_EQ(label.text(), std::nullopt);
    EXPECT_EQ(label.textColor(), Color::blackColor());
    EXPECT_EQ(label.textAlignment(), TextAlignment::Natural);
    EXPECT_EQ(label.fontSize(), 17);
}

TEST(KeyValueObservation, ChangeRecordsFollowTheOptionsAndRemovalInsideARoundHolds) {
    struct Observer : KeyValueObserver {
        std::vector<Dictionary> changes;
        KeyValueObservers* owner = nullptr;
        KeyValueObserver* removeOnCall = nullptr;
        void observeValueForKeyPath_ofObject_change_context(const std::string&, Object*,
                                                            const Dictionary& change,
                                                            void*) override {
            changes.push_back(change);
            if (removeOnCall) owner->remove(removeOnCall, "progress");
        }
    };
    Object object;
    KeyValueObservers observers;
    Observer first, second;
    first.owner = &observers;
    // The first observer asks for old and new values but not an initial call; the second asks for
    // an initial call, which happens inside add.
    observers.add(&first, "progress", kKeyValueObservingOptionNew | kKeyValueObservingOptionOld,
                  nullptr, &object, Value(0.0));
    observers.add(&second, "progress",
                  kKeyValueObservingOptionNew | kKeyValueObservingOptionInitial, nullptr, &object,
                  Value(0.0));
    ASSERT_EQ(second.changes.size(), 1u);  // the initial call
    // The initial record holds only "new", because the second observer did not ask for old values.
    EXPECT_EQ(second.changes[0], (Dictionary{{"kind", 1}, {"new", 0.0}}));

    first.removeOnCall = &second;  // the first observer removes the second mid-round
    // The first observer removes the second during this round, and the second is not called, so it
    // keeps only its initial record.
    observers.didChange(&object, "progress", Value(0.0), Value(0.5));
    observers.didChange(&object, "title", Value(), Value("x"));  // nobody observes it
    ASSERT_EQ(first.changes.size(), 1u);
    EXPECT_EQ(first.changes[0], (Dictionary{{"kind", 1}, {"new", 0.5}, {"old", 0.0}}));
    EXPECT_EQ(second.changes.size(), 1u);
    // One registration is left for "progress", and a second removal of the same observer changes
    // nothing.
    EXPECT_EQ(observers.count("progress"), 1u);
    observers.remove(&first, "progress");
    observers.remove(&first, "progress");  // not registered any more: nothing
    EXPECT_EQ(observers.count("progress"), 0u);
}

TEST(StatusBar, FrameFollowsTheDeviceAndItsOrientation) {
    struct Case {
        const char* device;
        InterfaceOrientation orientation;
        Rect frame;
    };
    const Case cases[] = {
        {"iPhone 14", InterfaceOrientation::Portrait, {{0, 0}, {390, 47}}},
        {"iPhone 14", InterfaceOrientation::LandscapeLeft, {}},
        {"iPhone 15 Pro Max", InterfaceOrientation::Portrait, {{0, 0}, {430, 59}}},
        {"iPhone X", InterfaceOrientation::Portrait, {{0, 0}, {375, 44}}},
        {"iPhone SE", InterfaceOrientation::Portrait, {{0, 0}, {375, 20}}},
        {"iPhone SE", InterfaceOrientation::LandscapeRight, {}},
        {"iPad Air", InterfaceOrientation::Portrait, {{0, 0}, {820, 24}}},
        {"iPad Air", InterfaceOrientation::LandscapeRight, {{0, 0}, {1180, 24}}},
        {"iPhone 6", InterfaceOrientation::Portrait, {{0, 0}, {375, 20}}},
        {"iPhone 4", InterfaceOrientation::Portrait, {{0, 0}, {320, 20}}},
    };
    // The frame width is the selected screen's width, and on some phone profiles landscape gives
    // an empty frame. The driver is reset after the loop because the profile and rotation are
    // process-wide.
    for (const auto& c : cases) {
        ASSERT_TRUE(ScreenDriver::selectProfile(c.device));
        ScreenDriver::rotate(c.orientation);
        EXPECT_EQ(Application::shared().statusBarFrame(), c.frame) << c.device;
    }
    ScreenDriver::reset();
}

}  // namespace
