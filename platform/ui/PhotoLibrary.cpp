/*
 * Keeps the photo permission, the handlers waiting on the prompt and an injected write failure in
 * one mutex-guarded state. A request made while the permission is undecided queues its handler,
 * and the first one queued raises the prompt. The driver's answer, a withdrawal or a reset empties
 * the queue; a request made once the status is decided is answered on the global queue. Saving
 * asks for permission first, then encodes a JPEG and writes it as a new numbered file in the
 * backend's album folder, and reports any failure as an album error.
 */
#include "platform/ui/PhotoLibrary.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/bundle/AppHome.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/runtime/Backend.h"
#include "platform/system/PermissionPromptBackend.h"
#include "platform/ui/PhotoAlbumBackend.h"

namespace talvor {
namespace {

// Every function here shares this state, and each field is read and written only under the mutex.
struct State {
    std::mutex mutex;
    PHAuthorizationStatus status = PHAuthorizationStatus::NotDetermined;
    // Handlers from requests made while the status is undecided, in request order; the first one
    // pushed raised the prompt.
    std::vector<std::function<void(PHAuthorizationStatus)>> waiting;
    std::optional<PhotoAlbumError> writeFailure;
};

State& state() {
    // The state is never destroyed, so calls made during static destruction at exit still find it
    // alive.
    static auto* s = new State;
    return *s;
}

constexpr const char* kAlbumErrorDomain = "ALAssetsLibraryErrorDomain";
constexpr int kAlbumJpegQuality = 90;

PhotoAlbumError albumError(std::int64_t code, std::string description, std::string reason) {
    return {kAlbumErrorDomain, code,
            Dictionary{{"NSLocalizedDescription", std::move(description)},
                       {"NSLocalizedFailureReason", std::move(reason)}}};
}

// Pictures are named "IMG_0001.JPG" upwards; a picture being written is a hidden temporary, so
// neither a photo viewer nor a name lookup ever sees half a picture.
constexpr int kMaxPictures = 99999;
constexpr const char* kTemporaryName = ".IMG.JPG";

// At least four digits: 7 gives IMG_0007.JPG, and 12345 gives IMG_12345.JPG, which still fits the
// buffer.
std::string pictureName(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.JPG", n);
    return name;
}

// Restricted has its own error; every other status, Denied included, is reported as the user's
// refusal.
PhotoAlbumError accessError(PHAuthorizationStatus status) {
    if (status == PHAuthorizationStatus::Restricted)
        return albumError(-3312, "Global denied access",
                          "Access to the photo library is restricted on this device.");
    return albumError(-3311, "User denied access",
                      "The user has denied the application access to their media.");
}

}  // namespace

std::optional<PhotoAlbumError> writeToSavedPhotosAlbumNow(const Image* image) {
    // The injected failure is copied under the lock and returned before any encoding, so a null
    // image gets it too.
    if (auto failure = [] {
            std::lock_guard lock(state().mutex);
            return state().writeFailure;
        }())
        return failure;
    std::optional<std::vector<std::uint8_t>> jpeg;
    if (const std::string* file = image ? image->wholeFile() : nullptr) {
        // A whole picture file is streamed, row by row, from its stored pixels into the JPEG
        // with its orientation recorded: a photo of any size a phone takes is saved without
        // holding its bitmap.
        jpeg = graphics::transcodeFileToJpeg(*file, kAlbumJpegQuality);
    } else {
        if (!image || image->bitmap().empty())
            return albumError(-3304, "Failed to encode image for saved photos.",
                              "There is no picture to save.");
        jpeg = graphics::encodeJpeg(image->bitmap(), kAlbumJpegQuality);
    }
    if (!jpeg)
        return albumError(-3304, "Failed to encode image for saved photos.",
                          "The picture could not be encoded.");
    const PhotoAlbumBackend& where = Backend::get<PhotoAlbumBackend>();
    const std::string album = where.albumDirectory();
    // An empty path means the backend could not make the folder, so it is reported as a permission
    // error.
    if (album.empty())
        return albumError(
            -3305, "Write failed",
            std::string("The album folder cannot be written: ") + std::strerror(EACCES));
    auto path = fs::writeNewFile(
        album, kTemporaryName, pictureName, kMaxPictures,
        std::string_view(reinterpret_cast<const char*>(jpeg->data()), jpeg->size()),
        where.pictureFileMode());
    if (!path) {
        // errno is saved at once, before building the message can change it.
        const int error = errno;
        return albumError(-3305, "Write failed",
                          std::string("The picture could not be written: ") + std::strerror(error));
    }
    return std::nullopt;
}

namespace {

class HeadlessAlbum final : public PhotoAlbumBackend {
  public:
    std::string albumDirectory() const override { return appPhotoAlbumDirectory(); }
    // Only the owner can read and write: the headless album is private to the app.
    mode_t pictureFileMode() const override { return 0600; }
};

}  // namespace

PhotoAlbumBackend& PhotoAlbumBackend::headless() {
    static auto* album = new HeadlessAlbum;
    return *album;
}

PHAuthorizationStatus PhotoLibrary::authorizationStatus() {
    std::lock_guard lock(state().mutex);
    return state().status;
}

void PhotoLibrary::requestAuthorization(std::function<void(PHAuthorizationStatus)> handler) {
    // An empty handler is dropped, so nothing is queued and no prompt is raised.
    if (!handler) return;
    PHAuthorizationStatus decided;
    {
        std::unique_lock lock(state().mutex);
        if (state().status == PHAuthorizationStatus::NotDetermined) {
            // The queue is checked before the push, so only the request that finds it empty raises
            // the prompt.
            const bool first = state().waiting.empty();
            state().waiting.push_back(std::move(handler));
            // The lock is released before the backend call, so a backend that calls back into this
            // state does not block on the non-recursive mutex.
            lock.unlock();
            // One prompt however many requests wait for it.
            if (first) Backend::get<PermissionPromptBackend>().promptRaised(Permission::Photos);
            return;
        }
        decided = state().status;
    }
    DispatchQueue::global().async([handler = std::move(handler), decided] { handler(decided); });
}

void PhotoLibrary::withdrawRequests() {
    // The queue is taken out under the lock, and its handlers are destroyed outside it without
    // running. The status stays undecided, so the next request raises a new prompt.
    std::vector<std::function<void(PHAuthorizationStatus)>> waiting;
    {
        std::lock_guard lock(state().mutex);
        waiting.swap(state().waiting);
    }
    if (!waiting.empty())
        Backend::get<PermissionPromptBackend>().promptWithdrawn(Permission::Photos);
}

void ImageWriteToSavedPhotosAlbum(std::shared_ptr<Image> image, PhotoAlbumCompletion completion) {
    // Encoding and writing a photo takes a while: off the main thread, answered on it.
    auto write = [image = std::move(image),
                  completion = std::move(completion)](PHAuthorizationStatus status) {
        // This runs on a worker with the decided status; the captured shared_ptr keeps the image
        // alive until then.
        std::optional<PhotoAlbumError> error;
        if (status == PHAuthorizationStatus::Authorized)
            error = writeToSavedPhotosAlbumNow(image.get());
        else
            error = accessError(status);
        // Without a completion the picture is still written, but no one hears the result.
        if (completion)
            DispatchQueue::main().async([image, completion, error] { completion(image, error); });
    };
    // Undecided: the person is asked first (one prompt with any other request waiting) and the
    // picture is written only after an allow. Decided: answered at once, on a worker.
    PhotoLibrary::requestAuthorization(std::move(write));
}

void HeadlessPhotoLibrary::setAuthorizationStatus(PHAuthorizationStatus status) {
    std::lock_guard lock(state().mutex);
    state().status = status;
}

int HeadlessPhotoLibrary::pendingRequests() {
    std::lock_guard lock(state().mutex);
    return static_cast<int>(state().waiting.size());
}

bool HeadlessPhotoLibrary::answer(bool allow) {
    std::vector<std::function<void(PHAuthorizationStatus)>> waiting;
    const auto status = allow ? PHAuthorizationStatus::Authorized : PHAuthorizationStatus::Denied;
    {
        std::lock_guard lock(state().mutex);
        // When nothing is waiting there is no prompt to answer, and the status is left unchanged.
        if (state().waiting.empty()) return false;
        waiting.swap(state().waiting);
        // The status is set under the same lock as the swap, so a later request gets a direct
        // answer instead of joining the emptied queue.
        state().status = status;
    }
    // The backend hears the answer before any handler is queued.
    Backend::get<PermissionPromptBackend>().promptAnswered(Permission::Photos, allow);
    for (auto& handler : waiting)
        DispatchQueue::global().async([handler = std::move(handler), status] { handler(status); });
    return true;
}

void HeadlessPhotoLibrary::setAlbumWriteFailure(std::optional<PhotoAlbumError> error) {
    std::lock_guard lock(state().mutex);
    state().writeFailure = std::move(error);
}

// Waiting handlers are dropped without running, and the prompt backend is not told.
void HeadlessPhotoLibrary::reset() {
    std::lock_guard lock(state().mutex);
    state().status = PHAuthorizationStatus::NotDetermined;
    state().waiting.clear();
    state().writeFailure.reset();
}

}  // namespace talvor
