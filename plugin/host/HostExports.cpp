// The C exports for an engine that owns the main loop: thin guards around ZV_Host.
#include "plugin/channel/CBridge.h"
#include "plugin/host/ZV_Host.h"

using talvor::bridge::guard;

extern "C" {

bool TalvorIOS_Host_Attach(const char* bundlePath, const char* homePath) {
    return guard(__func__, false, [&] { return ZV_Host::shared().attach(bundlePath, homePath); });
}

int TalvorIOS_Host_Pump(void) {
    return guard(__func__, -1, [] { return ZV_Host::shared().pump(); });
}

int TalvorIOS_Host_WakeFd(void) {
    return guard(__func__, -1, [] { return ZV_Host::shared().wakeFd(); });
}

void TalvorIOS_Host_SetNativeWindow(uint64_t x11Window) {
    guard(__func__, [&] { ZV_Host::shared().setNativeWindow(x11Window); });
}

void TalvorIOS_Host_Detach(void) {
    guard(__func__, [] { ZV_Host::shared().detach(); });
}

}  // extern "C"
