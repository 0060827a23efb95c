// The desktop camera with GStreamer's test pattern as the camera (TALVOR_CAMERA_PIPELINE): the
// permission prompt, the camera window over the screen window, Take and the crop step giving the
// avatar files, Cancel and Escape, a refused permission, a source that fails, the preview's size
// by the source's, and the threads and files the camera leaves behind (none).
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DesktopSupport.h"
#include "platform/foundation/FileSystem.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/ui/Permissions.h"

namespace {

using namespace desktop_tests;
namespace graphics = talvor::graphics;

constexpr const char* kCamera = "Take a photo";
constexpr const char* kCropStep = "Crop the picture";
constexpr const char* kPrompt = "Would Like to Access the Camera$";
// SMPTE colour bars, 640 x 480: seven bars of 640/7 pixels across the upper two thirds.
constexpr const char* kBars =
    "videotestsrc pattern=smpte ! capsfilter caps=video/x-raw,width=640,height=480";

std::string barsOfSize(int width, int height) {
    return "videotestsrc pattern=smpte ! capsfilter caps=video/x-raw,width=" +
           std::to_string(width) + ",height=" + std::to_string(height);
}

// How many threads of the process have each name.
std::multiset<std::string> threadNames(pid_t pid) {
    std::multiset<std::string> names;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = ::opendir(tasks.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream comm(tasks + "/" + entry->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            names.insert(name);
        }
        ::closedir(dir);
    }
    return names;
}

struct Colour {
    int r, g, b;
};

Colour colourOf(const std::string& hex) {
    if (hex.size() != 7 || hex[0] != '#') return {-1, -1, -1};
    const auto part = [&](int i) { return std::stoi(hex.substr(1 + 2 * i, 2), nullptr, 16); };
    return {part(0), part(1), part(2)};
}

// The X windows inside the one with `id` (GStreamer draws the preview into one of them): id by
// size ("640x480").
std::map<std::string, std::string> innerWindows(const std::string& id) {
    const auto run = runTool({"xwininfo", "-id", id, "-tree"});
    static const std::regex child(R"(^\s+(0x[0-9a-f]+) .*\)\s+(\d+x\d+)[+-])");
    std::map<std::string, std::string> found;
    std::istringstream lines(run.output);
    std::smatch match;
    for (std::string line; std::getline(lines, line);)
        if (std::regex_search(line, match, child)) found[match[2]] = match[1];
    return found;
}

class DesktopCameraTest : public ::testing::Test {
  protected:
    std::string person() const { return dir.path() + "/person"; }
    // The camera's private folders go here: empty again once the photo is used or dropped.
    std::string scratch() const { return dir.path() + "/scratch"; }
    void SetUp() override {
        talvor::fs::makeDirectories(person(), 0700);
        talvor::fs::makeDirectories(scratch(), 0700);
    }
    std::vector<std::string> env(const std::string& source = kBars) const {
        return {"HOME=" + person(),
                "XDG_CONFIG_HOME=" + person() + "/.config",
                "XDG_DATA_HOME=" + person() + "/.local/share",
                "XDG_CACHE_HOME=" + person() + "/.cache",
                "GSETTINGS_BACKEND=memory",
                "TMPDIR=" + scratch(),
                "TALVOR_CAMERA_PIPELINE=" + source};
    }
    // The camera's permission as an earlier run decided it.
    void decide(bool granted) {
        talvor::DecidedPermissions decided;
        decided.camera = granted;
        ASSERT_TRUE(talvor::PermissionStore::write(
            dir.home() + "/Library/Preferences/talvor.permissions.plist", decided));
    }
    // No private folder of the camera's is left in the temporary folder.
    bool noPhotoLeft() const {
        DIR* folder = ::opendir(scratch().c_str());
        if (folder == nullptr) return false;
        int photos = 0;
        while (const dirent* entry = ::readdir(folder))
            if (std::string(entry->d_name).rfind("talvor-camera-", 0) == 0) ++photos;
        ::closedir(folder);
        return photos == 0;
    }
    // pick-camera with the permission granted before: the camera window with its first frame
    // drawn and the keyboard's focus; its id.
    std::string openCamera(Child& host) {
        host.send("pick-camera\n");
        const std::string id = focused(kCamera);
        // GStreamer may first build its plugin registry in the fresh home.
        if (!host.waitForLine("camera's preview shows its first frame", 20000ms)) return {};
        return id;
    }
    // Nothing reached the game and no file was written; the picker is up or gone as said.
    void expectNothingCalled(Child& host, bool pickerUp = false) {
        const std::size_t from = host.output().size();
        host.send("screen\necho after\n");
        ASSERT_TRUE(host.waitForLine("after")) << host.output();
        EXPECT_EQ(host.output().find("<- picked("), std::string::npos) << host.output();
        EXPECT_EQ(host.output().find("image-picker camera", from) != std::string::npos, pickerUp)
            << host.output();
        EXPECT_FALSE(talvor::fs::isFile(dir.home() + "/tmp/avatar_big.jpg"));
        EXPECT_TRUE(noPhotoLeft());
    }

    TempDir dir;
};

TEST_F(DesktopCameraTest, AllowedThenTakeAndChooseGiveTheBarsInTheAvatar) {
    Child host(interactiveHost(dir, env()));
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();
    const auto before = threadNames(host.pid());
    host.send("pick-camera\n");
    const std::string prompt = awaitWindow(kPrompt, 20000ms);
    ASSERT_FALSE(prompt.empty()) << host.output();
    focused(kPrompt);
    xdotool({"key", "Tab", "Return"});  // from Don't Allow to Allow
    if (!awaitNoWindow(kPrompt)) {
        // Whichever button had the focus first: Allow is the other one.
        xdotool({"key", "alt+a"});
    }
    const std::string camera = focused(kCamera);
    ASSERT_FALSE(camera.empty()) << host.output();
    const std::string screen = awaitWindow("^Talvor Demo$");
    EXPECT_EQ(transientFor(camera), screen);
    ASSERT_TRUE(host.waitForLine("camera's preview shows its first frame", 20000ms))
        << host.output();
    host.send("screen\n");
    ASSERT_TRUE(host.waitForLine("image-picker camera")) << host.output();

    xdotool({"key", "alt+t"});  // Take Photo
    ASSERT_FALSE(focused(kCropStep).empty()) << host.output();
    EXPECT_TRUE(awaitNoWindow(kCamera));
    xdotool({"key", "Return"});  // Choose: the centred square
    const auto picked = host.waitForLine("<- picked(");
    ASSERT_TRUE(picked) << host.output();
    EXPECT_NE(picked->find("\"" + dir.home() + "/tmp/avatar_big.jpg\", \"" + dir.home() +
                           "/tmp/avatar_small.jpg\""),
              std::string::npos)
        << *picked;

    // The centred 480 x 480 square of the bars: yellow, cyan, green, magenta and red across it.
    const std::map<std::string, std::pair<double, bool (*)(Colour)>> bars{
        {"yellow", {137, [](Colour c) { return c.r > 150 && c.g > 150 && c.b < 70; }}},
        {"cyan", {229, [](Colour c) { return c.r < 70 && c.g > 150 && c.b > 150; }}},
        {"green", {320, [](Colour c) { return c.r < 70 && c.g > 150 && c.b < 70; }}},
        {"magenta", {411, [](Colour c) { return c.r > 150 && c.g < 70 && c.b > 150; }}},
        {"red", {503, [](Colour c) { return c.r > 150 && c.g < 70 && c.b < 70; }}},
    };
    for (const char* name : {"avatar_big.jpg", "avatar_small.jpg"}) {
        const auto avatar = graphics::decodeImageFile(dir.home() + "/tmp/" + name);
        ASSERT_TRUE(avatar) << name;
        const auto& bitmap = avatar->bitmap;
        const double scale = bitmap.width / 480.0;
        for (const auto& [colour, bar] : bars) {
            const auto* p = bitmap.pixel(static_cast<int>((bar.first - 80) * scale),
                                         static_cast<int>(100 * scale));
            EXPECT_TRUE(bar.second(Colour{p[0], p[1], p[2]}))
                << name << " " << colour << ": " << int(p[0]) << "," << int(p[1]) << ","
                << int(p[2]);
        }
    }
    EXPECT_TRUE(awaitNoWindow(kCropStep));
    EXPECT_TRUE(noPhotoLeft()) << "the photo is removed once used";

    // The camera's threads went with its window (GStreamer's streaming threads go back to GLib's
    // shared pool, whose idle threads the camera makes end within 100 ms).
    const auto leftOver = [&] {
        const auto after = threadNames(host.pid());
        for (const auto& name : after)
            if (after.count(name) > before.count(name)) return name;
        return std::string();
    };
    std::string left = leftOver();
    for (int i = 0; i < 60 && !left.empty(); ++i) {
        std::this_thread::sleep_for(50ms);
        left = leftOver();
    }
    EXPECT_EQ(left, "") << "a thread is left";

    // Asked once: the next pick goes straight to the camera.
    ASSERT_FALSE(openCamera(host).empty()) << host.output();
    EXPECT_EQ(awaitWindow(kPrompt, 200ms), "");
    xdotool({"key", "Escape"});
    EXPECT_TRUE(awaitNoWindow(kCamera));
    host.send("quit\n");
    EXPECT_EQ(host.wait(), 0) << host.output();
}

TEST_F(DesktopCameraTest, CancelAndEscapeCallNothing) {
    decide(true);
    Child host(interactiveHost(dir, env()));
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();
    for (const char* key : {"alt+c", "Escape"}) {
        ASSERT_FALSE(openCamera(host).empty()) << key << "\n" << host.output();
        xdotool({"key", key});
        EXPECT_TRUE(awaitNoWindow(kCamera)) << key;
        expectNothingCalled(host);
    }
    host.send("quit\n");
    EXPECT_EQ(host.wait(), 0) << host.output();
}

// Up to 1280 x 720 the preview is the source's frame as it comes (no scaling: an area of its size
// on screen); a larger frame is scaled down into 1280 x 720, keeping its shape. Either way the
// whole frame is shown: the bars' grey at its left edge, their blue at its right.
TEST_F(DesktopCameraTest, ThePreviewIsTheFrameUpTo1280By720) {
    decide(true);
    const struct {
        int width, height;
        std::string preview;
    } sources[] = {
        {640, 480, "640x480"},
        {1280, 720, "1280x720"},
        {1920, 1080, "1280x720"},
        {1600, 1000, "1152x720"},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.preview + " from " + std::to_string(source.width) + "x" +
                     std::to_string(source.height));
        Child host(interactiveHost(dir, env(barsOfSize(source.width, source.height))));
        ASSERT_TRUE(host.waitForLine("type help")) << host.output();
        const std::string camera = openCamera(host);
        ASSERT_FALSE(camera.empty()) << host.output();
        std::map<std::string, std::string> inner = innerWindows(camera);
        for (int i = 0; i < 100 && inner.count(source.preview) == 0; ++i) {
            std::this_thread::sleep_for(50ms);
            inner = innerWindows(camera);
        }
        ASSERT_EQ(inner.count(source.preview), 1u)
            << runTool({"xwininfo", "-id", camera, "-tree"}).output;

        const std::string shot = dir.path() + "/preview.png";
        const int right = std::stoi(source.preview) - 6;
        const auto edgesShown = [&] {
            if (runTool({"import", "-window", inner[source.preview], shot}).status != 0)
                return false;
            const Colour grey = colourOf(pixel(shot, 5, 20));
            const Colour blue = colourOf(pixel(shot, right, 20));
            return grey.r > 150 && grey.g > 150 && grey.b > 150 && blue.r < 70 && blue.g < 70 &&
                   blue.b > 150;
        };
        bool shown = edgesShown();
        for (int i = 0; i < 20 && !shown; ++i) {
            std::this_thread::sleep_for(50ms);
            shown = edgesShown();
        }
        EXPECT_TRUE(shown) << pixel(shot, 5, 20) << " " << pixel(shot, right, 20);

        xdotool({"key", "Escape"});
        EXPECT_TRUE(awaitNoWindow(kCamera));
        host.send("quit\n");
        EXPECT_EQ(host.wait(), 0) << host.output();
    }
}

TEST_F(DesktopCameraTest, RefusedPermissionShowsNoWindow) {
    decide(false);
    Child host(interactiveHost(dir, env()));
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();
    host.send("pick-camera\n");
    ASSERT_TRUE(host.waitForLine("camera's permission is refused")) << host.output();
    EXPECT_EQ(awaitWindow(kCamera, 300ms), "");
    EXPECT_EQ(awaitWindow(kPrompt, 10ms), "");
    expectNothingCalled(host);
    host.send("quit\n");
    EXPECT_EQ(host.wait(), 0) << host.output();
}

TEST_F(DesktopCameraTest, AFailingSourceLeavesTakeDisabled) {
    decide(true);
    // A few frames, then an error from the stream.
    Child host(interactiveHost(dir, env(std::string(kBars) + " ! identity error-after=10")));
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();
    ASSERT_FALSE(openCamera(host).empty()) << host.output();
    ASSERT_TRUE(host.waitForLine("the camera stopped", 10000ms)) << host.output();
    focused(kCamera);
    xdotool({"key", "alt+t"});
    EXPECT_EQ(awaitWindow(kCropStep, 500ms), "");
    expectNothingCalled(host, true);
    // Cancel still works.
    xdotool({"key", "alt+c"});
    EXPECT_TRUE(awaitNoWindow(kCamera));
    expectNothingCalled(host);
    host.send("quit\n");
    EXPECT_EQ(host.wait(), 0) << host.output();
}

}  // namespace
