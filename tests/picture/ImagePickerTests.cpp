// The pick exports as a game calls them: the picker presented from the key window's root view
// controller, the player's crop written as two JPEG files of fixed sizes, requests dropped while
// a picker is up, cancel without a callback, and failures that leave the previous files alone.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "PictureTestSupport.h"
#include "platform/bundle/AppHome.h"
#include "platform/foundation/Log.h"
#include "platform/person/ManualClock.h"
#include "platform/runtime/Backend.h"
#include "platform/ui/AlertController.h"
#include "plugin/include/TalvorIOS.h"
#include "plugin/ui/ZV_ImagePicker.h"

using picturetest::calls;
using picturetest::decodeFile;
using picturetest::onPicked;
using talvor::ImagePickerControllerCameraDevice;
using talvor::ImagePickerControllerSourceType;
using talvor::person::PickerDriver;
using talvor::person::settle;

namespace {

std::string bigPath() {
    return talvor::appTemporaryDirectory() + "/avatar_big.jpg";
}
std::string smallPath() {
    return talvor::appTemporaryDirectory() + "/avatar_small.jpg";
}

std::string contents(const std::string& path) {
    return talvor::fs::readFile(path).value_or("<missing>");
}

// The names in the private temporary folder, sorted.
std::vector<std::string> temporaryFolder() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(talvor::appTemporaryDirectory()))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The colour at (x, y) is near `c` (JPEG keeps colours within a few steps inside flat areas).
::testing::AssertionResult near(const talvor::graphics::Bitmap& b, int x, int y,
                                talvor::testing::Rgba c) {
    const auto* p = b.pixel(x, y);
    const int d = std::abs(p[0] - c.r) + std::abs(p[1] - c.g) + std::abs(p[2] - c.b);
    if (d <= 30) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << x << "," << y << ") is " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
}

constexpr talvor::testing::Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255};

class ImagePickerTest : public picturetest::PictureTest {};

TEST_F(ImagePickerTest, LibraryPickWritesBothAvatarSizesFromTheCentredSquare) {
    // 400 x 300: the centred square keeps the four quadrant colours in its corners.
    const auto photo =
        file("photo.jpg", talvor::testing::jpegOf(talvor::testing::quadrantBitmap(400, 300), 95));
    TalvorIOS_ImagePicker_PickFromPhoto(7, -3, onPicked);
    auto picker = PickerDriver::picker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(screen.root->presentedViewController(), picker);
    EXPECT_TRUE(picker->lastTransitionAnimated());
    EXPECT_EQ(picker->sourceType(), ImagePickerControllerSourceType::PhotoLibrary);
    EXPECT_TRUE(picker->allowsEditing());
    EXPECT_TRUE(ZV_UIAPP_CONTROLLER_PORTRAIT);

    ASSERT_TRUE(PickerDriver::choose(photo));
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].first, bigPath());
    EXPECT_EQ(calls()[0].second, smallPath());
    EXPECT_TRUE(calls()[0].onMain);
    EXPECT_FALSE(ZV_UIAPP_CONTROLLER_PORTRAIT);
    EXPECT_FALSE(screen.root->presentedViewController());

    auto big = decodeFile(bigPath());
    auto small = decodeFile(smallPath());
    ASSERT_TRUE(big && small);
    EXPECT_EQ(big->info.format, talvor::graphics::ImageFormat::Jpeg);
    EXPECT_EQ(big->bitmap.width, 256);
    EXPECT_EQ(big->bitmap.height, 256);
    EXPECT_EQ(small->bitmap.width, 64);
    EXPECT_EQ(small->bitmap.height, 64);
    for (const auto* b : {&big->bitmap, &small->bitmap}) {
        const int e = b->width - 8;
        EXPECT_TRUE(near(*b, 8, 8, kRed));
        EXPECT_TRUE(near(*b, e, 8, kGreen));
        EXPECT_TRUE(near(*b, 8, e, kBlue));
        EXPECT_TRUE(near(*b, e, e, kWhite));
    }
}

TEST_F(ImagePickerTest, QualitiesAreEightyForTheBigFileAndAHundredForTheSmallOne) {
    // The same picture encoded by hand at each quality gives the same bytes.
    const auto photo = file("flat.png", talvor::testing::solidPng(300, 300, {90, 140, 30, 255}));
    TalvorIOS_ImagePicker_PickFromPhoto(0, 0, onPicked);
    ASSERT_TRUE(PickerDriver::choose(photo));
    const auto flatBig =
        talvor::testing::jpegOf(talvor::testing::solidBitmap(256, 256, {90, 140, 30, 255}), 80);
    const auto flatSmall =
        talvor::testing::jpegOf(talvor::testing::solidBitmap(64, 64, {90, 140, 30, 255}), 100);
    EXPECT_EQ(contents(bigPath()), talvor::testing::asString(flatBig));
    EXPECT_EQ(contents(smallPath()), talvor::testing::asString(flatSmall));
}

TEST_F(ImagePickerTest, ANonSquareCropIsStretchedToTheSquare) {
    const auto photo =
        file("photo.png", talvor::testing::pngOf(talvor::testing::quadrantBitmap(400, 300)));
    TalvorIOS_ImagePicker_PickFromPhoto(0, 0, onPicked);
    // The top half's middle: red left, green right, twice as wide as high.
    ASSERT_TRUE(PickerDriver::choose(photo, talvor::Rect{{100, 0}, {200, 100}}));
    ASSERT_EQ(calls().size(), 1u);
    auto big = decodeFile(bigPath());
    ASSERT_TRUE(big);
    ASSERT_EQ(big->bitmap.width, 256);
    ASSERT_EQ(big->bitmap.height, 256);
    EXPECT_TRUE(near(big->bitmap, 64, 128, kRed));
    EXPECT_TRUE(near(big->bitmap, 192, 128, kGreen));
    EXPECT_TRUE(near(big->bitmap, 120, 250, kRed));  // no blue: the crop ends above the middle
}

TEST_F(ImagePickerTest, TheCameraPrefersTheFrontCameraAndIsDroppedWithoutOne) {
    struct Case {
        bool camera, front, rear;
        bool shown;
        ImagePickerControllerCameraDevice device;
    };
    for (const Case c : {Case{true, true, true, true, ImagePickerControllerCameraDevice::Front},
                         Case{true, false, true, true, ImagePickerControllerCameraDevice::Rear},
                         Case{true, false, false, false, {}}, Case{false, true, true, false, {}}}) {
        SCOPED_TRACE(::testing::Message() << c.camera << c.front << c.rear);
        PickerDriver::setSourceTypeAvailable(ImagePickerControllerSourceType::Camera, c.camera);
        PickerDriver::setCameraDeviceAvailable(ImagePickerControllerCameraDevice::Front, c.front);
        PickerDriver::setCameraDeviceAvailable(ImagePickerControllerCameraDevice::Rear, c.rear);
        TalvorIOS_ImagePicker_PickFromCamera(0, 0, onPicked);
        auto picker = PickerDriver::picker();
        ASSERT_EQ(bool(picker), c.shown);
        EXPECT_EQ(ZV_UIAPP_CONTROLLER_PORTRAIT, c.shown);
        if (!picker) continue;
        EXPECT_EQ(picker->sourceType(), ImagePickerControllerSourceType::Camera);
        EXPECT_EQ(picker->cameraDevice(), c.device);
        EXPECT_TRUE(picker->showsCameraControls());
        EXPECT_EQ(picker->mediaTypes(), std::vector<std::string>{"public.image"});
        EXPECT_TRUE(picker->allowsEditing());
        ASSERT_TRUE(PickerDriver::cancel());
    }
    EXPECT_TRUE(calls().empty());
}

TEST_F(ImagePickerTest, AMissingLibraryDropsTheRequest) {
    PickerDriver::setSourceTypeAvailable(ImagePickerControllerSourceType::PhotoLibrary, false);
    TalvorIOS_ImagePicker_PickFromPhoto(0, 0, onPicked);
    EXPECT_FALSE(PickerDriver::picker());
    EXPECT_FALSE(ZV_UIAPP_CONTROLLER_PORTRAIT);
}

void onFirst(const char*, const char*) {
    calls().push_back({"first", true, {}, {}, true});
}

TEST_F(ImagePickerTest, ASecondRequestWhileAPickerIsUpIsDropped) {
    const auto photo = file("p.png", talvor::testing::solidPng(80, 80));
    TalvorIOS_ImagePicker_PickFromCamera(0, 0, onFirst);
    auto first = PickerDriver::picker();
    ASSERT_TRUE(first);
    TalvorIOS_ImagePicker_PickFromCamera(0, 0, onPicked);
    TalvorIOS_ImagePicker_PickFromPhoto(0, 0, onPicked);
    EXPECT_EQ(PickerDriver::picker(), first);
    ASSERT_TRUE(PickerDriver::choose(photo));
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].what, "first");  // the dropped requests' callback was never kept

    // Closed: a new request works.
    TalvorIOS_ImagePicker_PickFromPhoto(0, 0, onPicked);
    ASSERT_TRUE(PickerDriver::picker());
    ASSERT_TRUE(PickerDriver::choose(photo));
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[1].what, "picked");
}

TEST_F(ImagePickerTest, CancelClosesThePickerWithoutACallback) {
    TalvorIOS_ImagePicker_PickFromPhoto(0, 0, onPicked);
    ASSERT_TRUE(PickerDriver::cancel());
    settle();
    EXPECT_TRUE(calls().empty());
    EXPECT_FALSE(ZV_UIAPP_CONTROLLER_PORTRAIT);
    EXPECT_FALSE(screen.root->presentedViewController());
    EXPECT_FALSE(picturetest::exists(bigPath()));
}

TEST_F(ImagePickerTest, ANullCallbackIsNotCalledButTheFilesAreWritten) {
    const auto photo = file("p.jpg", talvor::testing::solidJpeg(120, 90));
    TalvorIOS_ImagePicker_PickFromPhoto(0, 0, nullptr);
    ASSERT_TRUE(PickerDriver::choose(photo));
    EXPECT_FALSE(ZV_UIAPP_CONTROLLER_PORTRAIT);
    EXPECT_TRUE(decodeFile(bigPath()));
    EXPECT_TRUE(decodeFile(smallPath()));
}

// A backend other than the headless one, as the desktop installs: it says what the device has
// and is told when a picker comes and goes.
class RecordingPickers final : public talvor::ImagePickerBackend {
  public:
    bool isSourceTypeAvailable(ImagePickerControllerSourceType source) const override {
        return source != ImagePickerControllerSourceType::Camera;
    }
    bool isCameraDeviceAvailable(ImagePickerControllerCameraDevice) const override { return false; }
    void pickerShown(talvor::ImagePickerController& picker) override {
        events.push_back("shown");
        shown = &picker;
    }
    void pickerHidden(talvor::ImagePickerController& picker) override {
        events.push_back(&picker == shown ? "hidden" : "hidden another");
    }
    std::vector<std::string> events;
    talvor::ImagePickerController* shown = nullptr;
};

TEST_F(ImagePickerTest, AnInstalledBackendDecidesTheSourcesAndShowsEachPickerOnce) {
    static RecordingPickers pickers;
    talvor::Backend::install<talvor::ImagePickerBackend>(&pickers);
    const auto photo = file("p.png", talvor::testing::solidPng(80, 80));

    TalvorIOS_ImagePicker_PickFromCamera(0, 0, onPicked);  // this device has no camera
    EXPECT_FALSE(PickerDriver::picker());
    EXPECT_TRUE(pickers.events.empty());

    TalvorIOS_ImagePicker_PickFromPhoto(0, 0, onPicked);
    ASSERT_TRUE(PickerDriver::picker());
    EXPECT_EQ(pickers.shown, PickerDriver::picker().get());
    ASSERT_TRUE(PickerDriver::cancel());
    settle();
    TalvorIOS_ImagePicker_PickFromPhoto(0, 0, onPicked);
    ASSERT_TRUE(PickerDriver::choose(photo));
    settle();
    EXPECT_EQ(pickers.events, (std::vector<std::string>{"shown", "hidden", "shown", "hidden"}));
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].what, "picked");
}

TEST_F(ImagePickerTest, NothingIsShownWithoutARootControllerOrWhileItPresentsAnother) {
    // Another screen up: the presentation is refused and the flag must not stay up.
    auto alert = talvor::AlertController::alertControllerWithTitle_message_preferredStyle(
        "t", "m", talvor::AlertControllerStyle::Alert);
    ASSERT_TRUE(screen.root->presentViewController_animated_completion(alert, false));
    TalvorIOS_ImagePicker_PickFromPhoto(0, 0, onPicked);
    EXPECT_FALSE(PickerDriver::picker());
    EXPECT_FALSE(ZV_UIAPP_CONTROLLER_PORTRAIT);
    screen.root->dismissViewControllerAnimated_completion(false);

    screen.window->resignKeyWindow();
    TalvorIOS_ImagePicker_PickFromCamera(0, 0, onPicked);
    EXPECT_FALSE(PickerDriver::picker());
    EXPECT_FALSE(ZV_UIAPP_CONTROLLER_PORTRAIT);
    EXPECT_TRUE(calls().empty());
}

// A folder (with something in it) where an avatar file belongs: nothing can be renamed over it.
void blockWithFolder(const std::string& path) {
    talvor::fs::makeDirectories(path + "/held");
}

TEST_F(ImagePickerTest, AFailedWriteCallsNothingAndKeepsThePreviousFiles) {
    const auto first = file("first.png", talvor::testing::solidPng(100, 100, {10, 200, 10, 255}));
    const auto second = file("second.png", talvor::testing::solidPng(100, 100, {200, 10, 10, 255}));
    TalvorIOS_ImagePicker_PickFromPhoto(0, 0, onPicked);
    ASSERT_TRUE(PickerDriver::choose(first));
    ASSERT_EQ(calls().size(), 1u);
    const std::string oldBig = contents(bigPath()), oldSmall = contents(smallPath());

    for (const bool blockBig : {false, true}) {
        SCOPED_TRACE(blockBig ? "big blocked" : "small blocked");
        const std::string blocked = blockBig ? bigPath() : smallPath();
        const std::string keep = blockBig ? smallPath() : bigPath();
        const std::string kept = blockBig ? oldSmall : oldBig;
        ::rename(blocked.c_str(), (blocked + ".aside").c_str());
        blockWithFolder(blocked);
        talvor::LogCapture log;
        TalvorIOS_ImagePicker_PickFromPhoto(0, 0, onPicked);
        ASSERT_TRUE(PickerDriver::choose(second));
        EXPECT_EQ(calls().size(), 1u);
        EXPECT_FALSE(ZV_UIAPP_CONTROLLER_PORTRAIT);
        EXPECT_FALSE(PickerDriver::picker());
        EXPECT_EQ(contents(keep), kept);
        bool logged = false;
        for (const auto& line : log.lines())
            logged |= line.rfind("ZV_ImagePicker: avatar files not written: ", 0) == 0;
        EXPECT_TRUE(logged);
        // No staged files are left behind.
        int entries = 0;
        if (DIR* dir = ::opendir(talvor::appTemporaryDirectory().c_str())) {
            while (const dirent* e = ::readdir(dir))
                entries += e->d_name[0] != '.';
            ::closedir(dir);
        }
        EXPECT_EQ(entries, 3);  // the two avatar names and the set-aside file
        std::filesystem::remove_all(blocked);
        ::rename((blocked + ".aside").c_str(), blocked.c_str());
    }
}

TEST_F(ImagePickerTest, AFailureAtAnyFileStepKeepsBothPreviousFilesAndCallsNothing) {
    using Step = ZV_ImagePicker::FileStep;
    const auto first = file("first.png", talvor::testing::solidPng(100, 100, {10, 200, 10, 255}));
    const auto second = file("second.png", talvor::testing::solidPng(100, 100, {200, 10, 10, 255}));
    struct Case {
        Step step;
        const char* file;
        int error;
        bool previous;  // a pick made the files before
    };
    const Case cases[] = {
        {Step::Create, "avatar_big.jpg", ENOSPC, true},
        {Step::Write, "avatar_big.jpg", EIO, true},
        {Step::Create, "avatar_small.jpg", EMFILE, true},
        {Step::Write, "avatar_small.jpg", ENOSPC, true},
        {Step::HoldPrevious, "avatar_big.jpg", EMLINK, true},  // at the hard-link limit
        {Step::HoldPrevious, "avatar_big.jpg", EPERM, true},   // no hard links here
        {Step::Place, "avatar_big.jpg", EACCES, true},
        {Step::Place, "avatar_small.jpg", EIO, true},  // the big file is already in place
        {Step::Place, "avatar_small.jpg", EIO, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.step) << " " << c.file << " "
                                          << std::strerror(c.error) << " " << c.previous);
        ::unlink(bigPath().c_str());
        ::unlink(smallPath().c_str());
        if (c.previous) {
            TalvorIOS_ImagePicker_PickFromPhoto(0, 0, onPicked);
            ASSERT_TRUE(PickerDriver::choose(first));
        }
        calls().clear();
        const std::string oldBig = contents(bigPath()), oldSmall = contents(smallPath());

        ZV_ImagePicker::setInjectedFailure(
            ZV_ImagePicker::InjectedFailure{c.step, c.file, c.error});
        talvor::LogCapture log;
        TalvorIOS_ImagePicker_PickFromPhoto(0, 0, onPicked);
        ASSERT_TRUE(PickerDriver::choose(second));
        ZV_ImagePicker::setInjectedFailure(std::nullopt);

        EXPECT_TRUE(calls().empty());
        EXPECT_FALSE(ZV_UIAPP_CONTROLLER_PORTRAIT);
        EXPECT_TRUE(contents(bigPath()) == oldBig) << "the big file changed";
        EXPECT_TRUE(contents(smallPath()) == oldSmall) << "the small file changed";
        // Nothing staged or held is left beside them.
        const std::vector<std::string> avatars = {"avatar_big.jpg", "avatar_small.jpg"};
        EXPECT_EQ(temporaryFolder(), c.previous ? avatars : std::vector<std::string>{});
        bool logged = false;
        for (const auto& line : log.lines())
            logged |= line.rfind("ZV_ImagePicker: avatar files not written: ", 0) == 0 &&
                      line.find(std::strerror(c.error)) != std::string::npos;
        EXPECT_TRUE(logged);
    }
}

TEST_F(ImagePickerTest, APickRemovesOnlyTheStagedFilesThatNoLivePickHolds) {
    const std::string folder = talvor::appTemporaryDirectory();
    auto put = [&](const std::string& name) {
        ASSERT_TRUE(talvor::fs::writeFileAtomically(folder + "/" + name, "x"));
    };
    // Left by picks that were killed before putting their files in place.
    const std::vector<std::string> stale = {"avatar_big.jpg.a1B2c3", "avatar_small.jpg.ZZZZZZ"};
    // Not staged files of a pick, or staged by a pick that is still under way.
    const std::vector<std::string> others = {
        "avatar_big.jpg.a1B2c",      "avatar_big.jpg.a1B2c3d",   "avatar_big.jpg.a1B2c-",
        "avatar_big.jpg.a1B2c3.old", "avatar_medium.jpg.a1B2c3", "avatar_big.png.a1B2c3",
        "my_avatar_big.jpg.a1B2c3",  "avatar_small.jpg.live00",  "target"};
    for (const auto& name : stale)
        put(name);
    for (const auto& name : others)
        put(name);
    ASSERT_TRUE(talvor::fs::makeDirectories(folder + "/avatar_small.jpg.folder"));
    ASSERT_EQ(::symlink("target", (folder + "/avatar_big.jpg.linked").c_str()), 0);
    // A pick of another process holds its staged file locked until it is in place.
    const int live = ::open((folder + "/avatar_small.jpg.live00").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    const auto photo = file("p.png", talvor::testing::solidPng(80, 80));
    TalvorIOS_ImagePicker_PickFromPhoto(0, 0, onPicked);
    ASSERT_TRUE(PickerDriver::choose(photo));
    ::close(live);
    ASSERT_EQ(calls().size(), 1u);

    std::vector<std::string> kept = others;
    for (const char* name :
         {"avatar_small.jpg.folder", "avatar_big.jpg.linked", "avatar_big.jpg", "avatar_small.jpg"})
        kept.push_back(name);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(temporaryFolder(), kept);
    EXPECT_EQ(contents(folder + "/target"), "x");
}

// Staged names in the private temporary folder ("avatar_big.jpg.XXXXXX" and the small one).
int stagedFiles() {
    int count = 0;
    for (const auto& name : temporaryFolder())
        count += name != "avatar_big.jpg" && name != "avatar_small.jpg";
    return count;
}

TEST_F(ImagePickerTest, APickKilledAtAnyMomentLeavesWholeFilesAndItsLeftoversGoNextTime) {
    const auto photo =
        file("photo.jpg", talvor::testing::jpegOf(talvor::testing::quadrantBitmap(400, 300), 95));
    int killedWhileStaged = 0;
    for (unsigned kill = 0; kill < 30; ++kill) {
        SCOPED_TRACE(kill);
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Picks for ever, telling the test after each one; never returns into the test.
            ::close(fds[0]);
            for (;;) {
                TalvorIOS_ImagePicker_PickFromPhoto(0, 0, onPicked);
                if (!PickerDriver::choose(photo)) ::_exit(1);
                const char done = 'p';
                if (::write(fds[1], &done, 1) != 1) ::_exit(2);
            }
        }
        ::close(fds[1]);
        char done;
        for (unsigned pick = 0; pick <= kill % 3; ++pick)
            ASSERT_EQ(::read(fds[0], &done, 1), 1);
        // After a varied number of loop turns, or (every other time) while files are staged:
        // the child is stopped at varied moments until it is caught with staged files.
        for (unsigned i = 0; i < (kill * 7919u) % 200000u; ++i)
            std::atomic_signal_fence(std::memory_order_seq_cst);
        for (unsigned look = 0; kill % 2 == 1 && look < 5000; ++look) {
            int stopped = 0;
            ASSERT_EQ(::kill(child, SIGSTOP), 0);
            ASSERT_EQ(::waitpid(child, &stopped, WUNTRACED), child);
            if (stagedFiles() > 0) break;
            ASSERT_EQ(::kill(child, SIGCONT), 0);
            // Varied, and longer as the looks go on: a slow build's pick must still reach the
            // moment its files are staged between two looks.
            for (unsigned i = 0; i < (look * 131u) % 5000u + look * 64u; ++i)
                std::atomic_signal_fence(std::memory_order_seq_cst);
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child failed a pick";
        // Whole files, and at most one dead pick's leftovers (the big, the small, the held file).
        const int staged = stagedFiles();
        killedWhileStaged += staged > 0;
        EXPECT_LE(staged, 3);
        auto big = decodeFile(bigPath());
        auto small = decodeFile(smallPath());
        ASSERT_TRUE(big && small);
        EXPECT_EQ(big->bitmap.width, 256);
        EXPECT_EQ(small->bitmap.width, 64);
    }
    EXPECT_GT(killedWhileStaged, 0) << "no kill landed while files were staged";
    TalvorIOS_ImagePicker_PickFromPhoto(0, 0, onPicked);
    ASSERT_TRUE(PickerDriver::choose(photo));
    EXPECT_EQ(temporaryFolder(), (std::vector<std::string>{"avatar_big.jpg", "avatar_small.jpg"}));
}

TEST_F(ImagePickerTest, DamagedOrForeignFilesAreRefusedOrWriteNothing) {
    // Pictures with enough pixel data that a cut leaves the header whole.
    const auto jpeg = talvor::testing::jpegOf(talvor::testing::quadrantBitmap(300, 300), 95);
    const auto png = talvor::testing::pngOf(talvor::testing::quadrantBitmap(300, 300));
    struct Case {
        const char* name;
        talvor::testing::Bytes bytes;
        bool pickable;  // the header reads, so the picker takes it
    };
    const std::vector<Case> cases = {
        {"empty.jpg", {}, false},
        {"text.png", {'h', 'e', 'l', 'l', 'o'}, false},
        {"huge.jpg", talvor::testing::jpegClaiming(jpeg, 20000, 20000), false},
        {"huge.png", talvor::testing::pngClaiming(png, 20000, 20000), false},
        {"cut.jpg", talvor::testing::Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2), true},
        {"cut.png", talvor::testing::Bytes(png.begin(), png.begin() + png.size() / 2), true},
        // Cut and closed with an end marker: the decoder meets the marker mid-data.
        {"closed.jpg",
         [&] {
             auto b = talvor::testing::Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
             b.insert(b.end(), {0xFF, 0xD9});
             return b;
         }(),
         true},
        // 400 x 300 of data under a header saying 16000 x 8000.
        {"claiming.jpg",
         talvor::testing::jpegClaiming(
             talvor::testing::jpegOf(talvor::testing::quadrantBitmap(400, 300)), 16000, 8000),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = file(c.name, c.bytes);
        TalvorIOS_ImagePicker_PickFromPhoto(0, 0, onPicked);
        std::string error;
        EXPECT_EQ(PickerDriver::choose(path, std::nullopt, &error), c.pickable) << error;
        if (!c.pickable) {
            EXPECT_FALSE(error.empty());
            ASSERT_TRUE(PickerDriver::cancel());
        }
        EXPECT_FALSE(PickerDriver::picker());
        EXPECT_FALSE(ZV_UIAPP_CONTROLLER_PORTRAIT);
        EXPECT_TRUE(calls().empty());
        EXPECT_FALSE(picturetest::exists(bigPath()));
    }
}

TEST_F(ImagePickerTest, TinyAndWronglyNamedPicturesWork) {
    const auto tiny = file("one.png", talvor::testing::solidPng(1, 1, {0, 0, 255, 255}));
    const auto misnamed = file("photo.png", talvor::testing::solidJpeg(50, 70));
    for (const auto& path : {tiny, misnamed}) {
        TalvorIOS_ImagePicker_PickFromPhoto(0, 0, onPicked);
        ASSERT_TRUE(PickerDriver::choose(path));
        auto big = decodeFile(bigPath());
        ASSERT_TRUE(big);
        EXPECT_EQ(big->bitmap.width, 256);
    }
    EXPECT_EQ(calls().size(), 2u);
}

// JPEG has no alpha: the avatar shows each pixel over black, as the device writes it, whether it
// is half or fully transparent.
TEST_F(ImagePickerTest, TransparentPixelsAreWrittenOverBlack) {
    struct Case {
        talvor::testing::Rgba in;
        int want;  // each of r, g, b
    };
    for (const Case& c : {Case{{255, 255, 255, 255}, 255}, Case{{255, 255, 255, 128}, 128},
                          Case{{255, 255, 255, 64}, 64}, Case{{255, 255, 255, 0}, 0}}) {
        SCOPED_TRACE(int(c.in.a));
        const auto path = file("alpha.png", talvor::testing::solidPng(80, 80, c.in));
        TalvorIOS_ImagePicker_PickFromPhoto(0, 0, onPicked);
        ASSERT_TRUE(PickerDriver::choose(path));
        for (const std::string& written : {bigPath(), smallPath()}) {
            auto avatar = decodeFile(written);
            ASSERT_TRUE(avatar);
            const std::uint8_t* p = avatar->bitmap.pixel(avatar->bitmap.width / 2, 10);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(p[k], c.want, 3) << written;
        }
    }
}

// EXIF orientations 1 to 8: the crop is taken from the upright picture, whose top-left is red.
class PickOrientation : public picturetest::PictureTest,
                        public ::testing::WithParamInterface<int> {};

TEST_P(PickOrientation, TheAvatarIsUpright) {
    using talvor::graphics::Orientation;
    const auto o = static_cast<Orientation>(GetParam());
    // Store the upright 160 x 120 quadrant picture as a camera turned this way would.
    talvor::graphics::Bitmap upright = talvor::testing::quadrantBitmap(160, 120);
    // The stored pixels are the upright ones turned back: every orientation undoes itself but
    // the two quarter turns, which undo each other.
    const Orientation back = o == Orientation::Right  ? Orientation::Left
                             : o == Orientation::Left ? Orientation::Right
                                                      : o;
    const talvor::graphics::Bitmap stored = talvor::graphics::orient(upright, back);
    ASSERT_EQ(talvor::graphics::orient(stored, o).pixels, upright.pixels);
    const auto path = file("turned.jpg", talvor::testing::jpegOf(stored, 95, o));
    TalvorIOS_ImagePicker_PickFromPhoto(0, 0, onPicked);
    ASSERT_TRUE(PickerDriver::choose(path));
    auto big = decodeFile(bigPath());
    ASSERT_TRUE(big);
    EXPECT_TRUE(near(big->bitmap, 10, 10, kRed));
    EXPECT_TRUE(near(big->bitmap, 245, 10, kGreen));
    EXPECT_TRUE(near(big->bitmap, 10, 245, kBlue));
    EXPECT_TRUE(near(big->bitmap, 245, 245, kWhite));
}

INSTANTIATE_TEST_SUITE_P(ImagePicker, PickOrientation, ::testing::Range(1, 9));

}  // namespace
