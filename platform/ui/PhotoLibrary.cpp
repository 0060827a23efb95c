#include "platform/ui/PhotoLibrary.h"

#include <fcntl.h>
#include <unistd.h>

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

struct State {
    std::mutex mutex;
    PHAuthorizationStatus status = PHAuthorizationStatus::NotDetermined;
    std::vector<std::function<void(PHAuthorizationStatus)>> waiting;
    std::optional<PhotoAlbumError> writeFailure;
};

State& state() {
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

// A new picture file in the album, "IMG_0001.JPG" upwards; claimed with O_EXCL so that no
// picture is ever overwritten.
std::optional<std::string> claimPictureName(const std::string& album, mode_t mode) {
    for (int n = 1; n <= 99999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/IMG_%04d.JPG", n);
        const std::string path = album + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<PhotoAlbumError> writePicture(const Image* image) {
    if (auto failure = [] {
            std::lock_guard lock(state().mutex);
            return state().writeFailure;
        }())
        return failure;
    if (!image || image->bitmap().empty())
        return albumError(-3304, "Failed to encode image for saved photos.",
                          "There is no picture to save.");
    auto jpeg = graphics::encodeJpeg(image->bitmap(), kAlbumJpegQuality);
    if (!jpeg)
        return albumError(-3304, "Failed to encode image for saved photos.",
                          "The picture could not be encoded.");
    const PhotoAlbumBackend& where = Backend::get<PhotoAlbumBackend>();
    const std::string album = where.albumDirectory();
    const mode_t mode = where.pictureFileMode();
    auto path = album.empty() ? std::nullopt : claimPictureName(album, mode);
    const int claimError = album.empty() ? EACCES : errno;
    if (!path)
        return albumError(
            -3305, "Write failed",
            std::string("The album folder cannot be written: ") + std::strerror(claimError));
    if (!fs::writeFileAtomically(
            *path, std::string_view(reinterpret_cast<const char*>(jpeg->data()), jpeg->size()),
            mode)) {
        const int writeError = errno;
        ::unlink(path->c_str());
        return albumError(
            -3305, "Write failed",
            std::string("The picture could not be written: ") + std::strerror(writeError));
    }
    return std::nullopt;
}

class HeadlessAlbum final : public PhotoAlbumBackend {
  public:
    std::string albumDirectory() const override { return appPhotoAlbumDirectory(); }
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
    if (!handler) return;
    PHAuthorizationStatus decided;
    {
        std::unique_lock lock(state().mutex);
        if (state().status == PHAuthorizationStatus::NotDetermined) {
            const bool first = state().waiting.empty();
            state().waiting.push_back(std::move(handler));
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
    DispatchQueue::global().async([image = std::move(image), completion = std::move(completion)] {
        auto error = writePicture(image.get());
        if (completion)
            DispatchQueue::main().async([image, completion, error] { completion(image, error); });
    });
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
        if (state().waiting.empty()) return false;
        waiting.swap(state().waiting);
        state().status = status;
    }
    Backend::get<PermissionPromptBackend>().promptAnswered(Permission::Photos, allow);
    for (auto& handler : waiting)
        DispatchQueue::global().async([handler = std::move(handler), status] { handler(status); });
    return true;
}

void HeadlessPhotoLibrary::setAlbumWriteFailure(std::optional<PhotoAlbumError> error) {
    std::lock_guard lock(state().mutex);
    state().writeFailure = std::move(error);
}

void HeadlessPhotoLibrary::reset() {
    std::lock_guard lock(state().mutex);
    state().status = PHAuthorizationStatus::NotDetermined;
    state().waiting.clear();
    state().writeFailure.reset();
}

}  // namespace talvor
