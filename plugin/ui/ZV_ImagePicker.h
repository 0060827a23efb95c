// Picking the player's avatar: the camera or the photo library with a square crop step, written
// as two JPEG files ("avatar_big.jpg" 256 x 256, "avatar_small.jpg" 64 x 64) in the app's private
// temporary folder. One instance per process (getInstence), the picker's delegate. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/Object.h"
#include "platform/system/Geometry.h"
#include "platform/ui/ImagePickerController.h"

class ZV_ImagePicker : public talvor::Object, public talvor::ImagePickerControllerDelegate {
  public:
    // Called with the paths of the big and the small file.
    using Completion = std::function<void(const std::string& big, const std::string& small)>;

    static ZV_ImagePicker* getInstence();

    // Open the camera or the library picker. Dropped (the completion neither kept nor called)
    // while a picker is up or when the source is missing. The two numbers are not used.
    void pickFromCamera_scaleSize_completion(std::int64_t pickFromCamera, std::int64_t scaleSize,
                                             Completion completion);
    void pickFromPhoto_scaleSize_completion(std::int64_t pickFromPhoto, std::int64_t scaleSize,
                                            Completion completion);

    void imagePickerController_didFinishPickingMediaWithInfo(
        talvor::ImagePickerController* picker, const talvor::ImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(talvor::ImagePickerController* picker) override;

    // A file written beside its destination and not yet in place; removed unless committed.
    class StagedFile {
      public:
        StagedFile() = default;
        StagedFile(std::string temporary, std::string destination)
            : temporary_(std::move(temporary)), destination_(std::move(destination)) {}
        StagedFile(StagedFile&& other) noexcept;
        StagedFile& operator=(StagedFile&& other) noexcept;
        ~StagedFile();
        const std::string& temporary() const { return temporary_; }
        const std::string& destination() const { return destination_; }
        void committed() { temporary_.clear(); }

      private:
        std::string temporary_, destination_;
    };

    // Draws `image` stretched to `size` pixels, encodes it as JPEG at `quality` (0 to 1) and
    // writes it durably beside `path`; nullopt (the reason in *error) when any step failed.
    std::optional<StagedFile> saveImage_url_size_quality(const talvor::Image& image,
                                                         const std::string& path, talvor::Size size,
                                                         double quality, std::string* error);

  private:
    ZV_ImagePicker() = default;
    bool present(std::shared_ptr<talvor::ImagePickerController> picker);
    // Both files put in place, or neither (the previous ones stay).
    bool commit(StagedFile& big, StagedFile& small, std::string* error);
    void close(talvor::ImagePickerController* picker);

    Completion completion;
};
