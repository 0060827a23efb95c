// The picture families on a real desktop: the file chooser and the crop step driven by real X
// input (xdotool), the avatar files they produce, the missing camera, and the album folder in the
// person's Pictures folder. Each GameHost runs with a person's home of its own whose Pictures
// folder (XDG user dirs) is a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DesktopSupport.h"
#include "platform/foundation/FileSystem.h"
#include "platform/graphics/ImageCodec.h"

namespace {

using namespace desktop_tests;
namespace graphics = talvor::graphics;

constexpr const char* kChooser = "^Choose a picture$";
constexpr const char* kCropStep = "^Crop the picture$";

struct Rgba {
    int r, g, b;
};
Rgba at(const graphics::Bitmap& bitmap, int x, int y) {
    const auto* p = bitmap.pixel(x, y);
    return {p[0], p[1], p[2]};
}
bool isRed(Rgba c) {
    return c.r > 200 && c.g < 60 && c.b < 60;
}
bool isBlue(Rgba c) {
    return c.b > 200 && c.r < 60 && c.g < 60;
}

// A picture that is red where `red(x, y)` holds and blue elsewhere.
template <class Where>
graphics::Bitmap redWhere(int width, int height, Where red) {
    graphics::Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto* p = bitmap.pixel(x, y);
            const bool isRedHere = red(x, y);
            p[0] = isRedHere ? 255 : 0;
            p[1] = 0;
            p[2] = isRedHere ? 0 : 255;
            p[3] = 255;
        }
    return bitmap;
}

class DesktopPicture : public ::testing::Test {
  protected:
    void SetUp() override {
        // The person's Pictures folder as their desktop configures it.
        talvor::fs::makeDirectories(person() + "/.config", 0700);
        talvor::fs::makeDirectories(pictures(), 0700);
        writeFile(person() + "/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
        // Left half red, right half blue: which part a crop took shows in its colours.
        const auto halves = redWhere(400, 200, [](int x, int) { return x < 200; });
        const auto png = graphics::encodePng(halves);
        ASSERT_TRUE(png);
        writeFile(pictures() + "/halves.png", std::string(png->begin(), png->end()));
        // A photo taken turned: stored upright it is red above blue; shown as its EXIF
        // orientation says (a quarter turn clockwise) it is blue on the left, red on the right.
        const auto turned = redWhere(200, 400, [](int, int y) { return y < 200; });
        const auto jpeg = graphics::encodeJpeg(turned, 95, graphics::Orientation::Right);
        ASSERT_TRUE(jpeg);
        writeFile(pictures() + "/turned.jpg", std::string(jpeg->begin(), jpeg->end()));
    }

    std::string person() const { return dir.path() + "/person"; }
    std::string pictures() const { return person() + "/Bilder"; }
    std::vector<std::string> env() const {
        // GSETTINGS_BACKEND: the chooser keeps its settings in memory, not in a dconf that
        // would need a session bus.
        return {"HOME=" + person(), "XDG_CONFIG_HOME=" + person() + "/.config",
                "XDG_DATA_HOME=" + person() + "/.local/share",
                "XDG_CACHE_HOME=" + person() + "/.cache", "GSETTINGS_BACKEND=memory"};
    }

    // pick-photo, then the file `name` typed into the chooser's location (relative: to the
    // folder the chooser shows). Leaves the crop step up with the keyboard's focus; its id.
    std::string chooseInChooser(Child& host, const std::string& name) {
        host.send("pick-photo\n");
        if (focused(kChooser).empty()) return {};
        xdotool({"key", "ctrl+l"});
        xdotool({"type", "--delay", "5", name});
        xdotool({"key", "Return"});
        if (!awaitNoWindow(kChooser)) return {};
        return focused(kCropStep);
    }

    std::optional<graphics::DecodedImage> avatar(const std::string& name) const {
        return graphics::decodeImageFile(dir.home() + "/tmp/" + name);
    }

    TempDir dir;
};

TEST_F(DesktopPicture, ChooserInPicturesAndCropStepGiveTheCentredSquare) {
    Child host(interactiveHost(dir, env()));
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();
    // A bare name resolves against the folder the chooser opened in: the Pictures folder.
    ASSERT_FALSE(chooseInChooser(host, "halves.png").empty()) << host.output();
    host.send("screen\n");
    ASSERT_TRUE(host.waitForLine("image-picker library editing")) << host.output();
    xdotool({"key", "Return"});  // Choose

    const auto picked = host.waitForLine("<- picked(");
    ASSERT_TRUE(picked) << host.output();
    EXPECT_NE(picked->find("<- picked(\"" + dir.home() + "/tmp/avatar_big.jpg\", \"" + dir.home() +
                           "/tmp/avatar_small.jpg\")"),
              std::string::npos)
        << *picked;
    EXPECT_TRUE(awaitNoWindow(kCropStep));
    const auto big = avatar("avatar_big.jpg");
    const auto small = avatar("avatar_small.jpg");
    ASSERT_TRUE(big && small);
    EXPECT_EQ(big->bitmap.width, 256);
    EXPECT_EQ(big->bitmap.height, 256);
    EXPECT_EQ(small->bitmap.width, 64);
    EXPECT_EQ(small->bitmap.height, 64);
    // The middle of the picture: red on the left of the avatar, blue on the right.
    EXPECT_TRUE(isRed(at(big->bitmap, 20, 128)));
    EXPECT_TRUE(isBlue(at(big->bitmap, 235, 128)));
    EXPECT_TRUE(isRed(at(small->bitmap, 5, 32)));
    EXPECT_TRUE(isBlue(at(small->bitmap, 58, 32)));

    host.send("screen\necho after\n");
    ASSERT_TRUE(host.waitForLine("after")) << host.output();
    EXPECT_EQ(host.output().find("image-picker", host.output().find("<- picked(")),
              std::string::npos)
        << host.output();
    host.send("quit\n");
    EXPECT_EQ(host.wait(), 0) << host.output();
}

// How the person moves the square in the crop step, and the colour the whole avatar then has.
struct MoveCase {
    const char* name;
    bool drag;  // else the arrow keys
    int dx;     // pointer pixels, or arrow key presses (negative: left)
    bool (*colour)(Rgba);
    const char* file = "halves.png";
};

class DesktopPictureMove : public DesktopPicture, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(DesktopPictureMove, TheMovedSquareIsTheCrop) {
    const MoveCase& move = GetParam();
    Child host(interactiveHost(dir, env()));
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();
    const std::string crop = chooseInChooser(host, pictures() + "/" + move.file);
    ASSERT_FALSE(crop.empty()) << host.output();
    if (move.drag) {
        // From a point on the picture (the upper part of the window), well past the edge: the
        // square stops at the picture's edge.
        const auto where = runTool({"xdotool", "getwindowgeometry", "--shell", crop}).output;
        auto value = [&](const std::string& key) {
            const auto at = where.find(key + "=");
            return at == std::string::npos ? -1 : std::atoi(where.c_str() + at + key.size() + 1);
        };
        const int x = value("X") + value("WIDTH") / 2, y = value("Y") + 60;
        ASSERT_GE(value("WIDTH"), 0) << where;
        xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
        xdotool({"mousedown", "1"});
        xdotool({"mousemove", "--sync", std::to_string(x + move.dx / 2), std::to_string(y + 5)});
        xdotool({"mousemove", "--sync", std::to_string(x + move.dx), std::to_string(y + 10)});
        xdotool({"mouseup", "1"});
    } else {
        std::vector<std::string> keys{"key"};
        for (int i = 0; i < std::abs(move.dx); ++i)
            keys.push_back(move.dx < 0 ? "Left" : "Right");
        xdotool(keys);
    }
    xdotool({"key", "Return"});
    ASSERT_TRUE(host.waitForLine("<- picked(")) << host.output();
    const auto big = avatar("avatar_big.jpg");
    ASSERT_TRUE(big);
    for (int x : {5, 128, 250})
        EXPECT_TRUE(move.colour(at(big->bitmap, x, 128))) << "x " << x;
    host.send("quit\n");
    EXPECT_EQ(host.wait(), 0) << host.output();
}

INSTANTIATE_TEST_SUITE_P(Moves, DesktopPictureMove,
                         ::testing::Values(MoveCase{"DragRight", true, 400, isBlue},
                                           MoveCase{"ArrowsLeft", false, -10, isRed},
                                           MoveCase{"ArrowsRightOnATurnedPhoto", false, 10, isRed,
                                                    "turned.jpg"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopPicture, CancelInTheChooserOrTheCropStepCallsNothing) {
    writeFile(pictures() + "/notes.png", "not a picture");
    Child host(interactiveHost(dir, env()));
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();
    // A file that is no picture: the chooser stays for another.
    host.send("pick-photo\n");
    const std::string chooser = focused(kChooser);
    ASSERT_FALSE(chooser.empty()) << host.output();
    xdotool({"key", "ctrl+l"});
    xdotool({"type", "--delay", "5", "notes.png"});
    xdotool({"key", "Return"});
    ASSERT_TRUE(host.waitForLine("notes.png cannot be shown")) << host.output();
    // The person is told so, over the chooser.
    ASSERT_FALSE(focused("^Not a picture$").empty());
    xdotool({"key", "Return"});
    EXPECT_TRUE(awaitNoWindow("^Not a picture$"));
    EXPECT_EQ(awaitWindow(kChooser), chooser);
    focused(kChooser);
    EXPECT_TRUE(windowIds(kCropStep).empty());
    // Its Cancel button (Escape may first close the location entry's completion).
    xdotool({"key", "alt+c"});
    EXPECT_TRUE(awaitNoWindow(kChooser));

    // The picker closed, so a new request is taken; this time the crop step is cancelled.
    ASSERT_FALSE(chooseInChooser(host, "halves.png").empty()) << host.output();
    xdotool({"key", "Escape"});
    EXPECT_TRUE(awaitNoWindow(kCropStep));
    host.send("screen\necho after\n");
    ASSERT_TRUE(host.waitForLine("after")) << host.output();
    EXPECT_EQ(host.output().find("<- picked("), std::string::npos) << host.output();
    EXPECT_EQ(host.output().find("image-picker"), std::string::npos) << host.output();
    EXPECT_FALSE(talvor::fs::isFile(dir.home() + "/tmp/avatar_big.jpg"));
    host.send("quit\n");
    EXPECT_EQ(host.wait(), 0) << host.output();
}

TEST_F(DesktopPicture, TheCameraIsMissing) {
    std::string output;
    // The library picker shows on the same screen listing: the camera's absence is not a
    // listing that never shows pickers.
    ASSERT_EQ(runHostScript(dir, "pick-camera\nscreen\necho between\npick-photo\nscreen\n", env(),
                            &output),
              0)
        << output;
    const auto between = output.find("between");
    ASSERT_NE(between, std::string::npos) << output;
    EXPECT_EQ(output.find("image-picker"), output.find("image-picker library editing", between))
        << output;
    EXPECT_NE(output.find("image-picker library editing", between), std::string::npos) << output;
}

TEST_F(DesktopPicture, TheAlbumIsAFolderNamedAfterTheAppInPictures) {
    std::string output;
    const std::string save = "add-to-photo splash_image_0.jpg\nwait photo-result\n";
    ASSERT_EQ(
        runHostScript(dir, "photo-request\nphoto-answer allow\nwait photo-result\n" + save + save,
                      env(), &output),
        0)
        << output;
    const std::string album = pictures() + "/Talvor Demo";
    const mode_t mask = ::umask(022);
    ::umask(mask);
    for (const char* name : {"/IMG_0001.JPG", "/IMG_0002.JPG"}) {
        struct stat st {};
        ASSERT_EQ(::stat((album + name).c_str(), &st), 0) << name << "\n" << output;
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << name;
        EXPECT_TRUE(graphics::decodeImageFile(album + name)) << name;
    }
    EXPECT_FALSE(talvor::fs::isDirectory(dir.home() + "/Media/DCIM"));
}

}  // namespace
