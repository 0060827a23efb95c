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

    // A file written beside its destination under a staged name ("<destination>.XXXXXX") and not
    // yet in place; removed unless committed. It stays open and locked (flock) until then, which
    // tells a later pick, of this process or another, that it is not a leftover.
    class StagedFile {
      public:
        StagedFile() = default;
        StagedFile(std::string temporary, std::string destination, int lockedFd)
            : temporary_(std::move(temporary)),
              destination_(std::move(destination)),
              fd_(lockedFd) {}
        StagedFile(StagedFile&& other) noexcept;
        StagedFile& operator=(StagedFile&& other) noexcept;
        ~StagedFile();
        const std::string& temporary() const { return temporary_; }
        const std::string& destination() const { return destination_; }
        // Renamed away: nothing left to remove.
        void committed();

      private:
        void release();
        std::string temporary_, destination_;
        int fd_ = -1;
    };

    // Draws `image` stretched to `size` pixels, encodes it as JPEG at `quality` (0 to 1) and
    // writes it beside `path`; nullopt (the reason in *error) when any step failed. Not flushed:
    // the avatar files live in the temporary folder and every pick makes them again.
    std::optional<StagedFile> saveImage_url_size_quality(const talvor::Image& image,
                                                         const std::string& path, talvor::Size size,
                                                         double quality, std::string* error);

    // The file operations of a pick, in order: each staged file is created and written, the
    // previous big file is held under a staged name (link), then both are renamed into place.
    enum class FileStep { Create, Write, HoldPrevious, Place };
    struct InjectedFailure {
        FileStep step;
        std::string file;  // "avatar_big.jpg" or "avatar_small.jpg"
        int error;         // the errno the step fails with
    };
    // Test hook: that step fails for every later pick as the file system would make it fail;
    // nullopt restores normal behaviour.
    static void setInjectedFailure(std::optional<InjectedFailure> failure);

  private:
    ZV_ImagePicker() = default;
    bool present(std::shared_ptr<talvor::ImagePickerController> picker);
    // Both files put in place, or neither (the previous ones stay).
    bool commit(StagedFile& big, StagedFile& small, std::string* error);
    // Removes the staged files that picks killed before putting them in place left behind.
    static void removeStaleStagedFiles(const std::string& folder);
    void close(talvor::ImagePickerController* picker);

    Completion completion;
};
