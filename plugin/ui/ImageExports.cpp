// The C exports of the image picker and the photo album: thin wrappers that turn the game's
// function pointers into callbacks and call one operation.
#include "plugin/channel/CBridge.h"
#include "plugin/include/TalvorIOS.h"
#include "plugin/ui/ZV_ImagePicker.h"
#include "plugin/ui/ZV_ImageTool.h"

using talvor::bridge::guard;
using talvor::bridge::textArg;

namespace {

ZV_ImagePicker::Completion pickCompletion(ImagePickCallback callback) {
    return [callback](const std::string& big, const std::string& small) {
        if (callback) callback(big.c_str(), small.c_str());
    };
}

ZV_ImageTool::ResultCallback resultCallback(PhotoResultCallback callback) {
    if (!callback) return {};
    return [callback](bool success, const std::string& message) {
        callback(success, message.c_str());
    };
}

}  // namespace

extern "C" {

void TalvorIOS_ImagePicker_PickFromCamera(int32_t width, int32_t height,
                                          ImagePickCallback callback) {
    guard(__func__, [&] {
        ZV_ImagePicker::getInstence()->pickFromCamera_scaleSize_completion(
            width, height, pickCompletion(callback));
    });
}

void TalvorIOS_ImagePicker_PickFromPhoto(int32_t width, int32_t height,
                                         ImagePickCallback callback) {
    guard(__func__, [&] {
        ZV_ImagePicker::getInstence()->pickFromPhoto_scaleSize_completion(width, height,
                                                                          pickCompletion(callback));
    });
}

bool TalvorIOS_IsPhotoPurview(void) {
    return guard(__func__, false, [] { return ZV_ImageTool::ZV_IsPhotoPurview(); });
}

void TalvorIOS_RequestPhotoPurview(PhotoResultCallback callback) {
    guard(__func__, [&] { ZV_ImageTool::ZV_RequestPhotoPurview(resultCallback(callback)); });
}

void TalvorIOS_AddToPhoto(const char* path, PhotoResultCallback callback) {
    guard(__func__, [&] {
        auto text = textArg(path);
        if (!text) return;
        ZV_ImageTool::ZV_AddToPhoto_back(*text, resultCallback(callback));
    });
}

}  // extern "C"
