// The image picker family's backend contract. The model (ImagePickerController) holds every
// state; a backend says which sources and cameras the device has, shows a picker while it is
// presented, and reports what the user did by calling ImagePickerController::pickImageFile or
// ::cancel on the main thread. The headless backend shows nothing: the person driver picks.
#pragma once

#include <string_view>

namespace talvor {

class ImagePickerController;
enum class ImagePickerControllerSourceType;
enum class ImagePickerControllerCameraDevice;

class ImagePickerBackend {
  public:
    static constexpr std::string_view kBackendFamily = "image-picker";
    // Shows nothing; its device is the one HeadlessImagePicker sets.
    static ImagePickerBackend& headless();

    virtual ~ImagePickerBackend() = default;
    // Any thread.
    virtual bool isSourceTypeAvailable(ImagePickerControllerSourceType source) const = 0;
    virtual bool isCameraDeviceAvailable(ImagePickerControllerCameraDevice device) const = 0;
    // Main thread. The picker stays valid until pickerHidden for it.
    virtual void pickerShown(ImagePickerController& picker) = 0;
    virtual void pickerHidden(ImagePickerController& picker) = 0;
};

// The headless backend's device: which sources and cameras it has. All present by default.
class HeadlessImagePicker {
  public:
    static void setSourceTypeAvailable(ImagePickerControllerSourceType source, bool available);
    static void setCameraDeviceAvailable(ImagePickerControllerCameraDevice device, bool available);
    // Every source and camera present again.
    static void reset();
};

}  // namespace talvor
