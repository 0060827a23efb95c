#include "plugin/ui/ZV_ImageTool.h"

#include <sys/stat.h>

#include <mutex>

#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Application.h"
#include "plugin/channel/ChannelTools.h"

namespace {

using talvor::PHAuthorizationStatus;

// The save-callback slot: the latest save request's callback.
struct SaveSlot {
    std::mutex mutex;
    ZV_ImageTool::ResultCallback callback;
};

SaveSlot& saveSlot() {
    static auto* slot = new SaveSlot;
    return *slot;
}

}  // namespace

bool ZV_ImageTool::ZV_IsPhotoPurview() {
    return talvor::PhotoLibrary::authorizationStatus() == PHAuthorizationStatus::Authorized;
}

void ZV_ImageTool::ZV_RequestPhotoPurview(ResultCallback callback) {
    switch (talvor::PhotoLibrary::authorizationStatus()) {
        case PHAuthorizationStatus::NotDetermined: {
            const auto launch = talvor::Application::detachCount();
            talvor::PhotoLibrary::requestAuthorization(
                [callback, launch](PHAuthorizationStatus status) {
                    // The system answers on a thread of its own; the game hears it on the main one,
                    // unless the engine detached meanwhile.
                    talvor::DispatchQueue::main().async([callback, status, launch] {
                        if (talvor::Application::detachCount() != launch) return;
                        if (callback) callback(status == PHAuthorizationStatus::Authorized, "");
                    });
                });
            return;
        }
        case PHAuthorizationStatus::Authorized:
            if (callback) callback(true, "");
            return;
        default:
            openJurisdiction();
            return;
    }
}

void ZV_ImageTool::ZV_AddToPhoto_back(const std::string& path, ResultCallback callback) {
    {
        std::lock_guard lock(saveSlot().mutex);
        saveSlot().callback = callback;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        // A file that is no picture gives no image: the album write then reports the error.
        // Only the header is read here; the album streams the pixels from the file on its worker.
        auto image = talvor::Image::imageWithContentsOfFile_cropRect(path, std::nullopt);
        const auto launch = talvor::Application::detachCount();
        talvor::DispatchQueue::main().async([image, launch] {
            talvor::ImageWriteToSavedPhotosAlbum(
                image, [launch](std::shared_ptr<talvor::Image> saved,
                                const std::optional<talvor::PhotoAlbumError>& error) {
                    // A save still under way when the engine detached reports to nobody.
                    if (talvor::Application::detachCount() != launch) return;
                    image_didFinishSavingWithError_contextInfo(saved, error, nullptr);
                });
        });
        return;
    }
    if (callback) callback(false, "file does not exist");
}

void ZV_ImageTool::image_didFinishSavingWithError_contextInfo(
    const std::shared_ptr<talvor::Image>&, const std::optional<talvor::PhotoAlbumError>& error,
    void*) {
    ResultCallback callback;
    {
        std::lock_guard lock(saveSlot().mutex);
        callback = saveSlot().callback;
    }
    if (!callback) return;
    if (!error) {
        callback(true, "");
        return;
    }
    callback(false, ChannelTools::getJSONStringFromDictionary(error->userInfo));
}

void ZV_ImageTool::openJurisdiction() {
    auto& app = talvor::Application::shared();
    if (app.canOpenURL(talvor::kApplicationOpenSettingsURLString))
        app.openURL_options_completionHandler(talvor::kApplicationOpenSettingsURLString, {});
}
