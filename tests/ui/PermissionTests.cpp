// The photo library, microphone and camera permissions: what a prompt backend is told (one prompt
// however many requests wait, and the answer whichever path gave it), the settings page's change,
// and the decisions kept in a file between runs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/AudioSession.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runtime/Backend.h"
#include "platform/ui/Permissions.h"
#include "platform/ui/PhotoLibrary.h"
#include "support/TestApp.h"

using namespace talvor;

namespace {

struct Recorder : PermissionPromptBackend {
    std::vector<std::string> events;
    static const char* name(Permission p) {
        return p == Permission::Photos ? "photos" : p == Permission::Microphone ? "mic" : "camera";
    }
    void promptRaised(Permission p) override { events.push_back(std::string("ask ") + name(p)); }
    void promptAnswered(Permission p, bool granted) override {
        events.push_back(std::string(granted ? "granted " : "refused ") + name(p));
    }
};

// Installs a recording prompt backend for one test.
class PermissionTest : public ::testing::Test {
  protected:
    void SetUp() override { Backend::install<PermissionPromptBackend>(&prompts); }
    void TearDown() override {
        Backend::install<PermissionPromptBackend>(nullptr);
        HeadlessPhotoLibrary::reset();
        AudioSessionControl::reset();
        CameraPermission::set(std::nullopt);
    }
    talvor::testing::TestApp app;
    Recorder prompts;
};

TEST_F(PermissionTest, OnePromptPerUndecidedPermissionWhicheverPathAnswers) {
    for (int i = 0; i < 2; ++i) {
        PhotoLibrary::requestAuthorization([](PHAuthorizationStatus) {});
        AudioSession::sharedInstance()->requestRecordPermission([](bool) {});
    }
    EXPECT_EQ(prompts.events, (std::vector<std::string>{"ask photos", "ask mic"}));

    std::vector<bool> heard;
    AudioSession::sharedInstance()->requestRecordPermission([&](bool g) { heard.push_back(g); });
    EXPECT_TRUE(HeadlessPhotoLibrary::answer(true));
    EXPECT_TRUE(AudioSessionControl::answerPrompt(false));
    EXPECT_EQ(heard, std::vector<bool>{false});
    EXPECT_EQ(prompts.events,
              (std::vector<std::string>{"ask photos", "ask mic", "granted photos", "refused mic"}));

    // Decided: requests are answered without a prompt, and nothing waits to be answered.
    PhotoLibrary::requestAuthorization([](PHAuthorizationStatus) {});
    AudioSession::sharedInstance()->requestRecordPermission([](bool) {});
    EXPECT_FALSE(HeadlessPhotoLibrary::answer(false));
    EXPECT_EQ(prompts.events.size(), 4u);
    EXPECT_EQ(PermissionStore::current(), (DecidedPermissions{true, false}));
}

// The camera's permission (only the desktop's camera asks): one prompt for every waiting request,
// answered by the settings' path too, and then kept.
TEST_F(PermissionTest, TheCameraAsksOnceAndEveryWaitingRequestHearsTheAnswer) {
    std::vector<bool> heard;
    for (int i = 0; i < 2; ++i)
        CameraPermission::request([&](bool g) { heard.push_back(g); });
    EXPECT_EQ(prompts.events, std::vector<std::string>{"ask camera"});
    EXPECT_EQ(CameraPermission::pendingRequests(), 2);
    setPermission(Permission::Camera, false);
    EXPECT_EQ(heard, (std::vector<bool>{false, false}));
    EXPECT_EQ(CameraPermission::pendingRequests(), 0);

    CameraPermission::request([&](bool g) { heard.push_back(g); });
    EXPECT_EQ(heard.size(), 3u) << "decided: answered at once";
    EXPECT_FALSE(CameraPermission::answer(true)) << "no prompt waits";
    setPermission(Permission::Camera, true);
    EXPECT_EQ(prompts.events, (std::vector<std::string>{"ask camera", "refused camera"}));
    EXPECT_EQ(PermissionStore::current(), (DecidedPermissions{std::nullopt, std::nullopt, true}));
}

// The settings page answers a waiting prompt through the prompt's path (its requests hear it);
// with none waiting, the decision just changes.
TEST_F(PermissionTest, TheSettingsChangeAnswersAWaitingPromptOrTheDecision) {
    std::vector<bool> heard;
    AudioSession::sharedInstance()->requestRecordPermission([&](bool g) { heard.push_back(g); });
    setPermission(Permission::Microphone, true);
    EXPECT_EQ(heard, std::vector<bool>{true});
    EXPECT_EQ(CaptureDevice::authorizationStatusForMediaType(AVMediaTypeAudio),
              CaptureAuthorizationStatus::Authorized);

    setPermission(Permission::Microphone, false);
    setPermission(Permission::Photos, true);
    EXPECT_EQ(prompts.events, (std::vector<std::string>{"ask mic", "granted mic"}));
    EXPECT_EQ(AudioSession::sharedInstance()->recordPermission(),
              AudioSessionRecordPermission::Denied);
    EXPECT_EQ(CaptureDevice::authorizationStatusForMediaType(AVMediaTypeAudio),
              CaptureAuthorizationStatus::Denied);
    EXPECT_EQ(PhotoLibrary::authorizationStatus(), PHAuthorizationStatus::Authorized);
}

TEST_F(PermissionTest, DecisionsSurviveTheFileAndComeBackIntoTheModel) {
    const std::string path = PermissionStore::defaultPath();
    EXPECT_EQ(path, app.homePath() + "/Library/Preferences/talvor.permissions.plist");
    EXPECT_EQ(PermissionStore::read(path), DecidedPermissions{}) << "no file: nothing decided";
    std::filesystem::remove_all(fs::dirName(path));  // a fresh home: no preferences folder yet
    for (const DecidedPermissions decided :
         {DecidedPermissions{}, DecidedPermissions{true, std::nullopt},
          DecidedPermissions{std::nullopt, false}, DecidedPermissions{false, true},
          DecidedPermissions{std::nullopt, std::nullopt, false},
          DecidedPermissions{false, true, true}}) {
        ASSERT_TRUE(PermissionStore::write(path, decided));
        EXPECT_EQ(PermissionStore::read(path), decided);
    }
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fs::dirName(path)), {}), 1)
        << "no temporary file left beside it";

    // Restored into a fresh model: the app's requests are answered without asking.
    PermissionStore::apply(PermissionStore::read(path));
    EXPECT_EQ(PhotoLibrary::authorizationStatus(), PHAuthorizationStatus::Denied);
    EXPECT_EQ(AudioSession::sharedInstance()->recordPermission(),
              AudioSessionRecordPermission::Granted);
    bool granted = false;
    AudioSession::sharedInstance()->requestRecordPermission([&](bool g) { granted = g; });
    EXPECT_TRUE(granted);
    EXPECT_TRUE(prompts.events.empty());
    // An entry left undecided does not undo a decision the model holds.
    PermissionStore::apply({std::nullopt, std::nullopt, std::nullopt});
    EXPECT_EQ(PermissionStore::current(), (DecidedPermissions{false, true, true}));
}

TEST_F(PermissionTest, AFileThatIsNotOursDecidesNothing) {
    const std::string path = app.root() + "/permissions.plist";
    struct Case {
        const char* what;
        std::string bytes;
        DecidedPermissions decided;
    };
    const auto plistOf = [](const Value& v) { return plist::serialize(v).value_or(""); };
    const Case cases[] = {
        {"not a property list", "{\"Photos\": true}", {}},
        {"an array", plistOf(Value(Array{Value(true)})), {}},
        {"wrong types", plistOf(Value(Dictionary{{"Photos", 1}, {"Microphone", "yes"}})), {}},
        {"one good entry",
         plistOf(Value(Dictionary{{"Photos", "yes"}, {"Microphone", false}})),
         {std::nullopt, false}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(fs::writeFileAtomically(path, c.bytes));
        EXPECT_EQ(PermissionStore::read(path), c.decided) << c.what;
    }
}

}  // namespace
