// What a person on each desktop gets: the built-in tour runs to its end on the bare X server,
// under a window manager and on Wayland (tests/CMakeLists.txt runs these cases there too), and on
// Wayland also with GTK on Xwayland.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DesktopSupport.h"

namespace {

using namespace desktop_tests;

// The tour without a script: every family, dialogs answered by the tour itself, a page, sound
// through SDL's disk driver. At most 50 s (about 12 s on an idle machine).
void runTheTour(std::vector<std::string> env) {
    TempDir dir;
    env.push_back("TALVOR_HOME=" + dir.home());
    env.push_back("SDL_AUDIODRIVER=disk");
    env.push_back("SDL_DISKAUDIOFILE=" + dir.path() + "/speaker.raw");
    env.push_back("SDL_DISKAUDIOFILEIN=/dev/zero");
    Child host({{kGameHost, "--desktop"}, env, {"TALVOR_MAIN_BUNDLE"}, {}, false});
    EXPECT_TRUE(host.waitForLine("== tour finished ==", 50000ms)) << host.output();
    EXPECT_EQ(host.wait(10000ms), 0) << host.output();
    EXPECT_EQ(host.output().find("timed out"), std::string::npos) << host.output();
}

TEST(Tour, RunsToItsEnd) {
    runTheTour({});
}

// A Wayland session with GTK told to use X11: the whole desktop on Xwayland, as with
// GDK_BACKEND=x11 or an engine's X11 window.
TEST(WaylandSession, TheTourRunsToItsEndOnXwayland) {
    ASSERT_TRUE(onWayland()) << "runs on the Wayland desktop only";
    runTheTour({"GDK_BACKEND=x11"});
}

}  // namespace
