// The system's image picker: a presented screen that takes a photo with a camera or lets the user
// choose one from the photo library, optionally crop it, and hands the result to its delegate.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"

namespace talvor {

enum class ImagePickerControllerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };
enum class ImagePickerControllerCameraDevice { Rear = 0, Front = 1 };

// The uniform type identifier of still images.
inline constexpr const char* kUTTypeImage = "public.image";

// What the picker hands its delegate (the info record's keys by name).
struct ImagePickerMediaInfo {
    std::string UIImagePickerControllerMediaType;                 // kUTTypeImage
    std::shared_ptr<Image> UIImagePickerControllerOriginalImage;  // the whole picture
    std::shared_ptr<Image> UIImagePickerControllerEditedImage;    // the crop; editing only
    std::optional<Rect> UIImagePickerControllerCropRect;          // editing only
};

class ImagePickerController;

class ImagePickerControllerDelegate {
  public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerController_didFinishPickingMediaWithInfo(
        ImagePickerController* picker, const ImagePickerMediaInfo& info) = 0;
    virtual void imagePickerControllerDidCancel(ImagePickerController* picker) = 0;
};

class ImagePickerController : public ViewController {
  public:
    static bool isSourceTypeAvailable(ImagePickerControllerSourceType source);
    static bool isCameraDeviceAvailable(ImagePickerControllerCameraDevice device);

    ImagePickerController();
    ~ImagePickerController() override;

    // The device's defaults: photo library, rear camera, controls shown, images only, no
    // editing, no delegate.
    ImagePickerControllerSourceType sourceType() const { return sourceType_; }
    void setSourceType(ImagePickerControllerSourceType source) { sourceType_ = source; }
    bool showsCameraControls() const { return showsCameraControls_; }
    void setShowsCameraControls(bool shows) { showsCameraControls_ = shows; }
    ImagePickerControllerCameraDevice cameraDevice() const { return cameraDevice_; }
    void setCameraDevice(ImagePickerControllerCameraDevice device) { cameraDevice_ = device; }
    const std::vector<std::string>& mediaTypes() const { return mediaTypes_; }
    void setMediaTypes(std::vector<std::string> types) { mediaTypes_ = std::move(types); }
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool allows) { allowsEditing_ = allows; }
    // Not owned: the delegate outlives the picker or clears itself.
    ImagePickerControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(ImagePickerControllerDelegate* delegate) { delegate_ = delegate; }

    // What the user did (backends and the person driver; main thread). Both need the picker on
    // screen and not yet answered; they answer it once.
    //
    // The user chose (or took) the picture in the image file at `path` and, with editing on,
    // cropped it to `crop` (upright pixels; the centred square when none): the delegate gets the
    // pictures, read lazily from the file. False, and the picker stays up, when the file is no
    // image this platform reads (the reason in *error when given).
    bool pickImageFile(const std::string& path, std::optional<Rect> crop = std::nullopt,
                       std::string* error = nullptr);
    // The user cancelled: the delegate is told.
    bool cancel();
    bool isAnswered() const { return answered_; }

  protected:
    void didPresent() override;
    void didDismiss() override;

  private:
    ImagePickerControllerSourceType sourceType_ = ImagePickerControllerSourceType::PhotoLibrary;
    bool showsCameraControls_ = true;
    ImagePickerControllerCameraDevice cameraDevice_ = ImagePickerControllerCameraDevice::Rear;
    std::vector<std::string> mediaTypes_{kUTTypeImage};
    bool allowsEditing_ = false;
    ImagePickerControllerDelegate* delegate_ = nullptr;
    bool answered_ = false;
    bool shown_ = false;
};

}  // namespace talvor
