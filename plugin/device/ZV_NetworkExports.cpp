// The C exports of the network state.
#include "plugin/channel/CBridge.h"
#include "plugin/device/ZV_NetWorkStateReceiver.h"
#include "plugin/include/TalvorIOS.h"

extern "C" {

TALVOR_EXPORT bool TalvorIOS_GetNetworkAccessibility(void) {
    return talvor::bridge::guard(__func__, false, [] {
        return ZV_NetWorkStateReceiver::sharedManager()->ZV_GetNetworkAccessibility();
    });
}

TALVOR_EXPORT void TalvorIOS_SetNetWorkStateReceiver(NetworkStateCallback cb) {
    talvor::bridge::guard(__func__, [cb] {
        // With a null cb, completion stays empty, which the receiver takes as emptying its slot.
        // Otherwise the lambda keeps the function pointer and passes name.c_str(), which is valid
        // only for the length of cb's call.
        ZV_NetWorkStateReceiver::Completion completion;
        if (cb != nullptr) {
            completion = [cb](std::int32_t state, const std::string& name) {
                cb(state, name.c_str());
            };
        }
        ZV_NetWorkStateReceiver::sharedManager()->ZV_SetNetWorkStateReceiver(std::move(completion));
    });
}

}  // extern "C"
