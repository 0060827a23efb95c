// The photo library: whether the app may use it, asking the user, and saving pictures to the
// saved-photos album. On the headless device the album is a folder in the app's home
// (<home>/Media/DCIM) and the user's answer to the permission prompt comes from the testing
// driver.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Image.h"

namespace talvor {

enum class PHAuthorizationStatus : int {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    Authorized = 3,
};

class PhotoLibrary {
  public:
    PhotoLibrary() = delete;

    // The app's current permission. Any thread.
    static PHAuthorizationStatus authorizationStatus();
    // Asks the user when the permission is not decided yet (the answer comes later), else answers
    // at once with the decided state. Either way `handler` runs on a worker thread, never on the
    // calling one. Any thread.
    static void requestAuthorization(std::function<void(PHAuthorizationStatus)> handler);
    // Drops the requests waiting for the user's answer, unanswered, and takes the prompt down
    // (a host ended the application). The permission stays undecided. Main thread.
    static void withdrawRequests();
};

// A failed album write: the error's domain, code and user information (its description under
// "NSLocalizedDescription").
struct PhotoAlbumError {
    std::string domain;
    std::int64_t code = 0;
    Dictionary userInfo;
};

using PhotoAlbumCompletion =
    std::function<void(std::shared_ptr<Image> image, const std::optional<PhotoAlbumError>& error)>;

// Saves `image` into the saved-photos album as a new JPEG picture. The completion runs on the
// main queue with the image and, when it failed (no image, access refused, a full disk), the
// error. The permission comes first: undecided, the user is asked and the picture is saved only
// after an allow; refused or restricted, nothing is written. Main thread.
void ImageWriteToSavedPhotosAlbum(std::shared_ptr<Image> image, PhotoAlbumCompletion completion);

// The album write itself, on the calling thread, whatever the permission: what
// ImageWriteToSavedPhotosAlbum does once access is allowed. A picture's name appears only with
// its complete file. nullopt on success. Any thread.
std::optional<PhotoAlbumError> writeToSavedPhotosAlbumNow(const Image* image);

// The headless device's side of the photo library, for the person driver. Any thread.
class HeadlessPhotoLibrary {
  public:
    // Decides the permission without asking (a setting the user changed, or a fresh install).
    static void setAuthorizationStatus(PHAuthorizationStatus status);
    // How many requests wait for the user's answer.
    static int pendingRequests();
    // The user answers the prompt: the permission becomes Authorized or Denied and every waiting
    // request hears it (on a worker thread). False when no request is waiting.
    static bool answer(bool allow);
    // Makes album writes fail with `error` until cleared (nullopt).
    static void setAlbumWriteFailure(std::optional<PhotoAlbumError> error);
    // Not decided, nothing waiting, writes succeed.
    static void reset();
};

}  // namespace talvor
