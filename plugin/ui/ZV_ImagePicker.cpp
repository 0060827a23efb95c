#include "plugin/ui/ZV_ImagePicker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <string_view>
#include <utility>

#include "platform/bundle/AppHome.h"
#include "platform/foundation/FileSystem.h"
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

// A staged name is "<avatar name>.XXXXXX", the six letters as mkostemp draws them.
constexpr std::string_view kNameLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kSuffixLength = 6;

std::optional<ZV_ImagePicker::InjectedFailure> injectedFailure;

std::string errnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// True, with errno set, when the test hook makes `step` fail for the file at `path`.
bool injected(ZV_ImagePicker::FileStep step, const std::string& path) {
    if (!injectedFailure || injectedFailure->step != step ||
        talvor::fs::baseName(path) != injectedFailure->file)
        return false;
    errno = injectedFailure->error;
    return true;
}

bool isStagedName(std::string_view name) {
    for (const std::string_view base : {kBigName, kSmallName}) {
        if (name.size() != base.size() + 1 + kSuffixLength || name.substr(0, base.size()) != base ||
            name[base.size()] != '.')
            continue;
        const std::string_view suffix = name.substr(base.size() + 1);
        return std::all_of(suffix.begin(), suffix.end(),
                           [](char c) { return kNameLetters.find(c) != std::string_view::npos; });
    }
    return false;
}

bool lockExclusive(int fd) {
    int result;
    while ((result = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    return result == 0;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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

// Writes `bytes` to a new staged file beside `path`, locked until it is put in place or removed.
std::optional<ZV_ImagePicker::StagedFile> stage(const std::string& path, const talvor::Data& bytes,
                                                std::string* error) {
    using Step = ZV_ImagePicker::FileStep;
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name = path + ".XXXXXX";
        const int fd = injected(Step::Create, path) ? -1 : ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            if (error) *error = errnoText("cannot create a file beside the avatar");
            return std::nullopt;
        }
        // Until it is locked, another process's pick may take the new file for a leftover and
        // remove it: then it has no name any more, and another one is drawn. Where the file
        // system has no locks it stays unlocked, and no pick there removes leftovers.
        struct stat st;
        if (lockExclusive(fd) && ::fstat(fd, &st) == 0 && st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        ZV_ImagePicker::StagedFile staged(name, path, fd);
        if (injected(Step::Write, path) || !writeAll(fd, bytes)) {
            if (error) *error = errnoText("cannot write the avatar");
            return std::nullopt;
        }
        return staged;
    }
    if (error) *error = "cannot create a file beside the avatar: it was removed each time";
    return std::nullopt;
}

// Keeps the file at `path` under a staged name of its own, locked as a staged file is, so that it
// can be put back. nullopt with *none set when there is no such file; nullopt alone (the reason
// in *error) when it exists but cannot be kept.
std::optional<ZV_ImagePicker::StagedFile> holdPrevious(const std::string& path, bool* none,
                                                       std::string* error) {
    *none = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        *none = true;
        return std::nullopt;
    }
    auto fail = [&](int fdToClose) -> std::optional<ZV_ImagePicker::StagedFile> {
        const int cause = errno;
        if (fdToClose >= 0) ::close(fdToClose);
        errno = cause;
        if (error) *error = errnoText("cannot keep the previous big avatar");
        return std::nullopt;
    };
    if (fd < 0) return fail(fd);
    // Locked before it gets its second name: no other pick can ever see that name unlocked.
    lockExclusive(fd);
    std::random_device random;
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name = path + ".";
        for (std::size_t i = 0; i < kSuffixLength; ++i)
            name += kNameLetters[random() % kNameLetters.size()];
        if (!injected(ZV_ImagePicker::FileStep::HoldPrevious, path) &&
            ::link(path.c_str(), name.c_str()) == 0) {
            ZV_ImagePicker::StagedFile held(name, path, fd);
            // Another process may have replaced the file since it was opened: keep only what
            // was locked.
            struct stat opened, linked;
            if (::fstat(fd, &opened) == 0 && ::lstat(name.c_str(), &linked) == 0 &&
                sameFile(opened, linked))
                return held;
            if (error) *error = "cannot keep the previous big avatar: it was replaced meanwhile";
            return std::nullopt;
        }
        if (errno == EEXIST) continue;
        // Only a file that is not there means there is nothing to keep.
        if (errno == ENOENT) {
            ::close(fd);
            *none = true;
            return std::nullopt;
        }
        return fail(fd);
    }
    errno = EEXIST;
    return fail(fd);
}

}  // namespace

void ZV_ImagePicker::setInjectedFailure(std::optional<InjectedFailure> failure) {
    injectedFailure = std::move(failure);
}

ZV_ImagePicker::StagedFile::StagedFile(StagedFile&& other) noexcept
    : temporary_(std::exchange(other.temporary_, {})),
      destination_(std::move(other.destination_)),
      fd_(std::exchange(other.fd_, -1)) {}

ZV_ImagePicker::StagedFile& ZV_ImagePicker::StagedFile::operator=(StagedFile&& other) noexcept {
    if (this != &other) {
        release();
        temporary_ = std::exchange(other.temporary_, {});
        destination_ = std::move(other.destination_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

ZV_ImagePicker::StagedFile::~StagedFile() {
    release();
}

void ZV_ImagePicker::StagedFile::committed() {
    temporary_.clear();
    release();
}

void ZV_ImagePicker::StagedFile::release() {
    // The name goes before the lock, so no other pick sees it unlocked.
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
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
    return stage(path, *jpeg, error);
}

bool ZV_ImagePicker::commit(StagedFile& big, StagedFile& small, std::string* error) {
    // Keep the previous big file under a second name until the small one is in place too. Only a
    // missing file means there is nothing to keep: any other failure (the hard-link limit, a file
    // system without hard links) stops the pick before anything is replaced.
    bool none = false;
    std::optional<StagedFile> previous = holdPrevious(big.destination(), &none, error);
    if (!previous && !none) return false;
    if (injected(FileStep::Place, big.destination()) ||
        ::rename(big.temporary().c_str(), big.destination().c_str()) != 0) {
        if (error) *error = errnoText("cannot put the big avatar in place");
        return false;
    }
    big.committed();
    if (injected(FileStep::Place, small.destination()) ||
        ::rename(small.temporary().c_str(), small.destination().c_str()) != 0) {
        if (error) *error = errnoText("cannot put the small avatar in place");
        if (!previous) {
            ::unlink(big.destination().c_str());
        } else if (::rename(previous->temporary().c_str(), big.destination().c_str()) == 0) {
            previous->committed();
        } else if (error) {
            *error += "; " + errnoText("and the previous big avatar cannot be put back");
        }
        return false;
    }
    small.committed();
    // No fsync: the files live in the temporary folder and the next pick makes them again; the
    // renames alone keep a reader from ever seeing a torn file.
    return true;
}

void ZV_ImagePicker::removeStaleStagedFiles(const std::string& folder) {
    // Picks run one at a time on the main thread, but another process of the app may be picking
    // now: its staged files are locked, and only unlocked ones are left from a pick that died.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isStagedName(entry->d_name)) continue;
        const int fd =
            ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened, named;
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(::dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(opened, named))
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

void ZV_ImagePicker::imagePickerController_didFinishPickingMediaWithInfo(
    ImagePickerController* picker, const talvor::ImagePickerMediaInfo& info) {
    if (info.UIImagePickerControllerMediaType == std::string(talvor::kUTTypeImage) && picker &&
        picker->allowsEditing() && info.UIImagePickerControllerEditedImage) {
        const auto& image = *info.UIImagePickerControllerEditedImage;
        const std::string folder = talvor::appTemporaryDirectory();
        const std::string bigPath = folder + "/" + kBigName;
        const std::string smallPath = folder + "/" + kSmallName;
        removeStaleStagedFiles(folder);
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
