// Class operations shared by the device services. Never instantiated.
#pragma once

#include <cstdint>

#include "platform/foundation/Value.h"
#include "platform/system/Geometry.h"

namespace talvor {
class View;
class ViewController;
}  // namespace talvor

class ZV_DeviceTool {
  public:
    ZV_DeviceTool() = delete;

    // Application information from the main bundle's unlocalised Info dictionary.
    static talvor::Text ZV_GetVersion();   // "CFBundleVersion"
    static talvor::Text ZV_GetBundleId();  // "CFBundleIdentifier"
    static talvor::Text ZV_GetAppName();   // "CFBundleDisplayName"
    // Current local time as "yyyyMMddHHmm".
    static talvor::Text ZV_GetTimeStr();

    // The device identifier kept in the key store (ZV_DeviceTool_Identity.cpp): the stored one,
    // else a fresh one that is stored; nullopt when the store fails or no identifier can be had.
    static talvor::Text ZV_GetDeviceID();

    // Safe area and the active view controller (ZV_DeviceTool_SafeArea.cpp); main thread only.
    // A null view means the key window's root view for the updates, a zero-sized view otherwise.
    static void UpdateSafeAreaInsets(talvor::View* view);
    static void UpdateSafeAreaInsets2(talvor::View* view);
    static double ZV_HomeSafeHeight(talvor::View* view);
    static talvor::Rect ZV_CustomComputeSafeArea(talvor::View* view);
    static talvor::Rect ZV_CustomComputeSafeArea2(talvor::View* view);
    static talvor::ViewController* findActivityViewController();

    // Hands `url` (percent-encoded first) to the system: type 0 opens it with the application the
    // system picks, any other type shows the system browser screen over the key window's root
    // view controller. The title name is not used. Nothing for an absent url. Main thread.
    static void ZV_OpenWithUrl_Type_TitleName(const talvor::Text& url, std::int32_t type,
                                              const talvor::Text& titleName);

    // The forced update prompt (plugin/ui/ZV_DeviceTool_UpdateIpa.cpp): shows an alert built
    // from the update message JSON; true when it is on screen. Main thread.
    static bool ZV_UpdateIpa(const talvor::Text& json);
};
