#include "plugin/ui/ZV_ImagePicker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/bundle/AppHome.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Window.h"
#include "plugin/include/TalvorIOS.h"

namespace {

using talvor::ImagePickerController;
using talvor::ImagePickerControllerCameraDevice;
using talvor::ImagePickerControllerSourceType;

constexpr const char* kBigName = "avatar_big.jpg";
constexpr const char* kSmallName = "avatar_small.jpg";
constexpr talvor::Size kBigSize{256, 256};
constexpr talvor::Size kSmallSize{64, 64};
constexpr double kBigQuality = 0.8;
constexpr double kSmallQuality = 1.0;

std::string errnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

bool writeAll(int fd, const talvor::Data& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

ZV_ImagePicker::StagedFile::StagedFile(StagedFile&& other) noexcept
    : temporary_(std::exchange(other.temporary_, {})),
      destination_(std::move(other.destination_)) {}

ZV_ImagePicker::StagedFile& ZV_ImagePicker::StagedFile::operator=(StagedFile&& other) noexcept {
    if (this != &other) {
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
        temporary_ = std::exchange(other.temporary_, {});
        destination_ = std::move(other.destination_);
    }
    return *this;
}

ZV_ImagePicker::StagedFile::~StagedFile() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

ZV_ImagePicker* ZV_ImagePicker::getInstence() {
    // Lives until the process ends: pickers hold it as their delegate by plain pointer.
    static ZV_ImagePicker* instance = new ZV_ImagePicker;
    return instance;
}

bool ZV_ImagePicker::present(std::shared_ptr<ImagePickerController> picker) {
    talvor::Window* key = talvor::Application::shared().keyWindow();
    auto root = key ? key->rootViewController() : nullptr;
    if (!root) return false;
    ZV_UIAPP_CONTROLLER_PORTRAIT = true;
    // A refused presentation (the root controller already shows another screen) must not leave
    // the flag up: no picker could ever lower it, and every later pick would be dropped.
    if (root->presentViewController_animated_completion(std::move(picker), true)) return true;
    ZV_UIAPP_CONTROLLER_PORTRAIT = false;
    return false;
}

void ZV_ImagePicker::pickFromCamera_scaleSize_completion(std::int64_t, std::int64_t,
                                                         Completion completion) {
    if (ZV_UIAPP_CONTROLLER_PORTRAIT ||
        !ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType::Camera))
        return;
    this->completion = std::move(completion);
    auto picker = std::make_shared<ImagePickerController>();
    picker->setSourceType(ImagePickerControllerSourceType::Camera);
    picker->setShowsCameraControls(true);
    picker->setCameraDevice(
        ImagePickerController::isCameraDeviceAvailable(ImagePickerControllerCameraDevice::Front)
            ? ImagePickerControllerCameraDevice::Front
            : ImagePickerControllerCameraDevice::Rear);
    picker->setMediaTypes({talvor::kUTTypeImage});
    picker->setAllowsEditing(true);
    picker->setDelegate(this);
    present(std::move(picker));
}

void ZV_ImagePicker::pickFromPhoto_scaleSize_completion(std::int64_t, std::int64_t,
                                                        Completion completion) {
    if (ZV_UIAPP_CONTROLLER_PORTRAIT || !ImagePickerController::isSourceTypeAvailable(
                                            ImagePickerControllerSourceType::PhotoLibrary))
        return;
    this->completion = std::move(completion);
    auto picker = std::make_shared<ImagePickerController>();
    picker->setSourceType(ImagePickerControllerSourceType::PhotoLibrary);
    picker->setAllowsEditing(true);
    picker->setDelegate(this);
    present(std::move(picker));
}

std::optional<ZV_ImagePicker::StagedFile> ZV_ImagePicker::saveImage_url_size_quality(
    const talvor::Image& image, const std::string& path, talvor::Size size, double quality,
    std::string* error) {
    talvor::GraphicsBeginImageContext(size);
    // A picture that cannot be drawn (its file went or is damaged) must not become a blank avatar.
    auto drawn = talvor::drawImageInRect(image, {{0, 0}, size})
                     ? talvor::GraphicsGetImageFromCurrentImageContext()
                     : nullptr;
    talvor::GraphicsEndImageContext();
    std::optional<talvor::Data> jpeg;
    if (drawn) jpeg = talvor::ImageJPEGRepresentation(*drawn, quality);
    if (!jpeg) {
        if (error) *error = "the picture could not be drawn or encoded";
        return std::nullopt;
    }
    std::vector<char> name(path.begin(), path.end());
    for (char c : std::string(".XXXXXX"))
        name.push_back(c);
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = errnoText("cannot create a file beside the avatar");
        return std::nullopt;
    }
    StagedFile staged(name.data(), path);
    const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, *jpeg) && ::fsync(fd) == 0;
    if (!written && error) *error = errnoText("cannot write the avatar");
    if (::close(fd) != 0 && written) {
        if (error) *error = errnoText("cannot write the avatar");
        return std::nullopt;
    }
    if (!written) return std::nullopt;
    return staged;
}

bool ZV_ImagePicker::commit(StagedFile& big, StagedFile& small, std::string* error) {
    // Keep the previous big file under a second name until the small one is in place too.
    const std::string previous = big.temporary() + ".previous";
    const bool hadPrevious = ::link(big.destination().c_str(), previous.c_str()) == 0;
    auto dropPrevious = [&] {
        if (hadPrevious) ::unlink(previous.c_str());
    };
    if (::rename(big.temporary().c_str(), big.destination().c_str()) != 0) {
        if (error) *error = errnoText("cannot put the big avatar in place");
        dropPrevious();
        return false;
    }
    big.committed();
    if (::rename(small.temporary().c_str(), small.destination().c_str()) != 0) {
        if (error) *error = errnoText("cannot put the small avatar in place");
        if (hadPrevious)
            ::rename(previous.c_str(), big.destination().c_str());
        else
            ::unlink(big.destination().c_str());
        return false;
    }
    small.committed();
    dropPrevious();
    const std::string folder = talvor::appTemporaryDirectory();
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void ZV_ImagePicker::imagePickerController_didFinishPickingMediaWithInfo(
    ImagePickerController* picker, const talvor::ImagePickerMediaInfo& info) {
    if (info.UIImagePickerControllerMediaType == std::string(talvor::kUTTypeImage) && picker &&
        picker->allowsEditing() && info.UIImagePickerControllerEditedImage) {
        const auto& image = *info.UIImagePickerControllerEditedImage;
        const std::string folder = talvor::appTemporaryDirectory();
        const std::string bigPath = folder + "/" + kBigName;
        const std::string smallPath = folder + "/" + kSmallName;
        std::string error;
        auto big = saveImage_url_size_quality(image, bigPath, kBigSize, kBigQuality, &error);
        std::optional<StagedFile> small;
        if (big)
            small = saveImage_url_size_quality(image, smallPath, kSmallSize, kSmallQuality, &error);
        // Paths of files that were never written would be a failure reported as success: the
        // game hears nothing, and its previous avatar files stay as they were.
        if (big && small && commit(*big, *small, &error)) {
            if (completion) completion(bigPath, smallPath);
        } else {
            talvor::logLine("ZV_ImagePicker: avatar files not written: " + error);
        }
    }
    close(picker);
}

void ZV_ImagePicker::imagePickerControllerDidCancel(ImagePickerController* picker) {
    close(picker);
}

void ZV_ImagePicker::close(ImagePickerController* picker) {
    ZV_UIAPP_CONTROLLER_PORTRAIT = false;
    if (picker) picker->dismissViewControllerAnimated_completion(true);
}
