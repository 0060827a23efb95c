// The safe rectangle, the view size and the home height, through the C exports, against the
// window and view model of the platform.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "TalvorIOS.h"
#include "platform/person/ScreenDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "plugin/device/ZV_DeviceTool.h"
#include "support/TestApp.h"

namespace {

using talvor::InterfaceOrientation;
using talvor::person::ScreenDriver;

struct SafeArea {
    // Every field starts at -1, so an output the export never wrote fails any expectation,
    // including an expected zero.
    float x = -1, y = -1, width = -1, height = -1;
    std::int32_t viewWidth = -1, viewHeight = -1;
};

SafeArea firstVariant() {
    SafeArea a;
    TalvorIOS_ViewControllerFinder_GetSafeAreaImpl(&a.x, &a.y, &a.width, &a.height, &a.viewWidth,
                                                   &a.viewHeight);
    return a;
}

SafeArea secondVariant() {
    SafeArea a;
    TalvorIOS_ViewControllerFinder_GetSafeAreaImpl2(&a.x, &a.y, &a.width, &a.height, &a.viewWidth,
                                                    &a.viewHeight);
    return a;
}

// Float fields are compared within a few ULPs and the pixel sizes exactly. The double arguments
// hold whole or simple values that convert to float without loss.
void expectArea(const SafeArea& a, double x, double y, double w, double h, std::int32_t vw,
                std::int32_t vh) {
    EXPECT_FLOAT_EQ(a.x, x);
    EXPECT_FLOAT_EQ(a.y, y);
    EXPECT_FLOAT_EQ(a.width, w);
    EXPECT_FLOAT_EQ(a.height, h);
    EXPECT_EQ(a.viewWidth, vw);
    EXPECT_EQ(a.viewHeight, vh);
}

// A game with one screen-sized key window at normal level showing one controller.
class SafeAreaTest : public ::testing::Test {
  protected:
    // The root controller is set before the window becomes key and visible, so an active
    // controller exists from the start.
    void SetUp() override {
        controller = std::make_shared<talvor::ViewController>();
        window = std::make_shared<talvor::Window>();
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
    }
    void use(const char* profile) { ASSERT_TRUE(ScreenDriver::selectProfile(profile)); }

    talvor::testing::TestApp app;
    std::shared_ptr<talvor::ViewController> controller;
    std::shared_ptr<talvor::Window> window;
};

TEST_F(SafeAreaTest, SecondVariantInPortraitTrimsTopAndBottom) {
    use("iPhone 14");  // 390 x 844 at 3; portrait insets 47 top, 34 bottom
    // Traced: y = 47 * 3 = 141 px, and height = (844 - 81) * 3 = 2289 px. ZV_SafeAreaInsets keeps
    // the insets in points after this call.
    expectArea(secondVariant(), 0, 47 * 3, 390 * 3, (844 - 47 - 34) * 3, 1170, 2532);
    EXPECT_DOUBLE_EQ(ZV_SafeAreaInsets.top, 47);
    EXPECT_DOUBLE_EQ(ZV_SafeAreaInsets.bottom, 34);
}

TEST_F(SafeAreaTest, SecondVariantInLandscapeTrimsOnlyTheCutOutSide) {
    use("iPhone X");  // landscape: 812 x 375 at 3, insets left 44, right 44, bottom 21
    ScreenDriver::rotate(InterfaceOrientation::LandscapeRight);
    // In LandscapeRight only the left inset counts: x = 44 * 3 = 132 and width = 768 * 3 = 2304.
    // The bottom 21 is never trimmed.
    expectArea(secondVariant(), 132, 0, (812 - 44) * 3, 375 * 3, 2436, 1125);
    ScreenDriver::rotate(InterfaceOrientation::LandscapeLeft);
    // In LandscapeLeft the right inset is trimmed instead, so x stays 0 with the same width.
    expectArea(secondVariant(), 0, 0, (812 - 44) * 3, 375 * 3, 2436, 1125);
}

TEST_F(SafeAreaTest, ViewSizeIsInPixels) {
    use("iPhone 14");
    ScreenDriver::rotate(InterfaceOrientation::LandscapeRight);
    const SafeArea a = secondVariant();
    // The view size follows the orientation, so the long side, 844 points at scale 3, is now the
    // width.
    EXPECT_EQ(a.viewWidth, 2532);  // 844 points at scale 3
    EXPECT_EQ(a.viewHeight, 1170);
}

TEST_F(SafeAreaTest, FirstVariantTrimsLeftAndRightOnly) {
    use("iPhone X");
    ScreenDriver::rotate(InterfaceOrientation::LandscapeLeft);
    // Both side insets come off: x = 132 and width = (812 - 88) * 3 = 2172. The height stays
    // whole.
    expectArea(firstVariant(), 44 * 3, 0, (812 - 88) * 3, 375 * 3, 2436, 1125);
}

TEST_F(SafeAreaTest, FirstVariantInPortraitBeforeAnyLandscapeCallIsTheWholeView) {
    use("iPhone 14");
    expectArea(firstVariant(), 0, 0, 390 * 3, 844 * 3, 1170, 2532);
    // This variant does not read portrait insets, so the shared insets remain zero.
    EXPECT_EQ(ZV_SafeAreaInsets.top, 0);
    EXPECT_EQ(ZV_SafeAreaInsets.bottom, 0);
}

TEST_F(SafeAreaTest, FirstVariantInPortraitKeepsTheLastLandscapeInsets) {
    use("iPhone 14");  // landscape insets 0, 47, 21, 47
    ScreenDriver::rotate(InterfaceOrientation::LandscapeRight);
    firstVariant();
    ScreenDriver::rotate(InterfaceOrientation::Portrait);
    // The left and right insets of 47 kept from the landscape call still apply: x = 141 and width
    // = 296 * 3 = 888.
    expectArea(firstVariant(), 47 * 3, 0, (390 - 94) * 3, 844 * 3, 1170, 2532);
}

TEST_F(SafeAreaTest, HomeHeightIsInPoints) {
    use("iPhone 14");
    EXPECT_FLOAT_EQ(TalvorIOS_GetHomeSafeHeight(), 0);  // portrait, nothing read yet
    ScreenDriver::rotate(InterfaceOrientation::LandscapeLeft);
    // The landscape call reads the current insets, giving the bottom 21 in points.
    EXPECT_FLOAT_EQ(TalvorIOS_GetHomeSafeHeight(), 21);
    ScreenDriver::rotate(InterfaceOrientation::Portrait);
    EXPECT_FLOAT_EQ(TalvorIOS_GetHomeSafeHeight(), 21);  // kept from landscape
    secondVariant();                                     // reads the portrait insets
    // Only after a second-variant read in portrait does the home height become the portrait bottom
    // of 34.
    EXPECT_FLOAT_EQ(TalvorIOS_GetHomeSafeHeight(), 34);
}

TEST_F(SafeAreaTest, ViewsWithoutSafeAreasMeasureWhole) {
    use("iPhone 6");  // system 10: views do not answer safe-area insets
    ScreenDriver::rotate(InterfaceOrientation::LandscapeRight);
    // iPhone 6 has scale 2, so 667 by 375 points give 1334 by 750 pixels, with nothing trimmed by
    // either variant.
    expectArea(secondVariant(), 0, 0, 667 * 2, 375 * 2, 1334, 750);
    expectArea(firstVariant(), 0, 0, 667 * 2, 375 * 2, 1334, 750);
    EXPECT_FLOAT_EQ(TalvorIOS_GetHomeSafeHeight(), 0);
}

// An engine's window stands for the screen: the game reads that window's size in its pixels,
// with nothing unsafe whichever way the device is turned, and follows it when it is resized; let
// go, the device's screen is back.
TEST_F(SafeAreaTest, AHostWindowIsTheScreen) {
    use("iPhone 14");
    auto& screen = talvor::Screen::mainScreen();
    // A 640 by 480 host size comes back as 640 by 480 pixels. The window frame matches it, and the
    // status bar frame is empty.
    screen.setHostWindowSize(talvor::Size{640, 480});
    expectArea(secondVariant(), 0, 0, 640, 480, 640, 480);
    EXPECT_EQ(window->frame(), (talvor::Rect{{0, 0}, {640, 480}}));
    EXPECT_EQ(talvor::Application::shared().statusBarFrame(), talvor::Rect{});
    ScreenDriver::rotate(InterfaceOrientation::LandscapeLeft);
    // Turning the device changes nothing while a host size is set. Both variants and the home
    // height read as the whole host window.
    expectArea(secondVariant(), 0, 0, 640, 480, 640, 480);
    expectArea(firstVariant(), 0, 0, 640, 480, 640, 480);
    EXPECT_FLOAT_EQ(TalvorIOS_GetHomeSafeHeight(), 0);
    screen.setHostWindowSize(talvor::Size{800, 600});
    expectArea(secondVariant(), 0, 0, 800, 600, 800, 600);
    // Clearing the host size returns the device screen. Portrait then gives the same figures as
    // the first iPhone 14 test.
    screen.setHostWindowSize(std::nullopt);
    ScreenDriver::rotate(InterfaceOrientation::Portrait);
    expectArea(secondVariant(), 0, 47 * 3, 390 * 3, (844 - 47 - 34) * 3, 1170, 2532);
}

TEST_F(SafeAreaTest, NullOutPointersAreSkipped) {
    // Only the width output is given; every null one must be skipped. The result is the whole
    // portrait view, 390 * 3 = 1170.
    float width = -1;
    TalvorIOS_ViewControllerFinder_GetSafeAreaImpl(nullptr, nullptr, &width, nullptr, nullptr,
                                                   nullptr);
    TalvorIOS_ViewControllerFinder_GetSafeAreaImpl2(nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr);
    EXPECT_FLOAT_EQ(width, 390 * 3);
}

// With no window at all, every output is zero, even in landscape.
TEST(SafeAreaWithoutWindows, EverythingIsZero) {
    talvor::testing::TestApp app;
    ScreenDriver::rotate(InterfaceOrientation::LandscapeRight);
    expectArea(firstVariant(), 0, 0, 0, 0, 0, 0);
    expectArea(secondVariant(), 0, 0, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(TalvorIOS_GetHomeSafeHeight(), 0);
}

TEST(SafeAreaWithoutActiveController, HomeHeightStillReadsTheKeyWindowsRootView) {
    talvor::testing::TestApp app;
    // The key window sits above normal level; the only normal window is empty, so there is no
    // active controller, yet the insets come from the key window's root view.
    auto empty = std::make_shared<talvor::Window>();
    // The empty normal window has no subviews, so no controller is found, and the first variant
    // measures nothing. The home height still reads 21 from the key alert window's root view.
    auto alert = std::make_shared<talvor::Window>();
    alert->setWindowLevel(talvor::kWindowLevelAlert);
    alert->setRootViewController(std::make_shared<talvor::ViewController>());
    alert->makeKeyAndVisible();
    ScreenDriver::rotate(InterfaceOrientation::LandscapeRight);
    ASSERT_EQ(ZV_DeviceTool::findActivityViewController(), nullptr);
    expectArea(firstVariant(), 0, 0, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(TalvorIOS_GetHomeSafeHeight(), 21);
}

// Which controller is measured.
class ActiveControllerTest : public ::testing::Test {
  protected:
    // A window with a chosen level and its own root controller. It is not made key until a test
    // calls makeKeyAndVisible.
    struct Screenful {
        std::shared_ptr<talvor::Window> window = std::make_shared<talvor::Window>();
        std::shared_ptr<talvor::ViewController> controller =
            std::make_shared<talvor::ViewController>();
        Screenful(double level) {
            window->setWindowLevel(level);
            window->setRootViewController(controller);
        }
    };
    talvor::testing::TestApp app;
};

// A normal-level window alone is not enough: without a key window there is no active controller.
TEST_F(ActiveControllerTest, NoKeyWindowGivesNone) {
    Screenful game(talvor::kWindowLevelNormal);
    EXPECT_EQ(ZV_DeviceTool::findActivityViewController(), nullptr);
}

TEST_F(ActiveControllerTest, KeyWindowAtNormalLevelGivesItsController) {
    Screenful game(talvor::kWindowLevelNormal);
    game.window->makeKeyAndVisible();
    EXPECT_EQ(ZV_DeviceTool::findActivityViewController(), game.controller.get());
}

// The key alert window is passed over for the first normal-level window in creation order, game
// before second. The status bar level is skipped.
TEST_F(ActiveControllerTest, KeyWindowAboveNormalLevelDefersToTheFirstNormalWindow) {
    Screenful statusBar(talvor::kWindowLevelStatusBar);
    Screenful game(talvor::kWindowLevelNormal);
    Screenful second(talvor::kWindowLevelNormal);
    Screenful alert(talvor::kWindowLevelAlert);
    alert.window->makeKeyAndVisible();
    EXPECT_EQ(ZV_DeviceTool::findActivityViewController(), game.controller.get());
}

// When no window sits at normal level, the key window's own root controller is used.
TEST_F(ActiveControllerTest, KeyWindowIsKeptWhenNoWindowIsAtNormalLevel) {
    Screenful alert(talvor::kWindowLevelAlert);
    alert.window->makeKeyAndVisible();
    EXPECT_EQ(ZV_DeviceTool::findActivityViewController(), alert.controller.get());
}

// A key window with no root controller has no subviews, so nothing is found.
TEST_F(ActiveControllerTest, WindowWithoutSubviewsGivesNone) {
    auto window = std::make_shared<talvor::Window>();
    window->makeKeyAndVisible();
    EXPECT_EQ(ZV_DeviceTool::findActivityViewController(), nullptr);
}

TEST_F(ActiveControllerTest, FirstSubviewWithoutControllerMeansTheRootController) {
    Screenful game(talvor::kWindowLevelNormal);
    game.window->makeKeyAndVisible();
    auto plain = std::make_shared<talvor::View>(talvor::Rect{{0, 0}, {10, 10}});
    // A plain view's next responder is the window itself, not a controller, so the search falls
    // back to the root controller.
    game.window->insertSubview(plain, 0);
    EXPECT_EQ(plain->nextResponder(), game.window.get());
    EXPECT_EQ(ZV_DeviceTool::findActivityViewController(), game.controller.get());
}

TEST_F(ActiveControllerTest, FirstSubviewOwnedByAnotherControllerGivesThatController) {
    Screenful game(talvor::kWindowLevelNormal);
    game.window->makeKeyAndVisible();
    auto overlay = std::make_shared<talvor::ViewController>();
    // A subview at index 0 that belongs to another controller makes that controller the answer,
    // ahead of the root.
    game.window->insertSubview(overlay->view(), 0);
    EXPECT_EQ(ZV_DeviceTool::findActivityViewController(), overlay.get());
}

}  // namespace
