// TalvorIOS_WebView_Open2: the address always percent-encoded, type 0 handed to the system's
// opener, any other type shown on the system browser screen presented from the key window's root
// view controller.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/person/ManualClock.h"
#include "platform/person/UiDriver.h"
#include "platform/runtime/Backend.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/SafariViewController.h"
#include "platform/ui/SystemBrowserBackend.h"
#include "plugin/include/TalvorIOS.h"

using talvor::person::settle;
using talvor::person::UiDriver;

namespace {

class SystemBrowserTest : public ::testing::Test {
  protected:
    void SetUp() override { UiDriver::clearOpenedAddresses(); }
    talvor::testing::TestApp app;
    uitest::GameScreen screen;
};

TEST_F(SystemBrowserTest, TypeZeroLeavesForTheSystemAndOtherTypesShowTheBrowserScreen) {
    struct Case {
        int type;
        bool screen;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{-1, true}, Case{7, true}}) {
        SCOPED_TRACE(c.type);
        UiDriver::clearOpenedAddresses();
        TalvorIOS_WebView_Open2("https://example.com/a?q=100%&w=中", c.type);
        const std::string encoded = "https://example.com/a?q=100%25&w=%E4%B8%AD";
        auto browser = UiDriver::systemBrowser();
        ASSERT_EQ(bool(browser), c.screen);
        if (browser) {
            EXPECT_EQ(browser->url().absoluteString(), encoded);
            EXPECT_EQ(screen.root->presentedViewController(), browser);
            EXPECT_TRUE(browser->lastTransitionAnimated());
            EXPECT_TRUE(UiDriver::openedAddresses().empty());
            ASSERT_TRUE(UiDriver::closeSystemBrowser());
            EXPECT_FALSE(screen.root->presentedViewController());
        } else {
            EXPECT_EQ(UiDriver::openedAddresses(), std::vector<std::string>{encoded});
        }
    }
}

TEST_F(SystemBrowserTest, WhatTheScreenOrTheSystemMustNotTakeIsDropped) {
    // Not web addresses on the browser screen (the device would throw), local files and texts
    // without a scheme for the system, absent and invalid texts everywhere.
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        TalvorIOS_WebView_Open2(nullptr, type);
        TalvorIOS_WebView_Open2("\xff\xfe", type);
        TalvorIOS_WebView_Open2("", type);
        TalvorIOS_WebView_Open2("file:///etc/passwd", type);
        TalvorIOS_WebView_Open2("example.com/page", type);
        EXPECT_FALSE(UiDriver::systemBrowser());
        EXPECT_TRUE(UiDriver::openedAddresses().empty());
    }
    TalvorIOS_WebView_Open2("mailto:help@example.com", 1);
    EXPECT_FALSE(UiDriver::systemBrowser());
    TalvorIOS_WebView_Open2("mailto:help@example.com", 0);
    EXPECT_EQ(UiDriver::openedAddresses(), std::vector<std::string>{"mailto:help@example.com"});
    // Every scheme case reaches the system as written.
    UiDriver::clearOpenedAddresses();
    TalvorIOS_WebView_Open2("HTTPS://Example.com/", 0);
    TalvorIOS_WebView_Open2("HtTp://example.com/", 1);
    EXPECT_EQ(UiDriver::openedAddresses(), std::vector<std::string>{"HTTPS://Example.com/"});
    auto browser = UiDriver::systemBrowser();
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->url().absoluteString(), "HtTp://example.com/");
}

TEST_F(SystemBrowserTest, LongAndForeignAddressesAreEncodedWhole) {
    const std::string longAddress = "https://example.com/?q=" + std::string(64 * 1024, 'a');
    TalvorIOS_WebView_Open2(longAddress.c_str(), 0);
    // Cyrillic, Chinese and an emoji (a surrogate pair in UTF-16): all encoded by bytes.
    TalvorIOS_WebView_Open2("https://example.com/?n=Жук 中😀", 0);
    EXPECT_EQ(UiDriver::openedAddresses(),
              (std::vector<std::string>{longAddress,
                                        "https://example.com/"
                                        "?n=%D0%96%D1%83%D0%BA%20%E4%B8%AD%F0%9F%98%80"}));
}

TEST_F(SystemBrowserTest, NothingIsShownWhileTheRootPresentsAnotherScreenOrWithoutOne) {
    auto alert = talvor::AlertController::alertControllerWithTitle_message_preferredStyle(
        "t", "m", talvor::AlertControllerStyle::Alert);
    ASSERT_TRUE(screen.root->presentViewController_animated_completion(alert, false));
    TalvorIOS_WebView_Open2("https://example.com/", 1);
    EXPECT_EQ(screen.root->presentedViewController(), alert);
    screen.root->dismissViewControllerAnimated_completion(false);
    settle();

    screen.window->resignKeyWindow();
    TalvorIOS_WebView_Open2("https://example.com/", 1);
    EXPECT_FALSE(screen.root->presentedViewController());
    // The hand-off to the system needs no screen.
    TalvorIOS_WebView_Open2("https://example.com/", 0);
    EXPECT_EQ(UiDriver::openedAddresses(), std::vector<std::string>{"https://example.com/"});
}

// What shows the screen hears of it exactly while it is presented: once when it goes up, once
// when Done takes it down, and once when it goes while still shown.
TEST_F(SystemBrowserTest, TheBackendShowsTheScreenWhileItIsPresented) {
    struct Recorder : talvor::SystemBrowserBackend {
        std::vector<std::string> calls;
        void browserShown(talvor::SafariViewController& b) override {
            calls.push_back("shown " + b.url().absoluteString());
        }
        void browserHidden(talvor::SafariViewController& b) override {
            calls.push_back("hidden " + b.url().absoluteString());
        }
    } recorder;
    talvor::Backend::install<talvor::SystemBrowserBackend>(&recorder);
    TalvorIOS_WebView_Open2("https://example.com/a", 1);
    TalvorIOS_WebView_Open2("https://example.com/b", 1);  // refused: one is presented
    ASSERT_TRUE(UiDriver::closeSystemBrowser());
    EXPECT_FALSE(UiDriver::closeSystemBrowser());
    TalvorIOS_WebView_Open2("https://example.com/c", 1);
    {
        auto browser = UiDriver::systemBrowser();
        ASSERT_TRUE(browser);
        screen.root->dismissViewControllerAnimated_completion(false);
    }
    settle();
    talvor::Backend::install<talvor::SystemBrowserBackend>(nullptr);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{
                                  "shown https://example.com/a", "hidden https://example.com/a",
                                  "shown https://example.com/c", "hidden https://example.com/c"}));
}

}  // namespace
