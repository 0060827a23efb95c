// GameHost on a real desktop: each case runs on a desktop of its own (xvfb.sh), in real
// time with bounded waits, and checks what another X client sees (xdotool, xclip, ImageMagick) or
// what SDL's disk audio driver read and wrote.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DesktopSupport.h"
#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioRecorder.h"
#include "platform/audio/WavImage.h"
#include "platform/foundation/FileSystem.h"
#include "platform/person/AudioDriver.h"
#include "platform/person/ManualClock.h"
#include "platform/person/ScreenDriver.h"
#include "platform/runtime/Backend.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Window.h"
#include "plugin/audio/AmrConversion.h"
#include "support/ScopedDrivers.h"
#include "support/TestApp.h"

namespace {

using namespace desktop_tests;
using Samples = std::vector<std::int16_t>;

const std::string kSpeech = std::string(TALVOR_TEST_DATA) + "/voice/hello_8k_s16le.raw";
Samples samplesOf(std::string_view octets) {
    Samples out(octets.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(octets[2 * i]) |
                                           static_cast<std::uint8_t>(octets[2 * i + 1]) << 8);
    return out;
}

Samples withoutSilentEnds(Samples samples) {
    std::size_t first = 0, last = samples.size();
    while (first < last && samples[first] == 0)
        ++first;
    while (last > first && samples[last - 1] == 0)
        --last;
    return Samples(samples.begin() + static_cast<std::ptrdiff_t>(first),
                   samples.begin() + static_cast<std::ptrdiff_t>(last));
}

// What the headless path makes of these samples: the recorder's CAF file from the headless
// microphone in manual time, then the same AMR conversion.
talvor::Data headlessVoiceMessage(const Samples& samples, const std::string& folder) {
    talvor::testing::ManualClock clock;
    talvor::testing::ScopedAudioDriver driver;
    talvor::person::AudioDriver::feedMicrophoneGenerator(
        [samples](std::uint64_t i) -> std::int16_t { return i < samples.size() ? samples[i] : 0; });
    talvor::Error error;
    auto recorder =
        talvor::AudioRecorder::initWithURL_settings_error(folder + "/headless.caf", {}, &error);
    EXPECT_TRUE(recorder && recorder->record()) << error.description;
    clock.advance(std::chrono::nanoseconds(125'000) * static_cast<std::int64_t>(samples.size()));
    recorder->stop();
    const std::string caf = readFile(folder + "/headless.caf");
    auto amr = CafToAmr(std::span(reinterpret_cast<const std::uint8_t*>(caf.data()), caf.size()));
    EXPECT_TRUE(amr.has_value());
    return amr.value_or(talvor::Data{});
}

// The samples of a recorder's CAF file (the data chunk's body after its edit count).
Samples cafSamples(const std::string& caf) {
    constexpr std::size_t kBody = 4096 + 4;
    return caf.size() > kBody ? samplesOf(std::string_view(caf).substr(kBody)) : Samples{};
}

TEST(Desktop, ScreenWindowFollowsTheDeviceAndScreenshots) {
    TempDir dir;
    Child host(interactiveHost(dir));
    ASSERT_TRUE(host.waitForLine("desktop: screen window \"Talvor Demo\", 390 x 844 points"))
        << host.output();
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();
    // On Wayland the X server does not see the window; the picture is drawn the same there.
    if (!onWayland()) {
        EXPECT_EQ(windowGeometry("Talvor Demo"), "390x844");
    }

    // The launch splash covers the game's window until it goes by itself.
    host.send("splash-wait\necho 屏幕 transcript line\nscreenshot " + dir.path() +
              "/portrait.png\n");
    ASSERT_TRUE(host.waitForLine("= screenshot")) << host.output();
    const auto portrait = pngSize(dir.path() + "/portrait.png");
    EXPECT_EQ(portrait.width, 390u);
    EXPECT_EQ(portrait.height, 844u);
    // The game's window: its transcript's background below the text, text at the top.
    EXPECT_EQ(pixel(dir.path() + "/portrait.png", 195, 830), "#12141A");
    EXPECT_GT(colourCount(dir.path() + "/portrait.png", "390x40+0+0"), 4);

    host.send("rotate 3\nscreenshot " + dir.path() + "/landscape.png\n");
    ASSERT_TRUE(host.waitForLine("= screenshot")) << host.output();
    if (!onWayland()) {
        EXPECT_EQ(awaitGeometry("Talvor Demo", "844x390"), "844x390");
    }
    const auto landscape = pngSize(dir.path() + "/landscape.png");
    EXPECT_EQ(landscape.width, 844u);
    EXPECT_EQ(landscape.height, 390u);
    EXPECT_EQ(pixel(dir.path() + "/landscape.png", 800, 380), "#12141A");

    host.send("quit\n");
    EXPECT_EQ(host.wait(), 0) << host.output();
}

// In this process: the screen window's surfaces stack by window level and follow the model.
TEST(Desktop, WindowsStackByLevel) {
    using talvor::Window;
    talvor::testing::TestApp app;
    std::string whyNot;
    ASSERT_TRUE(talvor::Backend::activateDesktop(&whyNot)) << whyNot;
    const std::string shot = app.root() + "/shot.png";
    auto colourAt = [&](int x, int y) {
        std::string error;
        EXPECT_TRUE(talvor::person::ScreenDriver::writeScreenshot(shot, &error)) << error;
        return pixel(shot, x, y);
    };

    auto alert = std::make_shared<Window>(talvor::Rect{{100, 100}, {200, 200}});
    alert->setBackgroundColor({0, 0, 1, 1});
    alert->setWindowLevel(talvor::kWindowLevelAlert);
    auto game = std::make_shared<Window>(talvor::Rect{{0, 0}, {200, 200}});  // made later
    game->setBackgroundColor({1, 0, 0, 1});
    for (auto* w : {alert.get(), game.get()})
        w->setHidden(false);                   // windows start hidden
    EXPECT_EQ(colourAt(150, 150), "#0000FF");  // the higher level covers the overlap
    EXPECT_EQ(colourAt(50, 50), "#FF0000");
    EXPECT_EQ(colourAt(350, 600), "#000000");  // no window: the screen's black

    alert->setWindowLevel(-1);
    EXPECT_EQ(colourAt(150, 150), "#FF0000");
    alert.reset();
    EXPECT_EQ(colourAt(250, 250), "#000000");
    EXPECT_EQ(colourAt(150, 150), "#FF0000");

    // A window covered whole by an opaque one above shows again wherever the cover stops
    // covering it, lets it through or goes.
    auto cover = std::make_shared<Window>(talvor::Rect{{0, 0}, {300, 300}});
    cover->setBackgroundColor({0, 1, 0, 1});
    cover->setWindowLevel(talvor::kWindowLevelAlert);
    cover->setHidden(false);
    EXPECT_EQ(colourAt(150, 150), "#00FF00");
    cover->setFrame({{0, 0}, {300, 150}});
    EXPECT_EQ(colourAt(150, 175), "#FF0000");
    EXPECT_EQ(colourAt(150, 125), "#00FF00");
    cover->setFrame({{0, 0}, {300, 300}});
    cover->setBackgroundColor({0, 1, 0, 0.5});
    const std::string through = colourAt(150, 150);
    EXPECT_GE(std::stoi(through.substr(1, 2), nullptr, 16), 0x70) << through;  // the red below
    cover->setBackgroundColor({0, 1, 0, 1});
    cover->setAlpha(0.5);
    EXPECT_NE(colourAt(150, 150), "#00FF00");
    cover->setAlpha(1);
    cover->setHidden(true);
    EXPECT_EQ(colourAt(150, 150), "#FF0000");
    cover->setHidden(false);
    cover->setWindowLevel(-1);  // now below the game
    EXPECT_EQ(colourAt(150, 150), "#FF0000");
    EXPECT_EQ(colourAt(250, 250), "#00FF00");
}

// The shared objects of this process whose path holds one of `names`.
std::vector<std::string> mapped(std::initializer_list<const char*> names) {
    std::istringstream maps(readFile("/proc/self/maps"));
    std::vector<std::string> found;
    for (std::string line; std::getline(maps, line);) {
        for (const char* name : names) {
            if (line.find(name) != std::string::npos) found.push_back(line);
        }
    }
    return found;
}

// In this process: the desktop starts with GTK alone; the web engine, SDL and GStreamer are
// loaded only by what needs them, SDL by the first microphone opened, GStreamer by the first
// question about the camera.
TEST(Desktop, WebEngineSoundAndCameraWaitForTheirFirstUse) {
    talvor::testing::TestApp app;
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILEIN", kSpeech.c_str(), 1);
    std::string whyNot;
    ASSERT_TRUE(talvor::Backend::activateDesktop(&whyNot)) << whyNot;
    EXPECT_FALSE(mapped({"libgtk-3"}).empty());
    const auto web = {"libwebkit2gtk", "libjavascriptcoregtk", "libsoup", "libTalvorDesktopWeb"};
    const auto sound = {"libSDL2", "libTalvorDesktopSound"};
    const auto camera = {"libgst", "libTalvorDesktopCamera"};
    EXPECT_EQ(mapped(web), std::vector<std::string>{});
    EXPECT_EQ(mapped(sound), std::vector<std::string>{});
    EXPECT_EQ(mapped(camera), std::vector<std::string>{});

    std::string error;
    auto microphone = talvor::Backend::get<talvor::AudioBackend>().openMicrophone(&error);
    ASSERT_TRUE(microphone) << error;
    for (const char* name : sound)
        EXPECT_FALSE(mapped({name}).empty()) << name;
    EXPECT_EQ(mapped(web), std::vector<std::string>{});
    EXPECT_EQ(mapped(camera), std::vector<std::string>{});

#ifdef TALVOR_TEST_CAMERA
    ::setenv("TALVOR_CAMERA_PIPELINE", "videotestsrc", 1);
    EXPECT_TRUE(talvor::ImagePickerController::isSourceTypeAvailable(
        talvor::ImagePickerControllerSourceType::Camera));
    for (const char* name : camera)
        EXPECT_FALSE(mapped({name}).empty()) << name;
    EXPECT_EQ(mapped(web), std::vector<std::string>{});
#endif
}

TEST(Desktop, ClipboardIsTheDesktopsClipboard) {
    TempDir dir;
    Child host(interactiveHost(dir));
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();

    // The game copies; another X client pastes.
    host.send("clipboard-set '邀请码 7F3K'\necho copied\n");
    ASSERT_TRUE(host.waitForLine("copied")) << host.output();
    const auto pasted = runTool({"xclip", "-selection", "clipboard", "-o"}, 3000ms);
    EXPECT_EQ(pasted.status, 0);
    EXPECT_EQ(pasted.output, "邀请码 7F3K");

    // Another X client copies; the game pastes.
    Child copier(
        {{"xclip", "-selection", "clipboard", "-i", "-quiet"}, {}, {}, "from xclip", false});
    for (int i = 0; i < 100; ++i) {
        if (runTool({"xclip", "-selection", "clipboard", "-o"}, 1000ms).output == "from xclip")
            break;
        std::this_thread::sleep_for(20ms);
    }
    host.send("clipboard-get\n");
    const auto got = host.waitForLine("= clipboard-get").value_or(host.output());
    EXPECT_TRUE(got.ends_with("= clipboard-get \"from xclip\"")) << got;  // after the prompt
    copier.terminate();

    host.send("quit\n");
    EXPECT_EQ(host.wait(), 0) << host.output();
}

TEST(Desktop, RecordingThroughSdlConvertsLikeTheHeadlessPath) {
    TempDir dir;
    std::string output;
    const int status = runHostScript(
        dir, "record-start\nmic-permission grant\nrecord-start\nsleep 600\nrecord-stop\n",
        {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILEIN=" + kSpeech,
         "SDL_DISKAUDIOFILE=" + dir.path() + "/speaker.raw"},
        &output);
    ASSERT_EQ(status, 0) << output;
    ASSERT_NE(output.find("= record-stop \"" + dir.home() + "/tmp/record.arm\""), std::string::npos)
        << output;

    // The microphone heard the file from its start, in order, nothing lost or repeated.
    const Samples speech = samplesOf(readFile(kSpeech));
    const Samples recorded = cafSamples(readFile(dir.home() + "/tmp/record.caf"));
    ASSERT_GT(recorded.size(), 2000u) << "0.6 s at 8 kHz is 4800 samples";
    ASSERT_LE(recorded.size(), speech.size());
    EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), speech.begin()));

    const std::string amr = readFile(dir.home() + "/tmp/record.arm");
    const talvor::Data headless = headlessVoiceMessage(recorded, dir.path());
    EXPECT_EQ(talvor::Data(amr.begin(), amr.end()), headless);
}

TEST(Desktop, PlaybackThroughSdlWritesTheDecodedSamples) {
    TempDir dir;
    const Samples speech = samplesOf(readFile(kSpeech));
    const talvor::Data amr =
        headlessVoiceMessage(Samples(speech.begin(), speech.begin() + 4000), dir.path());
    ASSERT_FALSE(amr.empty());
    writeFile(dir.path() + "/message.amr", std::string(amr.begin(), amr.end()));

    std::string output;
    const int status =
        runHostScript(dir, "play " + dir.path() + "/message.amr\nwait play-complete 5000\n",
                      {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILEIN=/dev/null",
                       "SDL_DISKAUDIOFILE=" + dir.path() + "/speaker.raw"},
                      &output);
    ASSERT_EQ(status, 0) << output;
    ASSERT_NE(output.find("<- play-complete()"), std::string::npos) << output;

    const auto wave = AmrToWave(amr);
    ASSERT_TRUE(wave.has_value());
    const auto decoded = talvor::readWavImage(*wave, nullptr);
    ASSERT_TRUE(decoded.has_value());
    const Samples played = samplesOf(readFile(dir.path() + "/speaker.raw"));
    // Silence before the first and after the last sample is the device idling; a gap inside
    // would be a sound that ran dry.
    EXPECT_EQ(withoutSilentEnds(played), withoutSilentEnds(decoded->samples));
}

// Asked for the desktop where there is none: one line, status 1, no window.
struct NoDisplayCase {
    const char* name;
    std::vector<std::string> env;
    std::vector<std::string> unset;
    const char* says;
};

class DesktopWithoutDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(DesktopWithoutDisplay, GameHostExitsWithOneLine) {
    TempDir dir;
    auto env = GetParam().env;
    env.push_back("TALVOR_HOME=" + dir.home());
    Child host(
        {{kGameHost, "--desktop", "--script", "/dev/null"}, env, GetParam().unset, {}, false});
    EXPECT_EQ(host.wait(), 1) << host.output();
    ASSERT_EQ(host.lines().size(), 1u) << host.output();
    EXPECT_NE(host.lines()[0].find("GameHost: --desktop: "), std::string::npos) << host.output();
    EXPECT_NE(host.lines()[0].find(GetParam().says), std::string::npos) << host.output();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopWithoutDisplay,
    ::testing::Values(NoDisplayCase{"Unset", {}, {"DISPLAY", "WAYLAND_DISPLAY"}, "no display"},
                      NoDisplayCase{"Unreachable",
                                    {"DISPLAY=:4917"},
                                    {"WAYLAND_DISPLAY", "GDK_BACKEND"},
                                    "X11 \":4917\" (DISPLAY); GDK_BACKEND unset"},
                      // Told to use Wayland, GDK never looks at DISPLAY: the message says so.
                      NoDisplayCase{"WaylandSocketMissing",
                                    {"DISPLAY=:4917", "GDK_BACKEND=wayland",
                                     "WAYLAND_DISPLAY=talvor-no-such-socket"},
                                    {},
                                    "cannot open the display: tried Wayland "
                                    "\"talvor-no-such-socket\" (WAYLAND_DISPLAY); "
                                    "GDK_BACKEND=\"wayland\""}),
    [](const auto& info) { return std::string(info.param.name); });

// A compositor without a seat (no input at all, as weston's headless one) has no clipboard: the
// game's copy and paste find none, said once, and nothing crashes. Starts its own compositor.
TEST(DesktopWithoutSeat, TheClipboardIsAbsentAndNothingCrashes) {
    if (runTool({"sh", "-c", "command -v weston"}).output.empty()) {
        std::printf("skipped: weston is not installed (scripts/deps.sh installs it)\n");
        GTEST_SKIP();
    }
    TempDir dir;
    const std::string runtime = dir.path() + "/run";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    const std::string socket = "talvor-seatless";
    Child compositor(
        {{"weston", "--backend=headless-backend.so", "--socket=" + socket, "--idle-time=0"},
         {"XDG_RUNTIME_DIR=" + runtime},
         {"DISPLAY", "WAYLAND_DISPLAY"},
         {},
         false});
    bool listening = false;
    for (int i = 0; i < 200 && !listening; ++i) {
        listening = std::filesystem::exists(runtime + "/" + socket);
        if (!listening) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(listening) << compositor.output();
    const std::string script = dir.path() + "/clipboard.txt";
    writeFile(script, "clipboard-set hello\nclipboard-get\n");
    Child host({{kGameHost, "--desktop", "--script", script},
                {"XDG_RUNTIME_DIR=" + runtime, "WAYLAND_DISPLAY=" + socket, "GDK_BACKEND=wayland",
                 "TALVOR_HOME=" + dir.home()},
                {"DISPLAY"},
                {},
                false});
    EXPECT_EQ(host.wait(15s), 0) << host.output();
    EXPECT_NE(host.output().find("desktop: no clipboard: the display has no seat"),
              std::string::npos)
        << host.output();
    EXPECT_NE(host.output().find("= clipboard-get \"\""), std::string::npos) << host.output();
}

}  // namespace
