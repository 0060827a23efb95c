// The permission and album exports: the answer by authorisation state (on the main thread when
// the user was asked), the settings page after a refusal, album saves that ask first and write
// nothing without access, and their results routed to the latest request's callback.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "PictureTestSupport.h"
#include "platform/bundle/AppHome.h"
#include "platform/foundation/Json.h"
#include "platform/person/ManualClock.h"
#include "platform/person/UiDriver.h"
#include "platform/runtime/Backend.h"
#include "platform/ui/PhotoAlbumBackend.h"
#include "plugin/include/TalvorIOS.h"

using picturetest::calls;
using picturetest::onOtherResult;
using picturetest::onResult;
using talvor::PHAuthorizationStatus;
using talvor::person::PhotoDriver;
using talvor::person::settle;
using talvor::person::UiDriver;

namespace {

// Every test starts from the base fixture's setup, with no settings page recorded as opened and
// the library authorised. Tests that need another state set it themselves before calling the
// exports.
class PhotoLibraryTest : public picturetest::PictureTest {
  protected:
    // Saving needs the photo library: allowed unless a test decides otherwise.
    void SetUp() override {
        PictureTest::SetUp();
        // The opened-address record is not reset by the base fixture, so a settings page opened by
        // an earlier test would otherwise leak into this one.
        UiDriver::clearOpenedAddresses();
        PhotoDriver::setAuthorizationStatus(PHAuthorizationStatus::Authorized);
    }
    // Everything in the album folder, pictures or not.
    std::vector<std::string> albumFolder() const {
        // Lists raw directory entries, dotfiles and temporaries included, which is why the
        // temporary-cleanup test compares against it rather than against the driver's picture
        // list.
        std::vector<std::string> names;
        const std::string album = talvor::appPhotoAlbumDirectory();
        // An album folder that was never created gives an empty list, not a failure.
        if (talvor::fs::isDirectory(album))
            for (const auto& entry : std::filesystem::directory_iterator(album))
                names.push_back(entry.path().filename().string());
        // Sorting makes comparisons with literal vectors independent of directory iteration order.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The three decided states are checked. Only Authorized reports access and answers the request at
// once with success and empty text. Denied and Restricted give no answer and open "app-settings:"
// instead.
TEST_F(PhotoLibraryTest, EachAuthorisationStateDecidesTheAnswer) {
    struct Case {
        PHAuthorizationStatus state;
        bool purview;
        bool answersAtOnce;
        bool opensSettings;
    };
    for (const Case c : {Case{PHAuthorizationStatus::Authorized, true, true, false},
                         Case{PHAuthorizationStatus::Denied, false, false, true},
                         Case{PHAuthorizationStatus::Restricted, false, false, true}}) {
        SCOPED_TRACE(static_cast<int>(c.state));
        // The recorded calls and opened addresses persist across loop iterations, so each case
        // clears them itself.
        calls().clear();
        UiDriver::clearOpenedAddresses();
        PhotoDriver::setAuthorizationStatus(c.state);
        EXPECT_EQ(TalvorIOS_IsPhotoPurview(), c.purview);
        TalvorIOS_RequestPhotoPurview(onResult);
        // This is checked before any settle, so an authorised request must answer synchronously
        // rather than through the main queue.
        ASSERT_EQ(calls().size(), c.answersAtOnce ? 1u : 0u);
        if (c.answersAtOnce) {
            EXPECT_TRUE(calls()[0].success);
            EXPECT_EQ(calls()[0].first, "");
        }
        // After the queue drains, the count must not change: Authorized stays at one, and a
        // refusal stays at zero rather than answering late.
        settle();
        EXPECT_EQ(calls().size(), c.answersAtOnce ? 1u : 0u);
        EXPECT_EQ(UiDriver::openedAddresses(), c.opensSettings
                                                   ? std::vector<std::string>{"app-settings:"}
                                                   : std::vector<std::string>{});
        // A decided state never raises a prompt, whether it answered or opened settings.
        EXPECT_EQ(PhotoDriver::pendingPermissionRequests(), 0);
    }
}

// Runs allow first, then deny. The order matters because the tail of the test relies on the
// refusal left by the last iteration.
TEST_F(PhotoLibraryTest, AnUndecidedStateAsksAndTheAnswerComesOnTheMainThread) {
    for (const bool allow : {true, false}) {
        SCOPED_TRACE(allow ? "allow" : "deny");
        calls().clear();
        PhotoDriver::setAuthorizationStatus(PHAuthorizationStatus::NotDetermined);
        EXPECT_FALSE(TalvorIOS_IsPhotoPurview());
        TalvorIOS_RequestPhotoPurview(onResult);
        // The undecided request raises exactly one prompt and answers nothing yet.
        EXPECT_EQ(PhotoDriver::pendingPermissionRequests(), 1);
        settle();
        EXPECT_TRUE(calls().empty());  // the user has not answered
        // answerPermission returns true only when a prompt was pending. Its answer is delivered
        // through the main queue, hence the empty check right after.
        ASSERT_TRUE(PhotoDriver::answerPermission(allow));
        EXPECT_TRUE(calls().empty());  // handed to the main queue first
        settle();
        ASSERT_EQ(calls().size(), 1u);
        EXPECT_EQ(calls()[0].success, allow);
        EXPECT_EQ(calls()[0].first, "");
        EXPECT_TRUE(calls()[0].onMain);
        // The user's answer becomes the new authorisation state, so the access check follows it:
        // true after allow, false after deny.
        EXPECT_EQ(TalvorIOS_IsPhotoPurview(), allow);
    }
    // After the refusal a new request opens the settings page and nobody is asked.
    calls().clear();
    // The state is now the refusal from the deny pass, so this takes the settings-page path
    // instead of prompting.
    TalvorIOS_RequestPhotoPurview(onResult);
    settle();
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(UiDriver::openedAddresses(), std::vector<std::string>{"app-settings:"});
    // False here shows no prompt was raised by the request above.
    EXPECT_FALSE(PhotoDriver::answerPermission(true));
}

// Null callbacks must not stop the work. The prompt is still raised and answered, the missing file
// is simply dropped, and the valid PNG is still saved, giving exactly one album picture.
TEST_F(PhotoLibraryTest, ANullResultCallbackIsNotCalled) {
    PhotoDriver::setAuthorizationStatus(PHAuthorizationStatus::NotDetermined);
    TalvorIOS_RequestPhotoPurview(nullptr);
    ASSERT_TRUE(PhotoDriver::answerPermission(true));
    settle();
    TalvorIOS_RequestPhotoPurview(nullptr);
    TalvorIOS_AddToPhoto("/no/such/file.jpg", nullptr);
    TalvorIOS_AddToPhoto(file("p.png", talvor::testing::solidPng(8, 8)).c_str(), nullptr);
    settle();
    EXPECT_EQ(PhotoDriver::albumPictures().size(), 1u);
}

// Five save scenarios. Code zero means a picture is written with empty result text. Any other code
// means one failed callback whose JSON carries the expected NSLocalizedDescription; only code zero
// versus non-zero is checked.
TEST_F(PhotoLibraryTest, ASaveNeedsAccessAndAsksWhenUndecided) {
    struct Case {
        const char* name;
        PHAuthorizationStatus state;
        std::optional<bool> answer;  // the player's, when asked
        std::int64_t code;           // of the error; 0: saved
        const char* description;
    };
    const Case cases[] = {
        {"allowed", PHAuthorizationStatus::Authorized, std::nullopt, 0, ""},
        {"refused", PHAuthorizationStatus::Denied, std::nullopt, -3311, "User denied access"},
        {"restricted", PHAuthorizationStatus::Restricted, std::nullopt, -3312,
         "Global denied access"},
        {"asked, allowed", PHAuthorizationStatus::NotDetermined, true, 0, ""},
        {"asked, refused", PHAuthorizationStatus::NotDetermined, false, -3311,
         "User denied access"},
    };
    // One source file serves every case, so the album grows across iterations.
    const auto good = file("good.png", talvor::testing::solidPng(10, 10));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls().clear();
        UiDriver::clearOpenedAddresses();
        PhotoDriver::setAuthorizationStatus(c.state);
        // The album is not reset between cases, so growth is measured against this count.
        const auto before = PhotoDriver::albumPictures().size();
        TalvorIOS_AddToPhoto(good.c_str(), onResult);
        settle();
        // Only the NotDetermined cases carry an answer, and only they raise a prompt.
        if (c.answer) {
            // Nothing is written or answered while the player has not decided.
            EXPECT_TRUE(calls().empty());
            EXPECT_EQ(PhotoDriver::albumPictures().size(), before);
            ASSERT_EQ(PhotoDriver::pendingPermissionRequests(), 1);
            ASSERT_TRUE(PhotoDriver::answerPermission(*c.answer));
            settle();
        }
        EXPECT_EQ(PhotoDriver::pendingPermissionRequests(), 0);
        ASSERT_EQ(calls().size(), 1u);
        EXPECT_TRUE(calls()[0].onMain);
        EXPECT_EQ(calls()[0].success, c.code == 0) << calls()[0].first;
        // Exactly one picture per success. The two successful cases leave IMG_0001 and IMG_0002,
        // which the final folder check relies on.
        EXPECT_EQ(PhotoDriver::albumPictures().size(), before + (c.code == 0 ? 1 : 0));
        // A refusal is the game's to handle: no settings page is opened for a save.
        EXPECT_TRUE(UiDriver::openedAddresses().empty());
        if (c.code == 0) {
            EXPECT_EQ(calls()[0].first, "");
            continue;
        }
        // A failed save reports its error details as JSON text, not a plain message.
        auto info = talvor::json::parse(calls()[0].first);
        ASSERT_TRUE(info) << calls()[0].first;
        const talvor::Value* description = info->member("NSLocalizedDescription");
        ASSERT_TRUE(description && description->text()) << calls()[0].first;
        EXPECT_EQ(*description->text(), c.description);
    }
    // The album folder holds the two saved pictures and nothing else.
    EXPECT_EQ(albumFolder(), (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.JPG"}));
}

// One purview request and two saves made while undecided each queue a request (three pending), yet
// a single answer resolves them all. All three callbacks then succeed and both saves are written.
TEST_F(PhotoLibraryTest, ASaveAndAPermissionRequestShareOnePrompt) {
    PhotoDriver::setAuthorizationStatus(PHAuthorizationStatus::NotDetermined);
    const auto good = file("good.png", talvor::testing::solidPng(10, 10));
    TalvorIOS_RequestPhotoPurview(onOtherResult);
    TalvorIOS_AddToPhoto(good.c_str(), onResult);
    TalvorIOS_AddToPhoto(good.c_str(), onResult);
    settle();
    EXPECT_EQ(PhotoDriver::pendingPermissionRequests(), 3);
    ASSERT_TRUE(PhotoDriver::answerPermission(true));
    // A second answer finds no prompt left, so the three requests shared one.
    EXPECT_FALSE(PhotoDriver::answerPermission(true));  // one prompt answered once
    settle();
    ASSERT_EQ(calls().size(), 3u);
    for (const auto& c : calls())
        EXPECT_TRUE(c.success) << c.what << " " << c.first;
    EXPECT_EQ(PhotoDriver::albumPictures().size(), 2u);
}

// A save clears leftover temporaries whose process id cannot be alive, but keeps those named with
// this process's id. The final listing shows the stale one gone, the live one untouched and the
// new picture added.
TEST_F(PhotoLibraryTest, TemporariesOfAKilledSaverGoWithTheNextSave) {
    const auto good = file("good.png", talvor::testing::solidPng(10, 10));
    const std::string album = talvor::appPhotoAlbumDirectory();
    ASSERT_TRUE(talvor::fs::makeDirectories(album, 0700));
    // A process that cannot be running any more (above the largest process id) and this one,
    // whose other thread may be saving right now.
    const std::string stale = album + "/.IMG.JPG.tmp-2147483647-1";
    // The name embeds the current pid, so it must survive the cleanup.
    const std::string live = album + "/.IMG.JPG.tmp-" + std::to_string(::getpid()) + "-1";
    ASSERT_TRUE(talvor::fs::writeFileAtomically(stale, "half a pic"));
    ASSERT_TRUE(talvor::fs::writeFileAtomically(live, "half a pic"));
    TalvorIOS_AddToPhoto(good.c_str(), onResult);
    settle();
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_TRUE(calls()[0].success) << calls()[0].first;
    EXPECT_EQ(albumFolder(),
              (std::vector<std::string>{".IMG.JPG.tmp-" + std::to_string(::getpid()) + "-1",
                                        "IMG_0001.JPG"}));
}

// A path that does not exist fails synchronously, before any settle. Its text is the plain
// message, not JSON, and nothing further arrives once the queue drains.
TEST_F(PhotoLibraryTest, AMissingFileIsReportedAtOnce) {
    TalvorIOS_AddToPhoto((app.root() + "/missing.jpg").c_str(), onResult);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_FALSE(calls()[0].success);
    EXPECT_EQ(calls()[0].first, "file does not exist");
    settle();
    EXPECT_EQ(calls().size(), 1u);
    EXPECT_TRUE(PhotoDriver::albumPictures().empty());
}

// A 120 x 80 JPEG at quality 95 is saved and must decode back with the same dimensions.
TEST_F(PhotoLibraryTest, ARealPictureLandsInTheAlbum) {
    const auto path =
        file("shot.jpg", talvor::testing::jpegOf(talvor::testing::quadrantBitmap(120, 80), 95));
    TalvorIOS_AddToPhoto(path.c_str(), onResult);
    EXPECT_TRUE(calls().empty());  // written on the main queue, answered after
    settle();
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_TRUE(calls()[0].success);
    EXPECT_EQ(calls()[0].first, "");
    EXPECT_TRUE(calls()[0].onMain);
    const auto album = PhotoDriver::albumPictures();
    ASSERT_EQ(album.size(), 1u);
    auto saved = picturetest::decodeFile(album[0]);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->bitmap.width, 120);
    EXPECT_EQ(saved->bitmap.height, 80);
}

// A 108-megapixel photo: its whole decode (432 MB) is over the decoder's output limit, so the
// album streams it from the file into the saved JPEG.
TEST_F(PhotoLibraryTest, APhotoTooLargeToDecodeWholeIsSavedAsItIs) {
    // 12000 x 9000 is 108,000,000 pixels; at four bytes each that is 432,000,000 bytes, the
    // whole-decode size the comment above refers to.
    const int width = 12000, height = 9000;
    const std::string path = app.root() + "/b108.jpg";
    ASSERT_TRUE(talvor::testing::writeQuadrantJpeg(path, width, height));
    TalvorIOS_AddToPhoto(path.c_str(), onResult);
    settle();
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_TRUE(calls()[0].success) << calls()[0].first;
    const auto album = PhotoDriver::albumPictures();
    ASSERT_EQ(album.size(), 1u);
    auto info = talvor::graphics::readImageInfo(album[0]);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->format, talvor::graphics::ImageFormat::Jpeg);
    EXPECT_EQ(info->width, width);
    EXPECT_EQ(info->height, height);
    // Each quadrant keeps its colour: red, green, blue, white.
    const talvor::testing::Rgba colours[] = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    for (int q = 0; q < 4; ++q) {
        // q % 2 picks the column half and q / 2 the row half. The region starts 100 px inside the
        // quadrant and is 200 px smaller than it, so it stays clear of colour borders. For q = 3:
        // x = 6100, y = 4600, size 5800 x 4300.
        const double x = (q % 2) * width / 2.0 + 100, y = (q / 2) * height / 2.0 + 100;
        auto part = talvor::graphics::decodeImageFileRegion(
            album[0], {x, y, width / 2.0 - 200, height / 2.0 - 200}, 4, 4);
        ASSERT_TRUE(part) << q;
        // The region is decoded down to 4 x 4, so pixel (2, 2) lies near its centre. The tolerance
        // of 8 per channel allows for JPEG loss.
        const std::uint8_t* p = part->pixel(2, 2);
        const auto want = colours[q];
        EXPECT_LE(
            std::max({std::abs(p[0] - want.r), std::abs(p[1] - want.g), std::abs(p[2] - want.b)}),
            8)
            << "quadrant " << q << ": " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
    }
}

// A second save before the first finishes replaces the callback. Both results go to the second one
// ("other"), both succeed, and both pictures are written.
TEST_F(PhotoLibraryTest, TwoSavesInARowReportToTheSecondCallback) {
    const auto a = file("a.png", talvor::testing::solidPng(20, 20));
    const auto b = file("b.png", talvor::testing::solidPng(30, 30));
    TalvorIOS_AddToPhoto(a.c_str(), onResult);
    TalvorIOS_AddToPhoto(b.c_str(), onOtherResult);
    settle();
    ASSERT_EQ(calls().size(), 2u);
    for (const auto& c : calls()) {
        EXPECT_EQ(c.what, "other");
        EXPECT_TRUE(c.success);
    }
    EXPECT_EQ(PhotoDriver::albumPictures().size(), 2u);
}

// Five unreadable inputs each fail with JSON carrying NSLocalizedDescription: plain text, a halved
// JPEG, a halved JPEG closed with an end marker, data under an oversized header, and a directory.
// Then an injected album write error is reported with its details.
TEST_F(PhotoLibraryTest, FailuresComeBackAsTheErrorsDetailsInJson) {
    // A file that is there but is no picture, and the album refusing a real picture.
    const auto text = file("notes.jpg", {'n', 'o', 't', 'e', 's'});
    const auto cut = [] {
        auto bytes = talvor::testing::solidJpeg(64, 64);
        // Halving the bytes cuts the entropy-coded data midway, so the decode runs out of data.
        bytes.resize(bytes.size() / 2);
        return bytes;
    }();
    const auto broken = file("cut.jpg", cut);
    // Cut and closed with an end marker, and 400 x 300 of data under a 16000 x 8000 header: the
    // decoder meets a marker mid-data and would fill the rest with grey.
    auto closedBytes = talvor::testing::jpegOf(talvor::testing::quadrantBitmap(300, 300));
    closedBytes.resize(closedBytes.size() / 2);
    // Appending the end marker makes the cut file look complete, so the failure must come from the
    // missing data.
    closedBytes.insert(closedBytes.end(), {0xFF, 0xD9});
    const auto closed = file("closed.jpg", closedBytes);
    const auto claiming =
        file("claiming.jpg",
             talvor::testing::jpegClaiming(
                 talvor::testing::jpegOf(talvor::testing::quadrantBitmap(400, 300)), 16000, 8000));
    const auto good = file("good.png", talvor::testing::solidPng(10, 10));
    // A folder exists too: it is no picture either.
    for (const auto& path : {text, broken, closed, claiming, app.root()}) {
        SCOPED_TRACE(path);
        calls().clear();
        TalvorIOS_AddToPhoto(path.c_str(), onResult);
        settle();
        ASSERT_EQ(calls().size(), 1u);
        EXPECT_FALSE(calls()[0].success);
        auto info = talvor::json::parse(calls()[0].first);
        ASSERT_TRUE(info && info->member("NSLocalizedDescription")) << calls()[0].first;
    }
    calls().clear();
    PhotoDriver::failAlbumWrites(
        talvor::PhotoAlbumError{"ALAssetsLibraryErrorDomain", -3301,
                                talvor::Dictionary{{"NSLocalizedDescription", "busy"}}});
    TalvorIOS_AddToPhoto(good.c_str(), onResult);
    settle();
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_FALSE(calls()[0].success);
    // The result equals the error's info dictionary alone, so the domain and code do not appear in
    // the text.
    EXPECT_EQ(talvor::json::parse(calls()[0].first),
              talvor::Value(talvor::Dictionary{{"NSLocalizedDescription", "busy"}}));
    EXPECT_TRUE(PhotoDriver::albumPictures().empty());
}

// Unlike a missing file, a null path or one that is not UTF-8 gets no callback at all, even after
// the queue drains.
TEST_F(PhotoLibraryTest, NullOrNonUtf8PathsDoNothing) {
    TalvorIOS_AddToPhoto(nullptr, onResult);
    TalvorIOS_AddToPhoto("/tmp/\xff\xfe.jpg", onResult);
    settle();
    EXPECT_TRUE(calls().empty());
}

// An album that lives elsewhere, as the desktop's does.
class FolderAlbum final : public talvor::PhotoAlbumBackend {
  public:
    // Pictures go to the given folder with the given file mode, not the default album location.
    FolderAlbum(std::string folder, mode_t mode) : folder_(std::move(folder)), mode_(mode) {}
    // The folder is created on each query with mode 0700. Failure yields an empty string, which
    // the unmakeable-folder test shows becomes a failed save.
    std::string albumDirectory() const override {
        return talvor::fs::makeDirectories(folder_, 0700) ? folder_ : std::string();
    }
    mode_t pictureFileMode() const override { return mode_; }

  private:
    std::string folder_;
    mode_t mode_;
};

TEST_F(PhotoLibraryTest, TheAlbumBackendSaysWhereAndWithWhichModePicturesGo) {
    const auto good = file("good.png", talvor::testing::solidPng(10, 10));
    const std::string folder = app.root() + "/Pictures/Test Game";
    // Static so the object outlives the test body, since only its address is installed.
    static FolderAlbum album(folder, 0644);
    talvor::Backend::install<talvor::PhotoAlbumBackend>(&album);
    // A picture already there keeps its name and its bytes.
    ASSERT_TRUE(talvor::fs::makeDirectories(folder, 0700));
    ASSERT_TRUE(talvor::fs::writeFileAtomically(folder + "/IMG_0001.JPG", "mine"));

    for (int i = 0; i < 2; ++i)
        TalvorIOS_AddToPhoto(good.c_str(), onResult);
    settle();
    ASSERT_EQ(calls().size(), 2u);
    for (const auto& c : calls())
        EXPECT_TRUE(c.success) << c.first;
    EXPECT_EQ(PhotoDriver::albumPictures(),
              (std::vector<std::string>{folder + "/IMG_0001.JPG", folder + "/IMG_0002.JPG",
                                        folder + "/IMG_0003.JPG"}));
    EXPECT_EQ(talvor::fs::readFile(folder + "/IMG_0001.JPG"), "mine");
    for (const char* name : {"/IMG_0002.JPG", "/IMG_0003.JPG"}) {
        struct stat st {};
        ASSERT_EQ(::stat((folder + name).c_str(), &st), 0) << name;
        // Masking with 0777 drops file-type bits, leaving only the permission bits the backend
        // set.
        EXPECT_EQ(st.st_mode & 0777, 0644u) << name;
        EXPECT_TRUE(picturetest::decodeFile(folder + name)) << name;
    }
    // The headless album saw none of it.
    EXPECT_FALSE(picturetest::exists(app.homePath() + "/Media/DCIM/IMG_0001.JPG"));
}

// With a plain file as the parent, makeDirectories fails, albumDirectory returns empty, and the
// save reports a failure with JSON details instead of writing anywhere.
TEST_F(PhotoLibraryTest, AnAlbumFolderThatCannotBeMadeIsAFailedWrite) {
    const auto good = file("good.png", talvor::testing::solidPng(10, 10));
    // Its parent is a file: no folder can be made there.
    const auto blocker = file("blocker", {'x'});
    static FolderAlbum album(blocker + "/Album", 0644);
    talvor::Backend::install<talvor::PhotoAlbumBackend>(&album);
    TalvorIOS_AddToPhoto(good.c_str(), onResult);
    settle();
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_FALSE(calls()[0].success);
    auto info = talvor::json::parse(calls()[0].first);
    ASSERT_TRUE(info && info->member("NSLocalizedDescription")) << calls()[0].first;
}

}  // namespace
