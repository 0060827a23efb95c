// Choosing the backend and looking families up. Every process here stays headless: none may map
// a toolkit or a sound library, whatever TALVOR_BACKEND says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioRecorder.h"
#include "platform/foundation/Log.h"
#include "platform/person/ManualClock.h"
#include "platform/person/ScreenDriver.h"
#include "platform/runtime/Backend.h"
#include "platform/system/Pasteboard.h"
#include "platform/system/PasteboardBackend.h"
#include "platform/ui/ScreenBackend.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "support/TestApp.h"

namespace {

using talvor::Backend;
using talvor::BackendKind;

// Shared objects of a desktop that a headless process must never have mapped.
std::vector<std::string> toolkitMappings() {
    // Reads this process's map of loaded files, one mapping per line. A line that matches several
    // names is collected once for each.
    std::ifstream maps("/proc/self/maps");
    std::vector<std::string> found;
    std::string line;
    while (std::getline(maps, line)) {
        for (const char* name :
             {"libgtk-3", "libgdk-3", "libwebkit2gtk", "libSDL2", "libTalvorDesktop"}) {
            if (line.find(name) != std::string::npos) found.push_back(line);
        }
    }
    return found;
}

// A family as a later one plugs in.
class ChimeBackend {
  public:
    // The family key under which the registry looks this type up.
    static constexpr std::string_view kBackendFamily = "test-chime";
    static ChimeBackend& headless();
    virtual ~ChimeBackend() = default;
    virtual std::string ring() = 0;
};

class SilentChime : public ChimeBackend {
  public:
    std::string ring() override { return "silent"; }
};

class LoudChime : public ChimeBackend {
  public:
    std::string ring() override { return "loud"; }
};

ChimeBackend& ChimeBackend::headless() {
    // A function-local static, so every call returns the same object.
    static SilentChime chime;
    return chime;
}

TEST(BackendRegistry, FamilyIsHeadlessUntilABackendInstallsIt) {
    // Before install nothing is registered, and get() falls back to headless().
    EXPECT_EQ(Backend::installed<ChimeBackend>(), nullptr);
    EXPECT_EQ(Backend::get<ChimeBackend>().ring(), "silent");
    // Static, so the installed pointer stays valid after the test ends.
    static LoudChime loud;
    Backend::install<ChimeBackend>(&loud);
    EXPECT_EQ(Backend::installed<ChimeBackend>(), &loud);
    EXPECT_EQ(Backend::get<ChimeBackend>().ring(), "loud");
    // Other families are untouched.
    EXPECT_EQ(Backend::installed<talvor::AudioBackend>(), nullptr);
    EXPECT_EQ(&Backend::get<talvor::AudioBackend>(), &talvor::AudioBackend::headless());
}

TEST(HeadlessBackend, EveryFamilyWorksWithoutMappingAToolkit) {
    talvor::testing::TestApp app;
    talvor::testing::ManualClock clock;
    Backend::activateFromEnvironment();  // TALVOR_BACKEND=headless under CTest
    ASSERT_EQ(Backend::active(), BackendKind::Headless);

    talvor::Window window;
    // appendLine splits on the newline, giving two lines.
    auto text = std::make_shared<talvor::TextView>(window.bounds());
    window.addSubview(text);
    text->appendLine("first\nsecond");
    EXPECT_EQ(text->lines(), (std::deque<std::string>{"first", "second"}));
    std::string error;
    // Screenshots are refused headless, with an error that says so.
    EXPECT_FALSE(talvor::person::ScreenDriver::writeScreenshot(app.root() + "/s.png", &error));
    EXPECT_NE(error.find("headless"), std::string::npos);

    talvor::Pasteboard::generalPasteboard().setString("kept in process");
    EXPECT_EQ(talvor::Pasteboard::generalPasteboard().string(), "kept in process");

    auto recorder =
        talvor::AudioRecorder::initWithURL_settings_error(app.root() + "/r.caf", {}, nullptr);
    ASSERT_TRUE(recorder && recorder->record());
    clock.advance(std::chrono::milliseconds(100));
    recorder->stop();
    auto speaker = Backend::get<talvor::AudioBackend>().openSpeaker(8000, 1, &error);
    ASSERT_TRUE(speaker);
    // The headless speaker reports no lead.
    EXPECT_EQ(speaker->lead(), talvor::Clock::duration::zero());

    // Using every family above must not have loaded any toolkit library.
    EXPECT_EQ(toolkitMappings(), std::vector<std::string>{});
}

// TALVOR_BACKEND as a person might set it, in a process without a display.
struct Choice {
    const char* name;
    const char* value;   // nullptr: unset
    const char* logged;  // "" when nothing is logged
};

class BackendChoice : public ::testing::TestWithParam<Choice> {};

TEST_P(BackendChoice, StaysHeadlessAndSaysWhy) {
    // The variable is set or removed per case, and both display variables are removed, so a
    // desktop is never available.
    if (GetParam().value != nullptr)
        ::setenv("TALVOR_BACKEND", GetParam().value, 1);
    else
        ::unsetenv("TALVOR_BACKEND");
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    talvor::LogCapture log;
    Backend::activateFromEnvironment();
    Backend::activateFromEnvironment();  // once per process: the second call says nothing more

    EXPECT_EQ(Backend::active(), BackendKind::Headless);
    const std::string expected = GetParam().logged;
    // At most one line is logged, and only for a value that cannot be honoured.
    EXPECT_EQ(log.lines(),
              expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected});
    EXPECT_EQ(toolkitMappings(), std::vector<std::string>{});
    // Asking for the desktop later fails the same way (or, after another choice, plainly).
    std::string whyNot;
    // A later request for the desktop also fails and must give a reason.
    EXPECT_FALSE(Backend::activateDesktop(&whyNot));
    EXPECT_FALSE(whyNot.empty());
}

// Each case's `name` becomes the instantiated test's name.
INSTANTIATE_TEST_SUITE_P(
    Values, BackendChoice,
    ::testing::Values(
        Choice{"Unset", nullptr, ""}, Choice{"Empty", "", ""}, Choice{"Headless", "headless", ""},
        Choice{"DesktopWithoutDisplay", "desktop",
               "platform: TALVOR_BACKEND=desktop: no display to show the screen on (neither "
               "DISPLAY nor WAYLAND_DISPLAY is set); staying headless"},
        Choice{"Unknown", "Desktop",
               "platform: TALVOR_BACKEND=\"Desktop\" names no backend (headless, desktop); "
               "staying headless"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
