// The photo library for the game: whether it may be used, asking for it, saving a picture file
// to the saved-photos album, and the app's page in the system settings. Class operations only;
// main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/PhotoLibrary.h"

class ZV_ImageTool {
  public:
    // Success and a message.
    using ResultCallback = std::function<void(bool, const std::string&)>;

    ZV_ImageTool() = delete;

    static bool ZV_IsPhotoPurview();
    // Not decided: ask, answer on the main queue; allowed: answer at once; otherwise open the
    // settings page and never answer.
    static void ZV_RequestPhotoPurview(ResultCallback callback);
    // Saves the picture file at `path` to the album; the result goes to the callback of the
    // latest save request.
    static void ZV_AddToPhoto_back(const std::string& path, ResultCallback callback);
    // The album write's completion.
    static void image_didFinishSavingWithError_contextInfo(
        const std::shared_ptr<talvor::Image>& image,
        const std::optional<talvor::PhotoAlbumError>& error, void* contextInfo);
    static void openJurisdiction();
};
