#include "platform/ui/Permissions.h"

#include "platform/audio/AudioSession.h"
#include "platform/bundle/AppHome.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/PhotoLibrary.h"

namespace talvor {
namespace {

constexpr const char* kPhotosKey = "Photos";
constexpr const char* kMicrophoneKey = "Microphone";

std::optional<bool> decidedIn(const Value& file, const char* key) {
    const Dictionary* dictionary = file.dictionary();
    if (!dictionary) return std::nullopt;
    const Value* value = dictionary->find(key);
    if (!value || !value->isBoolean()) return std::nullopt;
    return value->boolean();
}

void setMicrophone(bool granted) {
    AudioSessionControl::setRecordPermission(granted ? AudioSessionRecordPermission::Granted
                                                     : AudioSessionRecordPermission::Denied);
    AudioSessionControl::setCaptureAuthorization(granted ? CaptureAuthorizationStatus::Authorized
                                                         : CaptureAuthorizationStatus::Denied);
}

}  // namespace

std::string PermissionStore::defaultPath() {
    return appPreferencesDirectory() + "/talvor.permissions.plist";
}

DecidedPermissions PermissionStore::read(const std::string& path) {
    const auto file = plist::readFile(path);
    if (!file) return {};
    return {decidedIn(*file, kPhotosKey), decidedIn(*file, kMicrophoneKey)};
}

bool PermissionStore::write(const std::string& path, const DecidedPermissions& decided) {
    Dictionary dictionary;
    if (decided.photos) dictionary.set(kPhotosKey, *decided.photos);
    if (decided.microphone) dictionary.set(kMicrophoneKey, *decided.microphone);
    // A fresh home may not have its preferences folder yet.
    fs::makeDirectories(fs::dirName(path), 0700);
    return plist::writeFile(path, Value(std::move(dictionary)));
}

DecidedPermissions PermissionStore::current() {
    DecidedPermissions decided;
    const auto photos = PhotoLibrary::authorizationStatus();
    if (photos != PHAuthorizationStatus::NotDetermined)
        decided.photos = photos == PHAuthorizationStatus::Authorized;
    if (const AudioSession* session = AudioSession::sharedInstance()) {
        const auto microphone = session->recordPermission();
        if (microphone != AudioSessionRecordPermission::Undetermined)
            decided.microphone = microphone == AudioSessionRecordPermission::Granted;
    }
    return decided;
}

void PermissionStore::apply(const DecidedPermissions& decided) {
    if (decided.photos)
        HeadlessPhotoLibrary::setAuthorizationStatus(
            *decided.photos ? PHAuthorizationStatus::Authorized : PHAuthorizationStatus::Denied);
    if (decided.microphone) setMicrophone(*decided.microphone);
}

void setPermission(Permission permission, bool granted) {
    switch (permission) {
        case Permission::Photos:
            if (!HeadlessPhotoLibrary::answer(granted))
                HeadlessPhotoLibrary::setAuthorizationStatus(
                    granted ? PHAuthorizationStatus::Authorized : PHAuthorizationStatus::Denied);
            return;
        case Permission::Microphone:
            if (!AudioSessionControl::answerPrompt(granted)) setMicrophone(granted);
            return;
    }
}

}  // namespace talvor
