/*
 * Helpers for the desktop tests that run X and ImageMagick tools through runTool and parse their
 * text output. The waiting helpers poll with short sleeps until a deadline or a fixed number of
 * tries. GameHost is always started with TALVOR_HOME set to the case's home and TALVOR_MAIN_BUNDLE
 * removed. Pointer and key commands go through toInput, which picks the display input is sent to.
 */
#include "DesktopSupport.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace desktop_tests {

const std::string kGameHost = std::string(TALVOR_APP_DIR) + "/GameHost";

std::string session() {
    // An unset or empty variable falls back to the bare X session.
    const char* name = std::getenv("TALVOR_TEST_SESSION");
    return name != nullptr && *name != '\0' ? name : "x11";
}

bool onWayland() {
    return session() == "wayland";
}

namespace {

// xdotool's input commands, sent to the server input goes to.
std::vector<std::string> toInput(std::vector<std::string> args) {
    // When the variable is set and not empty, the command runs under env with that DISPLAY, e.g.
    // {"xdotool","click","1"} with ":5" becomes {"env","DISPLAY=:5","xdotool","click","1"};
    // otherwise the arguments come back unchanged.
    const char* display = std::getenv("TALVOR_TEST_INPUT_DISPLAY");
    if (display != nullptr && *display != '\0')
        args.insert(args.begin(), {"env", std::string("DISPLAY=") + display});
    return args;
}

}  // namespace

TempDir::TempDir() : talvor::testing::TempDir("desktop-") {
    // The base class makes the "desktop-" folder; the home inside it is made here so it exists
    // before GameHost is pointed at it.
    std::filesystem::create_directories(home());
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

ChildOptions interactiveHost(const TempDir& dir, std::vector<std::string> env) {
    env.push_back("TALVOR_HOME=" + dir.home());
    // Fields in ChildOptions order: the command, env, TALVOR_MAIN_BUNDLE unset, no initial input,
    // and standard input kept open so send() can write commands.
    return {{kGameHost, "--desktop", "--interactive"}, env, {"TALVOR_MAIN_BUNDLE"}, {}, true};
}

int runHostScript(const TempDir& dir, const std::string& script, std::vector<std::string> env,
                  std::string* output) {
    writeFile(dir.path() + "/script.txt", script);
    env.push_back("TALVOR_HOME=" + dir.home());
    Child host({{kGameHost, "--desktop", "--script", dir.path() + "/script.txt"},
                env,
                {"TALVOR_MAIN_BUNDLE"},
                {},
                false});
    // The output is copied whether or not the host ended in time; a host killed on time-out gives
    // -1.
    const int status = host.wait(15000ms);
    *output = host.output();
    return status;
}

PngSize pngSize(const std::string& path) {
    const std::string bytes = readFile(path);
    // Width and height are the big-endian words at offsets 16 and 20 (the IHDR chunk), so 24 bytes
    // are needed; a short or non-PNG file gives 0 x 0.
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {};
    auto be32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i)
            v = v << 8 | static_cast<std::uint8_t>(bytes[at + i]);
        return v;
    };
    return {be32(16), be32(20)};
}

std::string pixel(const std::string& png, int x, int y) {
    const auto run =
        runTool({"convert", png, "-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y),
                 "-depth", "8", "txt:-"});
    // The search starts after the first line so the header is skipped; the 7 characters are "#"
    // and six hex digits, and when none is found the whole output is returned so a failed
    // expectation shows it.
    const auto hash = run.output.find('#', run.output.find('\n'));
    return hash == std::string::npos ? run.output : run.output.substr(hash, 7);
}

int colourCount(const std::string& png, const std::string& area) {
    const auto run = runTool({"convert", png, "-crop", area, "-format", "%k", "info:"});
    // "%k" prints the number of distinct colours; output that is not a number gives 0.
    return std::atoi(run.output.c_str());
}

std::string windowGeometry(const std::string& title) {
    // Anchored so "Talvor Demo" does not also match longer titles; hidden windows count too.
    const auto ids = windowIds("^" + title + "$", false);
    if (ids.empty()) return "no window titled " + title;
    const auto geometry = runTool({"xdotool", "getwindowgeometry", ids.front()});
    const auto at = geometry.output.find("Geometry: ");
    if (at == std::string::npos) return geometry.output;
    // Skips the 10 characters of "Geometry: " and reads up to the next space, e.g. "390x844".
    std::istringstream size(geometry.output.substr(at + 10));
    std::string text;
    size >> text;
    return text;
}

std::string awaitGeometry(const std::string& title, const std::string& expected) {
    std::string seen;
    // 100 tries 20 ms apart, plus the time each xdotool run takes.
    for (int i = 0; i < 100; ++i) {
        seen = windowGeometry(title);
        if (seen == expected) break;
        std::this_thread::sleep_for(20ms);
    }
    return seen;
}

Handler installHandler(const std::string& folder, const std::vector<std::string>& mimeTypes) {
    const Handler h{folder + "/data", folder + "/config", folder + "/received.txt"};
    std::filesystem::create_directories(h.dataHome + "/applications");
    std::filesystem::create_directories(h.configHome);
    const std::string script = folder + "/handler.sh";
    // The script appends its first argument as one line to the quoted `received` path.
    writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + h.received + "'\n");
    ::chmod(script.c_str(), 0755);
    std::string types, defaults;
    for (const auto& type : mimeTypes) {
        types += type + ";";
        // Each type adds "type;" to MimeType and its own default line, e.g. {"text/plain"} gives
        // "MimeType=text/plain;".
        defaults += type + "=talvor-test-handler.desktop\n";
    }
    writeFile(h.dataHome + "/applications/talvor-test-handler.desktop",
              "[Desktop Entry]\nType=Application\nName=Talvor test handler\nExec=" + script +
                  " %u\nMimeType=" + types + "\nNoDisplay=true\n");
    writeFile(h.configHome + "/mimeapps.list", "[Default Applications]\n" + defaults);
    return h;
}

std::vector<std::string> windowIds(const std::string& pattern, bool visibleOnly) {
    // A window that goes while xdotool walks the tree makes it print an X error into the same
    // output ("X Error of failed request: BadWindow", then lines with numbers in them): an id is
    // a line of digits alone.
    std::vector<std::string> search{"xdotool", "search", "--name", pattern};
    // The flag goes after "search" and before "--name".
    if (visibleOnly) search.insert(search.begin() + 2, "--onlyvisible");
    std::istringstream lines(runTool(search, 1000ms).output);
    std::vector<std::string> ids;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() &&
            std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; }))
            ids.push_back(line);
    }
    return ids;
}

std::string awaitWindow(const std::string& pattern, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        // The do-while looks at least once even when `limit` is zero.
        if (const auto ids = windowIds(pattern); !ids.empty()) return ids.front();
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}

bool awaitNoWindow(const std::string& pattern) {
    // 250 tries 20 ms apart make the 5 s bound.
    for (int i = 0; i < 250; ++i) {
        if (windowIds(pattern).empty()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

std::string focused(const std::string& pattern) {
    std::string id = awaitWindow(pattern);
    if (id.empty()) return id;
    // The focus may be asked for while the window that had it is still going away, or the
    // window may be replaced by a newer one of the same name: each try looks the window up
    // again (the topmost of that name) and accepts the focus on it whichever way xdotool
    // reports it (its client window, or the raw X focus).
    std::string tried, now, raw;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    do {
        // The last id is the topmost; when none is found now, the previous id is tried again.
        if (const auto ids = windowIds(pattern); !ids.empty()) id = ids.back();
        tried = runTool({"xdotool", "windowfocus", id}, 1000ms).output;
        now = runTool({"xdotool", "getwindowfocus"}).output;
        raw = runTool({"xdotool", "getwindowfocus", "-f"}).output;
        // xdotool prints the id followed by a newline, so both readings are compared with that.
        if (now == id + "\n" || raw == id + "\n") return id;
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    // After 10 s the failure is recorded but the id is still returned, so the test goes on.
    ADD_FAILURE() << "the window " << pattern << " (" << id << ") never took the focus: "
                  << "the focus is on " << now << " (raw " << raw
                  << "); windowfocus said: " << tried
                  << "\nwindows: " << runTool({"xwininfo", "-root", "-children"}, 1000ms).output;
    return id;
}

void xdotool(std::vector<std::string> args) {
    // Only the mouse, key, click and type commands are sent to the input display; searches and
    // queries use the default one.
    const bool input =
        !args.empty() && (args.front().starts_with("mouse") || args.front().starts_with("key") ||
                          args.front() == "click" || args.front() == "type");
    args.insert(args.begin(), "xdotool");
    const auto run = runTool(input ? toInput(args) : args);
    EXPECT_EQ(run.status, 0) << run.output;
}

Placement placement(const std::string& id) {
    // xwininfo's absolute corner: xdotool adds a window manager's frame offset to it once more.
    const auto run = runTool({"xwininfo", "-id", id});
    Placement p;
    // When xwininfo fails, every field stays 0.
    if (run.status != 0) return p;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        // The value is the number after the colon; the key must end in two spaces then Width or
        // Height, as xwininfo's indented size lines do.
        const int value = std::atoi(line.c_str() + colon + 1);
        const auto key = line.substr(0, colon);
        if (key.ends_with("Absolute upper-left X")) p.x = value;
        if (key.ends_with("Absolute upper-left Y")) p.y = value;
        if (key.ends_with("  Width")) p.width = value;
        if (key.ends_with("  Height")) p.height = value;
    }
    return p;
}

Placement awaitPlacement(const std::string& id, const Placement& expected,
                         std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    Placement seen = placement(id);
    // The placement is read once before the deadline is checked, so at least one reading is always
    // returned.
    while (!(seen == expected) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        seen = placement(id);
    }
    return seen;
}

std::string transientFor(const std::string& id) {
    const auto run = runTool({"xprop", "-id", id, "WM_TRANSIENT_FOR"});
    // The id follows "# " as a hex number; stoul in base 16 accepts the "0x" prefix and the result
    // is given in decimal like xdotool's ids, e.g. 0x1a00003 becomes 27262979.
    const auto hash = run.output.find("# 0x");
    if (hash == std::string::npos) return {};
    return std::to_string(std::stoul(run.output.substr(hash + 2), nullptr, 16));
}

void clickAt(int x, int y) {
    // --sync waits until the pointer has arrived before clicking; the exit status is not checked.
    runTool(toInput(
        {"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"}));
}

void clickDialogButton(const std::string& id, int index, int count) {
    const Placement p = placement(id);
    // Without a size the buttons cannot be placed; the assertion ends this function.
    ASSERT_GT(p.width, 0) << "no geometry for window " << id;
    // Each button takes width/count and the click lands in its centre 16 px above the bottom edge,
    // e.g. width 300, count 2, index 1 gives x + 900/4 = x + 225.
    clickAt(p.x + p.width * (2 * index + 1) / (2 * count), p.y + p.height - 16);
}

}  // namespace desktop_tests
