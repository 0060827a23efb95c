// What the picture tests share: the game's screen, picture files in a test app, and the game's
// callbacks recorded with the thread they came on.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/FileSystem.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/person/PictureDriver.h"
#include "platform/ui/ImagePickerBackend.h"
#include "platform/ui/PhotoLibrary.h"
#include "support/ImageFiles.h"
#include "support/TestApp.h"
#include "ui/UiTestSupport.h"

namespace picturetest {

struct Call {
    std::string what;  // "picked" or "result"
    bool success = false;
    std::string first, second;
    bool onMain = false;
};

inline std::vector<Call>& calls() {
    static std::vector<Call> list;
    return list;
}

inline void onPicked(const char* big, const char* small) {
    calls().push_back({"picked", true, big, small, talvor::RunLoop::isMainThread()});
}
inline void onResult(bool success, const char* message) {
    calls().push_back({"result", success, message, {}, talvor::RunLoop::isMainThread()});
}
inline void onOtherResult(bool success, const char* message) {
    calls().push_back({"other", success, message, {}, talvor::RunLoop::isMainThread()});
}

// A test app with the game's screen and a fresh headless device.
class PictureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        calls().clear();
        talvor::HeadlessImagePicker::reset();
        talvor::HeadlessPhotoLibrary::reset();
    }

    // A picture file in the test app's folder.
    std::string file(const std::string& name, const talvor::testing::Bytes& bytes) const {
        const std::string path = app.root() + "/" + name;
        talvor::fs::writeFileAtomically(path, talvor::testing::asString(bytes));
        return path;
    }

    talvor::testing::TestApp app;
    uitest::GameScreen screen;
};

inline std::optional<talvor::graphics::DecodedImage> decodeFile(const std::string& path) {
    return talvor::graphics::decodeImageFile(path);
}

inline bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace picturetest
