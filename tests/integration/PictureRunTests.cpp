// The console game's picture and system-browser commands end to end: the game calls the plugin,
// the console plays the player at the picker and the permission prompt, and the callbacks the
// game received are printed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "GameHostRun.h"
#include "platform/foundation/FileSystem.h"
#include "support/ImageFiles.h"

using integration::HostRun;
using integration::runScript;
using integration::TempDir;

namespace {

// Writes a w×h four-quadrant bitmap as a quality-90 JPEG at dir/name and returns that path.
std::string writePicture(const TempDir& dir, const std::string& name, int w, int h) {
    const std::string path = dir.path() + "/" + name;
    talvor::fs::writeFileAtomically(path, talvor::testing::asString(talvor::testing::jpegOf(
                                              talvor::testing::quadrantBitmap(w, h), 90)));
    return path;
}

TEST(GameHostPicture, PickCropAndCancel) {
    TempDir dir;
    const std::string photo = writePicture(dir, "photo.jpg", 640, 480);
    // Each screen command prints the open picker, so its output shows which picker is up at that
    // point. After the one cancel and the two chooses, the second cancel and the last choose find
    // no picker open.
    HostRun run = runScript(
        "pick-photo\n"
        "screen\n"
        "pick-camera\n"
        "picker-choose " +
        photo +
        "\n"
        "pick-camera\n"
        "screen\n"
        "picker-cancel\n"
        "picker-cancel\n"
        "pick-photo\n"
        "picker-choose " +
        photo +
        " 0 0 320 120\n"
        "picker-choose " +
        photo + "\n");
    ASSERT_EQ(run.status, 0) << run.text();
    const auto picked = run.matching("<- picked(");
    ASSERT_EQ(picked.size(), 2u) << run.text();
    for (const auto& line : picked) {
        EXPECT_NE(line.find("/tmp/avatar_big.jpg\", \""), std::string::npos) << line;
        EXPECT_NE(line.find("/tmp/avatar_small.jpg\") [main thread]"), std::string::npos) << line;
        EXPECT_EQ(line.find("file://"), std::string::npos) << line;
    }
    EXPECT_EQ(run.count("image-picker library editing"), 1) << run.text();
    EXPECT_EQ(run.count("image-picker camera front editing"), 1) << run.text();
    EXPECT_EQ(run.count("= picker-cancel ignored"), 1) << run.text();
    EXPECT_EQ(run.count("= picker-choose ignored"), 1) << run.text();
}

TEST(GameHostPicture, PermissionAndAlbum) {
    TempDir dir;
    const std::string photo = writePicture(dir, "photo.jpg", 120, 90);
    const std::string notes = dir.path() + "/notes.jpg";
    talvor::fs::writeFileAtomically(notes, "not a picture");
    // Permission is asked for and granted; then four saves check a missing file, a real picture, a
    // file that is not a picture, and an album forced to fail.
    HostRun run = runScript(
        "photo-purview\n"
        "photo-answer allow\n"
        "photo-request\n"
        "photo-answer allow\n"
        "wait photo-result\n"
        "photo-purview\n"
        "add-to-photo /no/such/picture.jpg\n"
        "wait photo-result\n"
        "add-to-photo " +
        photo +
        "\n"
        "wait photo-result\n"
        "add-to-photo " +
        notes +
        "\n"
        "wait photo-result\n"
        "album-fail on\n"
        "add-to-photo " +
        photo +
        "\n"
        "wait photo-result\n");
    ASSERT_EQ(run.status, 0) << run.text();
    // photo-purview reads false before the grant and true after it; the first answer comes before
    // any prompt and is ignored.
    EXPECT_EQ(run.count("= photo-purview false"), 1) << run.text();
    EXPECT_EQ(run.count("= photo-purview true"), 1) << run.text();
    EXPECT_EQ(run.count("= photo-answer ignored (no permission prompt)"), 1) << run.text();
    const auto results = run.matching("<- photo-result(");
    ASSERT_EQ(results.size(), 5u) << run.text();
    EXPECT_EQ(results[0], "<- photo-result(true, \"\") [main thread]");
    EXPECT_EQ(results[1], "<- photo-result(false, \"file does not exist\") [main thread]");
    EXPECT_EQ(results[2], "<- photo-result(true, \"\") [main thread]");
    // A file that is not a picture fails with an error text starting with '{'.
    EXPECT_NE(results[3].find("<- photo-result(false, \"{"), std::string::npos) << results[3];
    // After album-fail on, the save fails with an error containing "Write busy".
    EXPECT_NE(results[4].find("Write busy"), std::string::npos) << results[4];
}

// The player refuses: a save waiting for the prompt and every later one fail with the album's
// error, the settings page is not opened for them and the album stays empty. NULL passes a null
// path, which the export ignores (no result), not a file named "NULL".
TEST(GameHostPicture, ARefusedAlbumWritesNothing) {
    TempDir dir;
    const std::string photo = writePicture(dir, "photo.jpg", 120, 90);
    const std::string home = dir.path() + "/home";
    // An explicit home keeps the run's files after it ends, so the album folder can be inspected
    // below.
    HostRun run = integration::runGameHost({"add-to-photo " + photo +
                                                "\n"
                                                "photo-purview\n"
                                                "photo-answer deny\n"
                                                "wait photo-result\n"
                                                "add-to-photo " +
                                                photo +
                                                "\n"
                                                "wait photo-result\n"
                                                "add-to-photo NULL\n"
                                                "photo-request\n",
                                            {},
                                            {},
                                            {},
                                            home});
    ASSERT_EQ(run.status, 0) << run.text();
    EXPECT_EQ(run.count("= photo-purview false"), 1) << run.text();
    const auto results = run.matching("<- photo-result(");
    ASSERT_EQ(results.size(), 2u) << run.text();
    for (const auto& line : results)
        EXPECT_EQ(line.rfind("<- photo-result(false, \"{", 0), 0u) << line;
    EXPECT_NE(results[0].find("User denied access"), std::string::npos) << results[0];
    // The save that waited for the prompt and the save after the refusal fail with the same text.
    EXPECT_EQ(results[0], results[1]);
    // Only the permission request after the refusal opens the settings page.
    EXPECT_EQ(run.count("system opens \"app-settings:\""), 1) << run.text();
    const std::string album = home + "/Media/DCIM";
    // The album may never have been created; if it was, it must hold nothing.
    EXPECT_TRUE(!talvor::fs::isDirectory(album) || std::filesystem::is_empty(album)) << album;
}

TEST(GameHostPicture, SystemBrowserAndTheEmbeddedOneOnScreen) {
    // The final web-open2 has the flag 1.5, which is not accepted, so the run ends with status 1
    // after the earlier lines have run.
    HostRun run = runScript(
        "web-open2 'https://example.com/a b' 1\n"
        "screen\n"
        "system-browser-done\n"
        "system-browser-done\n"
        "web-open2 https://example.com/x 0\n"
        "web-open https://example.com/news\n"
        "web-started\n"
        "web-finished 'News'\n"
        "screen\n"
        "web-open2 https://example.com/x 1.5\n");
    EXPECT_EQ(run.status, 1) << run.text();  // the last line is a usage error
    // The space in the URL reaches the system browser encoded as %20.
    EXPECT_EQ(run.count("system-browser \"https://example.com/a%20b\""), 1) << run.text();
    EXPECT_EQ(run.count("= system-browser-done ignored"), 1) << run.text();
    // With the flag 0, the URL goes to the system's URL opener instead of the system browser.
    EXPECT_EQ(run.count("system opens \"https://example.com/x\""), 1) << run.text();
    EXPECT_EQ(run.count("browser \"News\" \"https://example.com/news\""), 1) << run.text();
}

TEST(GameHostPicture, TheTourRunsThePictureSteps) {
    // Empty arguments make the host run its tour rather than a script.
    HostRun run = integration::runGameHost({{}, {}, {}, std::vector<std::string>{}, {}});
    ASSERT_EQ(run.status, 0) << run.text();
    EXPECT_EQ(run.count("<- picked("), 1) << run.text();
    // The tour saves twice with success and once with a missing file.
    EXPECT_EQ(run.count("<- photo-result(true, \"\")"), 2) << run.text();
    EXPECT_EQ(run.count("<- photo-result(false, \"file does not exist\")"), 1) << run.text();
    EXPECT_EQ(run.count("system-browser \""), 1) << run.text();
}

}  // namespace
