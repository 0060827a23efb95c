// What the desktop test files share: a temporary home, GameHost runs on the desktop, and reading
// back what the X server shows (window geometry, pixels of a screenshot).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Child.h"
#include "support/TempDir.h"

namespace desktop_tests {

extern const std::string kGameHost;

// The desktop xvfb.sh started for this case: "x11" (bare), "wm" (under a window manager) or
// "wayland" (a compositor; X programs on its Xwayland). Only X windows are seen by xdotool and
// xprop; on Wayland the programs' own windows are not.
std::string session();
bool onWayland();

// A private folder for one case, with an app home in it; removed at the end.
class TempDir : public talvor::testing::TempDir {
  public:
    TempDir();
    std::string home() const { return path() + "/home"; }
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// A GameHost on the desktop, taking commands on its standard input.
ChildOptions interactiveHost(const TempDir& dir, std::vector<std::string> env = {});
// A GameHost on the desktop running a script to its end (at most 15 s); its exit status.
int runHostScript(const TempDir& dir, const std::string& script, std::vector<std::string> env,
                  std::string* output);

struct PngSize {
    std::uint32_t width = 0, height = 0;
};
PngSize pngSize(const std::string& path);
// "#RRGGBB" of one pixel, as ImageMagick reads the file.
std::string pixel(const std::string& png, int x, int y);
// How many colours the area ("WxH+X+Y") of the picture holds.
int colourCount(const std::string& png, const std::string& area);

// A private desktop (its own XDG data and configuration folders, given to GameHost as
// XDG_DATA_HOME and XDG_CONFIG_HOME) whose default handler for each of `mimeTypes`
// ("x-scheme-handler/mailto", "text/plain") is a script that appends its argument to `received`.
struct Handler {
    std::string dataHome, configHome, received;
    std::vector<std::string> env() const {
        return {"XDG_DATA_HOME=" + dataHome, "XDG_CONFIG_HOME=" + configHome};
    }
};
Handler installHandler(const std::string& folder, const std::vector<std::string>& mimeTypes);

// "390x844" for the window titled exactly `title`, as the X server has it.
std::string windowGeometry(const std::string& title);
// Polls (bounded) until the window has that geometry; gives the last one seen.
std::string awaitGeometry(const std::string& title, const std::string& expected);

// Windows by the regular expression `pattern` over their titles (xdotool's search), visible
// ones only unless asked. windowIds gives their ids now, topmost last; awaitWindow polls until
// one is mapped (at most `limit`) and gives its id, or empty; awaitNoWindow polls (at most 5 s)
// until none is left; focused waits for the window and asks for the keyboard's focus until it has
// it (a window just mapped may not take it yet).
std::vector<std::string> windowIds(const std::string& pattern, bool visibleOnly = true);
std::string awaitWindow(const std::string& pattern,
                        std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
bool awaitNoWindow(const std::string& pattern);
std::string focused(const std::string& pattern);
// Runs xdotool with `args`; a failure fails the test. Pointer and key commands go where input
// goes (see clickAt).
void xdotool(std::vector<std::string> args);

// Where a window is on the screen (its top left corner) and its size, as xdotool reads them;
// all 0 when the window is not there.
struct Placement {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Placement&, const Placement&) = default;
};
Placement placement(const std::string& id);
// Polls (bounded, at most `limit`) until the window is at `expected`; gives the last placement
// seen.
Placement awaitPlacement(const std::string& id, const Placement& expected,
                         std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
// The window the one with `id` is transient for (xprop's WM_TRANSIENT_FOR), as a decimal id;
// empty when none.
std::string transientFor(const std::string& id);
// A real pointer click: the pointer moves there and the button goes down and up. Input goes to
// the server the person's devices are on (on Wayland, the one the compositor draws into).
void clickAt(int x, int y);
// Dialogs lay their buttons along the bottom edge, sharing the width in order: clicks the
// `index`th of `count`.
void clickDialogButton(const std::string& id, int index, int count);

}  // namespace desktop_tests
