// Class operations shared by the device services. Never instantiated.
#pragma once

#include "platform/foundation/Value.h"
#include "plugin/channel/Visibility.h"

class TALVOR_CLASS_EXPORT ZV_DeviceTool {
public:
    ZV_DeviceTool() = delete;

    // Application information from the main bundle's unlocalised Info dictionary.
    static talvor::Text ZV_GetVersion();   // "CFBundleVersion"
    static talvor::Text ZV_GetBundleId();  // "CFBundleIdentifier"
    static talvor::Text ZV_GetAppName();   // "CFBundleDisplayName"
    // Current local time as "yyyyMMddHHmm".
    static talvor::Text ZV_GetTimeStr();
};
