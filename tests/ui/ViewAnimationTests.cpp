// View animations on the platform clock: the model takes the new value at once, the screen
// follows over the duration after the delay, the completion runs at the end; time is moved by
// the manual clock only.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/person/ManualClock.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewAnimation.h"

namespace {

using namespace talvor;
using namespace std::chrono_literals;
using talvor::testing::ManualClock;

// Compares the four components one by one within 1e-9.
void expectNear(Rect actual, Rect expected) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-9);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-9);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-9);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-9);
}

// ManualClock moves time only through advance(); completions records each completion's finished
// flag in call order.
class ViewAnimationTest : public ::testing::Test {
  protected:
    ManualClock clock;
    std::shared_ptr<View> view = std::make_shared<View>(Rect{{0, 0}, {100, 100}});
    std::vector<bool> completions;

    // Animates alpha from its current value to 0 and records the completion's flag.
    void fadeOut(double duration, double delay, std::uint32_t options) {
        View::animateWithDuration_delay_options_animations_completion(
            duration, delay, options, [this] { view->setAlpha(0); },
            [this](bool finished) { completions.push_back(finished); });
    }
};

// Delay 0.6 s then duration 0.6 s: at 599 ms the delay still holds, at 900 ms the fade is 0.3 s in
// (half-way), at 1199 ms it has not ended, at 1200 ms it completes.
TEST_F(ViewAnimationTest, ADelayedEaseOutFadeMovesOnTheClockAndCompletesAtItsEnd) {
    fadeOut(0.6, 0.6, kViewAnimationOptionCurveEaseOut);
    EXPECT_EQ(view->alpha(), 0);  // the model, at once
    EXPECT_EQ(view->presentationAlpha(), 1);

    clock.advance(599ms);
    EXPECT_EQ(view->presentationAlpha(), 1);  // still waiting out the delay
    clock.advance(301ms);                     // half-way through the fade
    // Alpha runs from 1 to 0, so the screen shows 1 minus the curve's progress; the ease-out table
    // value 0.6847 at 0.5 gives about 0.3153.
    const double expected = 1 - ViewAnimations::curveValue(kViewAnimationOptionCurveEaseOut, 0.5);
    EXPECT_NEAR(view->presentationAlpha(), expected, 1e-9);
    EXPECT_LT(view->presentationAlpha(), 0.5);  // ease-out: most of the change comes early
    EXPECT_TRUE(completions.empty());

    clock.advance(299ms);
    EXPECT_TRUE(completions.empty());  // 1.199 s
    clock.advance(1ms);
    EXPECT_EQ(completions, (std::vector<bool>{true}));
    EXPECT_EQ(view->presentationAlpha(), 0);
    EXPECT_EQ(ViewAnimations::runningCount(), 0u);
}

// At 900 ms, half-way into the fade, a plain set outside any block takes effect on screen at once,
// and at the 1.2 s end the completion reports false.
TEST_F(ViewAnimationTest, APlainSetDuringTheAnimationShowsAtOnceAndTheCompletionSaysSo) {
    fadeOut(0.6, 0.6, kViewAnimationOptionCurveEaseOut);
    clock.advance(900ms);
    view->setAlpha(1);
    EXPECT_EQ(view->presentationAlpha(), 1);
    clock.advance(300ms);
    EXPECT_EQ(completions, (std::vector<bool>{false}));  // its only change was overridden
}

TEST_F(ViewAnimationTest, FramesAndColoursMoveTooAndALaterBlockStartsFromTheScreen) {
    View::animateWithDuration_delay_options_animations_completion(
        1.0, 0, kViewAnimationOptionCurveLinear,
        [this] {
            view->setFrame({{100, 0}, {200, 100}});
            view->setBackgroundColor(Color::whiteColor());
        },
        nullptr);
    clock.advance(250ms);
    expectNear(view->presentationFrame(), {{25, 0}, {125, 100}});
    const Color c = view->presentationBackgroundColor();
    EXPECT_NEAR(c.red, 0.25, 1e-9);
    EXPECT_NEAR(c.alpha, 0.25, 1e-9);
    // A new animation of the frame takes over from where the screen is.
    View::animateWithDuration_delay_options_animations_completion(
        1.0, 0, kViewAnimationOptionCurveLinear,
        [this] {
            view->setFrame({{0, 0}, {100, 100}});
        },
        nullptr);
    // The new animation starts from the screen's {25, 125}, not from the model's target; half-way,
    // x 25→0 gives 12.5 and width 125→100 gives 112.5.
    expectNear(view->presentationFrame(), {{25, 0}, {125, 100}});
    clock.advance(500ms);
    expectNear(view->presentationFrame(), {{12.5, 0}, {112.5, 100}});
    clock.advance(500ms);
    EXPECT_EQ(view->presentationFrame(), view->frame());
}

// Nothing animatable changes, so the 5 s delay and duration are ignored: the completion is not run
// synchronously but on the next run-loop turn with true, without the clock moving.
TEST_F(ViewAnimationTest, ABlockThatChangesNothingCompletesOnTheNextTurn) {
    View::animateWithDuration_delay_options_animations_completion(
        5, 5, 0, [] {}, [this](bool finished) { completions.push_back(finished); });
    EXPECT_TRUE(completions.empty());
    RunLoop::main().runOnce(0ms);
    EXPECT_EQ(completions, (std::vector<bool>{true}));
}

// Dropping the only reference to the view mid-fade still ends the animation on time, reported as
// not finished.
TEST_F(ViewAnimationTest, AViewThatGoesAwayMidwayStillGetsItsCompletionRun) {
    fadeOut(0.6, 0, kViewAnimationOptionCurveEaseInOut);
    view.reset();
    clock.advance(600ms);
    EXPECT_EQ(completions, (std::vector<bool>{false}));
}

// Ease-in and ease-out mirror each other (0.3153 + 0.6847 = 1); progress outside 0..1 is clamped,
// so 7 reads as 1 and -1 as 0.
TEST(ViewAnimationCurves, FollowTheDevicesControlPoints) {
    struct Case {
        std::uint32_t options;
        double at, value;
    };
    const Case cases[] = {
        {kViewAnimationOptionCurveLinear, 0.3, 0.3},
        {kViewAnimationOptionCurveEaseInOut, 0.5, 0.5},  // symmetric
        {kViewAnimationOptionCurveEaseIn, 0.5, 0.3153},
        {kViewAnimationOptionCurveEaseOut, 0.5, 0.6847},
        {kViewAnimationOptionCurveEaseOut, 0, 0},
        {kViewAnimationOptionCurveEaseOut, 1, 1},
        {kViewAnimationOptionCurveEaseOut, 7, 1},
        {kViewAnimationOptionCurveEaseOut, -1, 0},
    };
    // The tolerance of 1e-4 matches the four decimals in the table.
    for (const auto& c : cases)
        EXPECT_NEAR(ViewAnimations::curveValue(c.options, c.at), c.value, 1e-4)
            << c.options << " at " << c.at;
}

}  // namespace
