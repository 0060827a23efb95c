/*
 * Lets tests act as the person using the image picker and photo library. picker() finds the picker
 * presented on top of a visible window, and choose() and cancel() act only on the picker it
 * returns. The availability, permission and album-failure calls pass straight to the headless
 * picker and photo library. albumPictures() reads the folder named by whichever photo album
 * backend is installed.
 */
#include "platform/person/PictureDriver.h"

#include <dirent.h>

#include <algorithm>

#include "platform/runtime/Backend.h"
#include "platform/ui/ImagePickerBackend.h"
#include "platform/ui/PhotoAlbumBackend.h"
#include "platform/ui/Window.h"

namespace talvor::person {

std::shared_ptr<ImagePickerController> PickerDriver::picker() {
    for (Window* w : Window::visibleWindows()) {
        auto root = w->rootViewController();
        if (!root) continue;
        std::shared_ptr<ViewController> top;
        // Walks the presentation chain to its last link: with the root presenting A, and A
        // presenting B, top is B.
        for (auto p = root->presentedViewController(); p; p = p->presentedViewController())
            top = p;
        if (auto picker = std::dynamic_pointer_cast<ImagePickerController>(top)) return picker;
        // A window whose top presented controller is not a picker ends the search. A window with
        // nothing presented is skipped, and the next visible window is tried.
        if (top) return nullptr;  // something else covers it
    }
    return nullptr;
}

bool PickerDriver::choose(const std::string& path, std::optional<Rect> crop, std::string* error) {
    auto p = picker();
    if (!p) {
        if (error) *error = "no image picker on screen";
        return false;
    }
    return p->pickImageFile(path, crop, error);
}

bool PickerDriver::cancel() {
    auto p = picker();
    // False both when no picker is up and when the picker's own cancel() declines.
    return p && p->cancel();
}

void PickerDriver::setSourceTypeAvailable(ImagePickerControllerSourceType source, bool available) {
    HeadlessImagePicker::setSourceTypeAvailable(source, available);
}

void PickerDriver::setCameraDeviceAvailable(ImagePickerControllerCameraDevice device,
                                            bool available) {
    HeadlessImagePicker::setCameraDeviceAvailable(device, available);
}

bool PhotoDriver::answerPermission(bool allow) {
    return HeadlessPhotoLibrary::answer(allow);
}

int PhotoDriver::pendingPermissionRequests() {
    return HeadlessPhotoLibrary::pendingRequests();
}

void PhotoDriver::setAuthorizationStatus(PHAuthorizationStatus status) {
    HeadlessPhotoLibrary::setAuthorizationStatus(status);
}

void PhotoDriver::failAlbumWrites(std::optional<PhotoAlbumError> error) {
    HeadlessPhotoLibrary::setAlbumWriteFailure(std::move(error));
}

std::vector<std::string> PhotoDriver::albumPictures() {
    std::vector<std::string> out;
    const std::string album = Backend::get<PhotoAlbumBackend>().albumDirectory();
    if (DIR* dir = ::opendir(album.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // rfind at position 0 tests only the prefix, so "IMG_1.png" is kept while
            // "x_IMG_1.png", "." and ".." are not.
            if (name.rfind("IMG_", 0) == 0) out.push_back(album + "/" + name);
        }
        ::closedir(dir);
    }
    // Whole paths are sorted as strings, so zero-padded "IMG_0002" comes before "IMG_0010". An
    // album folder that cannot be opened gives an empty list.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace talvor::person
