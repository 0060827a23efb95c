// Acts as the user of the image picker and the photo library: picks an image file (and a crop)
// or cancels the picker on screen, answers the photo permission prompt, and plays the device's
// camera hardware and a failing album. Main thread (the settings: any thread). Used by tests
// and the console game.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/Geometry.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/PhotoLibrary.h"

namespace talvor::person {

class PickerDriver {
  public:
    // The picker on top of the screen, or nullptr.
    static std::shared_ptr<ImagePickerController> picker();
    // The user chooses the picture in the file at `path`, cropped to `crop` (upright pixels;
    // the centred square when none). False, with the reason in *error, when no picker is up or
    // the file is no picture.
    static bool choose(const std::string& path, std::optional<Rect> crop = std::nullopt,
                       std::string* error = nullptr);
    static bool cancel();

    static void setSourceTypeAvailable(ImagePickerControllerSourceType source, bool available);
    static void setCameraDeviceAvailable(ImagePickerControllerCameraDevice device, bool available);
};

class PhotoDriver {
  public:
    // The user answers the permission prompt; false when none is waiting.
    static bool answerPermission(bool allow);
    static int pendingPermissionRequests();
    static void setAuthorizationStatus(PHAuthorizationStatus status);
    // Album writes fail with `error` until cleared with nullopt.
    static void failAlbumWrites(std::optional<PhotoAlbumError> error);
    // The pictures in the album folder, oldest name first.
    static std::vector<std::string> albumPictures();
};

}  // namespace talvor::person
