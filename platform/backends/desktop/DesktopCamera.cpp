#include "platform/backends/desktop/DesktopCamera.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/backends/desktop/DesktopModules.h"
#include "platform/backends/desktop/LazyModules.h"

namespace talvor::desktop {
#ifdef TALVOR_DESKTOP_CAMERA
namespace {

// The first Video4Linux node, by number, that captures video ("/dev/video0"); empty when none.
// Webcams also have metadata nodes, which capture no video.
std::string firstCaptureDevice() {
    std::vector<long> numbers;
    if (DIR* dir = ::opendir("/dev")) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.rfind("video", 0) != 0 || name.size() == 5) continue;
            char* end = nullptr;
            const long number = std::strtol(name.c_str() + 5, &end, 10);
            if (end != nullptr && *end == '\0' && number >= 0) numbers.push_back(number);
        }
        ::closedir(dir);
    }
    std::sort(numbers.begin(), numbers.end());
    for (long number : numbers) {
        const std::string path = "/dev/video" + std::to_string(number);
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        v4l2_capability capability{};
        const bool known = ::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0;
        ::close(fd);
        if (!known) continue;
        const auto caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0
                              ? capability.device_caps
                              : capability.capabilities;
        if ((caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0) return path;
    }
    return {};
}

std::string overridePipeline() {
    const char* value = g_getenv(DesktopCamera::kPipelineVariable);
    return value != nullptr ? std::string(value) : std::string();
}

}  // namespace
#endif

bool DesktopCamera::available() {
#ifdef TALVOR_DESKTOP_CAMERA
    // Without the variable and without a device the answer needs no GStreamer.
    if (!overridePipeline().empty()) return cameraModule() != nullptr;
    if (firstCaptureDevice().empty()) return false;
    DesktopCameraModule* module = cameraModule();
    return module != nullptr && module->readsDevices();
#else
    return false;
#endif
}

void DesktopCamera::discardPhoto(const std::string& path) {
    // Only what the camera made: a photo in a folder of its own.
    gchar* name = g_path_get_basename(path.c_str());
    gchar* folder = g_path_get_dirname(path.c_str());
    gchar* folderName = g_path_get_basename(folder);
    if (g_strcmp0(name, kCameraPhotoName) == 0 &&
        g_str_has_prefix(folderName, kCameraFolderPrefix)) {
        ::unlink(path.c_str());
        ::rmdir(folder);
    }
    g_free(folderName);
    g_free(folder);
    g_free(name);
}

DesktopCamera::DesktopCamera(GtkWindow* screen, std::function<void(const std::string&)> taken,
                             std::function<void()> cancelled)
    : screen_(screen), taken_(std::move(taken)), cancelled_(std::move(cancelled)) {}

// The window goes before the callbacks it was given.
DesktopCamera::~DesktopCamera() {
    window_.reset();
}

bool DesktopCamera::open(std::string* error) {
#ifdef TALVOR_DESKTOP_CAMERA
    DesktopCameraModule* module = cameraModule();
    if (module == nullptr) {
        if (error) *error = "the camera module does not load";
        return false;
    }
    DesktopCameraSource source;
    source.described = overridePipeline();
    // A missing device is said in the window, as a source that does not start.
    if (source.described.empty()) source.device = firstCaptureDevice();
    window_ = module->open(screen_, source, std::move(taken_), std::move(cancelled_));
    return true;
#else
    if (error) *error = "this build has no camera";
    return false;
#endif
}

}  // namespace talvor::desktop
