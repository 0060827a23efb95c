// The window and view model behind the safe area: layout on rotation, insets of views that cover
// only part of the screen, and the responder chain.
#include <gtest/gtest.h>

#include <memory>

#include "platform/person/ScreenDriver.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace {

using namespace talvor;
using talvor::person::ScreenDriver;

class ViewModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ScreenDriver::selectProfile("iPhone 14"));
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
    }
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<ViewController> controller = std::make_shared<ViewController>();
};

TEST_F(ViewModelTest, RotationLaysOutTheWindowAndItsRootView) {
    EXPECT_EQ(controller->view()->bounds().size, (Size{390, 844}));
    ScreenDriver::rotate(InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(window->bounds().size, (Size{844, 390}));
    EXPECT_EQ(controller->view()->bounds().size, (Size{844, 390}));
    EXPECT_EQ(controller->view()->safeAreaInsets(), (EdgeInsets{0, 47, 21, 47}));
    EXPECT_DOUBLE_EQ(controller->view()->contentScaleFactor(), 3);
}

TEST_F(ViewModelTest, PartialViewsGetOnlyTheInsetsThatReachThem) {
    // 100 points from the top and 20 from the left of the root view, 300 x 800 in portrait:
    // clear of the top cut-out (47), 20 points into the home-indicator area (844 - 34 = 810).
    auto child = std::make_shared<View>(Rect{{20, 100}, {300, 730}});
    controller->view()->addSubview(child);
    EXPECT_EQ(child->safeAreaInsets(), (EdgeInsets{0, 0, 20, 0}));
    EXPECT_EQ(child->frameInWindow(), (Rect{{20, 100}, {300, 730}}));

    child->removeFromSuperview();
    EXPECT_EQ(child->superview(), nullptr);
    EXPECT_EQ(child->safeAreaInsets(), (EdgeInsets{}));  // not in a window
}

TEST_F(ViewModelTest, ResponderChainRunsFromViewToControllerToWindow) {
    auto child = std::make_shared<View>(Rect{{0, 0}, {10, 10}});
    controller->view()->addSubview(child);
    EXPECT_EQ(child->nextResponder(), controller->view().get());
    EXPECT_EQ(controller->view()->nextResponder(), controller.get());
    EXPECT_EQ(controller->nextResponder(), window.get());
    EXPECT_EQ(window->nextResponder(), nullptr);
    EXPECT_EQ(child->window(), window.get());
}

TEST_F(ViewModelTest, ReplacingTheRootControllerSwapsTheViewAndCyclesAreRefused) {
    auto first = controller->view();
    auto next = std::make_shared<ViewController>();
    window->setRootViewController(next);
    ASSERT_EQ(window->subviews().size(), 1u);
    EXPECT_EQ(window->subviews().front(), next->view());
    EXPECT_EQ(first->superview(), nullptr);

    auto child = std::make_shared<View>();
    next->view()->addSubview(child);
    child->addSubview(next->view());  // would make a loop
    EXPECT_EQ(next->view()->superview(), window.get());
}

TEST_F(ViewModelTest, WindowListAndKeyWindowFollowTheWindowsLife) {
    auto other = std::make_unique<Window>();
    other->makeKeyWindow();
    EXPECT_EQ(Window::keyWindow(), other.get());
    ASSERT_EQ(Window::allWindows().size(), 2u);
    EXPECT_EQ(Window::allWindows().front(), window.get());
    other.reset();
    EXPECT_EQ(Window::keyWindow(), nullptr);
    EXPECT_EQ(Window::allWindows().size(), 1u);
}

}  // namespace
