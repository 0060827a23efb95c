// What a person on each desktop gets: the built-in tour runs to its end on the bare X server,
// under a window manager and on Wayland (tests/CMakeLists.txt runs these cases there too), and on
// Wayland also with GTK on Xwayland; a game on native Wayland keeps the plugin's own screen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DesktopSupport.h"
#include "PageServer.h"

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

// The first page after two seconds of rest: GDK's Wayland source holds a read intent on its
// connection between the loop's prepare and check, and the web engine's start reads that
// connection (a page opened as the first command never rested).
TEST(Pages, OneOpensAfterAnIdleMomentAndShows) {
    TempDir dir;
    PageServer server(
        std::map<std::string, std::string>{{"/rested.html",
                                            "<!DOCTYPE html><title>Rested</title>"
                                            "<body style=\"margin:0;background:#00ff00\">"}});
    Child host(interactiveHost(dir));
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();
    host.send("splash-wait\nsleep 2000\nweb-open " + server.url("/rested.html") + "\n");
    bool shown = false;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!shown && std::chrono::steady_clock::now() < deadline) {
        host.send("web-state\n");
        const auto line = host.waitForLine("= browser", 5000ms);
        shown = line && line->find("\"Rested\"") != std::string::npos;
        if (!shown) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(shown) << host.output();
    // The page itself, below the browser's bar, once the progress line faded.
    std::string colour;
    for (int i = 0; i < 50 && colour != "#00FF00"; ++i) {
        host.send("screenshot " + dir.path() + "/page.png\n");
        ASSERT_TRUE(host.waitForLine("= screenshot")) << host.output();
        colour = pixel(dir.path() + "/page.png", 195, 600);
        if (colour != "#00FF00") std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(colour, "#00FF00");
    host.send("quit\n");
    EXPECT_EQ(host.wait(10000ms), 0) << host.output();
}

// A Wayland session with GTK told to use X11: the whole desktop on Xwayland, as with
// GDK_BACKEND=x11 or an engine's X11 window.
TEST(WaylandSession, TheTourRunsToItsEndOnXwayland) {
    ASSERT_TRUE(onWayland()) << "runs on the Wayland desktop only";
    runTheTour({"GDK_BACKEND=x11"});
}

}  // namespace

namespace {

// Where the compositor shows something of `colour` ("#RRGGBB"), in the outer server's
// coordinates: a point of it that no other window covers, as a screenshot of the whole output
// shows it. Empty when none.
std::optional<std::pair<int, int>> onOutput(const std::string& colour, const std::string& shot) {
    const char* input = std::getenv("TALVOR_TEST_INPUT_DISPLAY");
    runTool(
        {"env", std::string("DISPLAY=") + (input ? input : ""), "import", "-window", "root", shot});
    // The box around every pixel of that colour, then points inside it that have it.
    const auto box = runTool({"convert", shot, "-fill", "black", "+opaque", colour, "-trim",
                              "-format", "%w %h %X %Y", "info:"});
    int w = 0, h = 0, x = 0, y = 0;
    if (std::sscanf(box.output.c_str(), "%d %d %d %d", &w, &h, &x, &y) != 4 || w < 40 || h < 40)
        return std::nullopt;
    for (const auto& [px, py] : {std::pair{x + 10, y + 10}, std::pair{x + w - 10, y + 10},
                                 std::pair{x + 10, y + h - 10}, std::pair{x + w - 10, y + h - 10}})
        if (pixel(shot, px, py) == colour) return std::pair{px, py};
    return std::nullopt;
}

}  // namespace

// A game on native Wayland (SDL's Wayland driver) has no X11 window to hand over: the plugin
// shows its own screen window, and its dialogs are modal to that window.
TEST(WaylandSession, ANativeWaylandGameKeepsThePluginsOwnScreenAndDialogsModalToIt) {
    ASSERT_TRUE(onWayland()) << "runs on the Wayland desktop only";
    TempDir dir;
    Child game({{TALVOR_SDL_HOST},
                {std::string("TALVOR_MAIN_BUNDLE=") + TALVOR_APP_DIR, "TALVOR_HOME=" + dir.home(),
                 "SDL_VIDEODRIVER=wayland", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILEIN=/dev/zero",
                 "SDL_DISKAUDIOFILE=/dev/null"},
                {},
                {},
                false});
    ASSERT_TRUE(game.waitForLine("attached", 10s)) << game.output();
    EXPECT_EQ(game.output().find("window: "), std::string::npos) << game.output();
    const std::string screen = awaitWindow("^Talvor Demo$");
    ASSERT_FALSE(screen.empty()) << game.output();
    EXPECT_EQ(windowGeometry("Talvor Demo"), "390x844");

    // The game's own background, where the compositor shows it: a click gives it the keyboard.
    std::optional<std::pair<int, int>> at;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!(at = onOutput("#142846", dir.path() + "/output.png")) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(at) << "the game's window is not on the output";
    clickAt(at->first, at->second);
    xdotool({"key", "d"});
    const std::string dialog = awaitWindow("^Leave the match\\?$");
    ASSERT_FALSE(dialog.empty()) << game.output();
    EXPECT_EQ(transientFor(dialog), screen);
    // The compositor gave the new dialog the keyboard; its first button, Stay, has the focus.
    xdotool({"key", "Return"});
    EXPECT_TRUE(game.waitForLine("callback: cancel")) << game.output();
    clickAt(at->first, at->second);
    xdotool({"key", "Escape"});
    EXPECT_EQ(game.wait(10s), 0) << game.output();
}

// A game drawing through EGL on native Wayland: the web engine starts on the game's thread,
// inside the pump, and makes its own EGL context current there; after every pump the game's
// context is current again (else its next eglSwapBuffers fails and its window stops updating).
TEST(WaylandSession, AGameDrawingThroughEglKeepsItsContextAcrossPumps) {
    ASSERT_TRUE(onWayland()) << "runs on the Wayland desktop only";
    TempDir dir;
    PageServer server(std::map<std::string, std::string>{
        {"/page.html", "<!DOCTYPE html><title>Page</title><body style=\"background:#00ff00\">"}});
    // The keys come from the game's own script: what is under test is the graphics state across
    // pumps, not the compositor's keyboard focus (weston may give it to another window).
    Child game(
        {{TALVOR_SDL_HOST, "--frames", "400", "--keys", "20:b,300:w", server.url("/page.html")},
         {std::string("TALVOR_MAIN_BUNDLE=") + TALVOR_APP_DIR, "TALVOR_HOME=" + dir.home(),
          "SDL_VIDEODRIVER=wayland", "SDL_RENDER_DRIVER=opengles2", "GDK_BACKEND=wayland",
          "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILEIN=/dev/zero", "SDL_DISKAUDIOFILE=/dev/null"},
         {},
         {},
         false});
    const auto drawing = game.waitForLine("drawing: ", 10s);
    ASSERT_TRUE(drawing) << game.output();
    if (drawing->find("opengles2 on wayland") == std::string::npos)
        GTEST_SKIP() << "no EGL drawing here: " << *drawing;
    ASSERT_TRUE(game.waitForLine("attached")) << game.output();
    ASSERT_TRUE(game.waitForLine("browser: http", 20s)) << game.output();
    bool requested = false;
    for (int i = 0; i < 500 && !requested; ++i) {
        for (const auto& path : server.requested())
            requested = requested || path == "/page.html";
        if (!requested) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(requested);
    // Many pumps later: the browser closed by a key the game reads in its own loop.
    EXPECT_TRUE(game.waitForLine("browser: closed", 30s)) << game.output();
    EXPECT_EQ(game.wait(30s), 0) << game.output();
    EXPECT_EQ(game.output().find("graphics: "), std::string::npos) << game.output();
}
