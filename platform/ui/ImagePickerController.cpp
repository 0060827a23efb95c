/*
 * Implements the picker model and the headless backend. The static availability queries ask
 * whichever backend Backend::get returns; the headless one answers from process-wide atomic flags
 * that HeadlessImagePicker writes. didPresent marks the picker shown and unanswered and tells the
 * backend. pickImageFile or cancel then answers it once and calls the delegate. didDismiss, or the
 * destructor, reports it hidden, but only if it was shown.
 */
#include "platform/ui/ImagePickerController.h"

#include <atomic>
#include <mutex>

#include "platform/runtime/Backend.h"
#include "platform/ui/ImagePickerBackend.h"
#include "platform/ui/SquareCrop.h"

namespace talvor {
namespace {

// Atomic, so availability queries from any thread can read the flags while the setters write them.
struct Device {
    std::atomic<bool> library{true}, camera{true}, album{true};
    std::atomic<bool> rear{true}, front{true};
};

// Allocated once and never deleted, so the flags stay usable during static teardown.
Device& device() {
    static auto* d = new Device;
    return *d;
}

// PhotoLibrary, and any value outside the enum, maps to the library flag.
std::atomic<bool>& sourceFlag(ImagePickerControllerSourceType source) {
    switch (source) {
        case ImagePickerControllerSourceType::Camera:
            return device().camera;
        case ImagePickerControllerSourceType::SavedPhotosAlbum:
            return device().album;
        case ImagePickerControllerSourceType::PhotoLibrary:
            break;
    }
    return device().library;
}

class HeadlessBackend final : public ImagePickerBackend {
  public:
    bool isSourceTypeAvailable(ImagePickerControllerSourceType source) const override {
        const int v = static_cast<int>(source);
        // Rejects casts outside the three enum values (e.g. 3) before sourceFlag would map them to
        // the library flag.
        if (v < 0 || v > 2) return false;
        // Camera needs a camera device too: camera on with rear and front both off gives false.
        if (source == ImagePickerControllerSourceType::Camera)
            return device().camera && (device().rear || device().front);
        return sourceFlag(source);
    }
    bool isCameraDeviceAvailable(ImagePickerControllerCameraDevice which) const override {
        // Any device value other than Front reads the rear flag.
        if (!device().camera) return false;
        return which == ImagePickerControllerCameraDevice::Front ? device().front.load()
                                                                 : device().rear.load();
    }
    // The model is the screen: the person driver picks or cancels.
    void pickerShown(ImagePickerController&) override {}
    void pickerHidden(ImagePickerController&) override {}
};

}  // namespace

ImagePickerBackend& ImagePickerBackend::headless() {
    static auto* backend = new HeadlessBackend;
    return *backend;
}

void HeadlessImagePicker::setSourceTypeAvailable(ImagePickerControllerSourceType source,
                                                 bool available) {
    // This sets only the source flag; isSourceTypeAvailable(Camera) still needs a rear or front
    // device.
    sourceFlag(source) = available;
}

void HeadlessImagePicker::setCameraDeviceAvailable(ImagePickerControllerCameraDevice which,
                                                   bool available) {
    (which == ImagePickerControllerCameraDevice::Front ? device().front : device().rear) =
        available;
}

void HeadlessImagePicker::reset() {
    Device& d = device();
    // Each atomic assignment yields the stored value, so all five flags become true.
    d.library = d.camera = d.album = d.rear = d.front = true;
}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType source) {
    return Backend::get<ImagePickerBackend>().isSourceTypeAvailable(source);
}

bool ImagePickerController::isCameraDeviceAvailable(ImagePickerControllerCameraDevice which) {
    return Backend::get<ImagePickerBackend>().isCameraDeviceAvailable(which);
}

ImagePickerController::ImagePickerController() = default;

ImagePickerController::~ImagePickerController() {
    // A picker destroyed while shown still gets its pickerHidden, so a backend never keeps a
    // dangling picker.
    if (shown_) Backend::get<ImagePickerBackend>().pickerHidden(*this);
}

bool ImagePickerController::pickImageFile(const std::string& path, std::optional<Rect> crop,
                                          std::string* error) {
    if (answered_ || !presentingViewController()) {
        if (error) *error = "no picker waiting for a picture";
        return false;
    }
    // A failed read returns before answered_ is set, so the picker stays up and can be answered
    // again.
    auto original = Image::imageWithContentsOfFile_cropRect(path, std::nullopt, error);
    if (!original) return false;
    ImagePickerMediaInfo info;
    info.UIImagePickerControllerMediaType = kUTTypeImage;
    info.UIImagePickerControllerOriginalImage = original;
    if (allowsEditing_) {
        const Size s = original->size();
        // With no crop given, the centred square of the original's size is used.
        if (!crop) crop = SquareCrop::centred(s);
        auto edited = Image::imageWithContentsOfFile_cropRect(path, crop, error);
        if (!edited) return false;
        info.UIImagePickerControllerEditedImage = edited;
        info.UIImagePickerControllerCropRect = crop;
    }
    // This is set only after both reads succeed and before the delegate runs, so a reentrant
    // pickImageFile or cancel from the delegate returns false.
    answered_ = true;
    if (delegate_) delegate_->imagePickerController_didFinishPickingMediaWithInfo(this, info);
    return true;
}

bool ImagePickerController::cancel() {
    if (answered_ || !presentingViewController()) return false;
    answered_ = true;
    if (delegate_) delegate_->imagePickerControllerDidCancel(this);
    return true;
}

void ImagePickerController::didPresent() {
    shown_ = true;
    // Each presentation clears answered_, so a picker presented again can be answered again.
    answered_ = false;
    Backend::get<ImagePickerBackend>().pickerShown(*this);
}

void ImagePickerController::didDismiss() {
    // Skipping when not shown pairs each pickerHidden with one pickerShown, even if the destructor
    // runs later.
    if (!shown_) return;
    shown_ = false;
    Backend::get<ImagePickerBackend>().pickerHidden(*this);
}

}  // namespace talvor
