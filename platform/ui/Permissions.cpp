/*
 * Keeps the photo, microphone and camera decisions in a property list on disk and moves them into
 * and out of the running model. read and write map each optional decision to a boolean key and
 * leave undecided ones out; current gathers the model's state and apply pushes a saved one back.
 * The camera's decision and the requests waiting on it sit in one mutex-guarded process-wide
 * state: request queues while undecided, answer settles every waiter, and setPermission routes a
 * settings change through a waiting prompt before falling back to a plain set.
 */
#include "platform/ui/Permissions.h"

#include <mutex>
#include <utility>
#include <vector>

#include "platform/audio/AudioSession.h"
#include "platform/bundle/AppHome.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runtime/Backend.h"
#include "platform/ui/PhotoLibrary.h"

namespace talvor {
namespace {

constexpr const char* kPhotosKey = "Photos";
constexpr const char* kMicrophoneKey = "Microphone";
constexpr const char* kCameraKey = "Camera";

// Shared by every thread: decided holds the camera decision, waiting the handlers of requests made
// while it was undecided.
struct CameraState {
    std::mutex mutex;
    std::optional<bool> decided;
    std::vector<std::function<void(bool)>> waiting;
};

CameraState& camera() {
    // Allocated once and never deleted, so no destructor runs on it at exit.
    static auto* state = new CameraState;
    return *state;
}

// A file that is not a dictionary, a missing key and a non-boolean value all read as undecided.
std::optional<bool> decidedIn(const Value& file, const char* key) {
    const Dictionary* dictionary = file.dictionary();
    if (!dictionary) return std::nullopt;
    const Value* value = dictionary->find(key);
    if (!value || !value->isBoolean()) return std::nullopt;
    return value->boolean();
}

// Both the record permission and the capture authorisation are set, so either check in the model
// sees the same decision.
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
    // A missing or unreadable file reads as nothing decided.
    if (!file) return {};
    return {decidedIn(*file, kPhotosKey), decidedIn(*file, kMicrophoneKey),
            decidedIn(*file, kCameraKey)};
}

bool PermissionStore::write(const std::string& path, const DecidedPermissions& decided) {
    Dictionary dictionary;
    if (decided.photos) dictionary.set(kPhotosKey, *decided.photos);
    if (decided.microphone) dictionary.set(kMicrophoneKey, *decided.microphone);
    if (decided.camera) dictionary.set(kCameraKey, *decided.camera);
    // A fresh home may not have its preferences folder yet.
    fs::makeDirectories(fs::dirName(path), 0700);
    return plist::writeFile(path, Value(std::move(dictionary)));
}

DecidedPermissions PermissionStore::current() {
    DecidedPermissions decided;
    const auto photos = PhotoLibrary::authorizationStatus();
    // Every photo status other than NotDetermined and Authorized counts as refused.
    if (photos != PHAuthorizationStatus::NotDetermined)
        decided.photos = photos == PHAuthorizationStatus::Authorized;
    // Without a shared audio session the microphone stays undecided.
    if (const AudioSession* session = AudioSession::sharedInstance()) {
        const auto microphone = session->recordPermission();
        if (microphone != AudioSessionRecordPermission::Undetermined)
            decided.microphone = microphone == AudioSessionRecordPermission::Granted;
    }
    decided.camera = CameraPermission::decided();
    return decided;
}

void PermissionStore::apply(const DecidedPermissions& decided) {
    if (decided.photos)
        HeadlessPhotoLibrary::setAuthorizationStatus(
            *decided.photos ? PHAuthorizationStatus::Authorized : PHAuthorizationStatus::Denied);
    if (decided.microphone) setMicrophone(*decided.microphone);
    if (decided.camera) CameraPermission::set(decided.camera);
}

std::optional<bool> CameraPermission::decided() {
    std::lock_guard lock(camera().mutex);
    return camera().decided;
}

void CameraPermission::request(std::function<void(bool)> handler) {
    std::optional<bool> now;
    bool first = false;
    {
        std::lock_guard lock(camera().mutex);
        now = camera().decided;
        if (!now) {
            // Only the first waiter raises the prompt; later ones just join the list.
            first = camera().waiting.empty();
            camera().waiting.push_back(std::move(handler));
        }
    }
    // The handler runs outside the lock, so it may call back into CameraPermission without
    // deadlock; answer does the same for its handlers.
    if (now) {
        if (handler) handler(*now);
        return;
    }
    if (first) Backend::get<PermissionPromptBackend>().promptRaised(Permission::Camera);
}

bool CameraPermission::answer(bool granted) {
    std::vector<std::function<void(bool)>> waiting;
    {
        std::lock_guard lock(camera().mutex);
        if (camera().waiting.empty()) return false;
        camera().decided = granted;
        // The decision is stored and the list taken in one locked step, so a request arriving
        // afterwards is answered at once from decided.
        waiting.swap(camera().waiting);
    }
    Backend::get<PermissionPromptBackend>().promptAnswered(Permission::Camera, granted);
    for (auto& handler : waiting)
        if (handler) handler(granted);
    return true;
}

int CameraPermission::pendingRequests() {
    std::lock_guard lock(camera().mutex);
    return static_cast<int>(camera().waiting.size());
}

void CameraPermission::set(std::optional<bool> granted) {
    std::lock_guard lock(camera().mutex);
    camera().decided = granted;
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
        case Permission::Camera:
            // A waiting prompt is answered, so its requests hear the value; with none waiting the
            // decision is just stored.
            if (!CameraPermission::answer(granted)) CameraPermission::set(granted);
            return;
    }
}

}  // namespace talvor
