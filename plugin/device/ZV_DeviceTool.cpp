#include "plugin/device/ZV_DeviceTool.h"

#include "platform/bundle/Bundle.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/DateFormatter.h"

namespace {

// The unlocalised Info dictionary of the main bundle: a localised display name does not apply.
talvor::Text infoText(std::string_view key) {
    const talvor::Value* v = talvor::Bundle::mainBundle()->objectForInfoDictionaryKey(key);
    if (!v || !v->text()) return std::nullopt;
    return *v->text();
}

}  // namespace

talvor::Text ZV_DeviceTool::ZV_GetVersion() {
    return infoText("CFBundleVersion");
}
talvor::Text ZV_DeviceTool::ZV_GetBundleId() {
    return infoText("CFBundleIdentifier");
}
talvor::Text ZV_DeviceTool::ZV_GetAppName() {
    return infoText("CFBundleDisplayName");
}

talvor::Text ZV_DeviceTool::ZV_GetTimeStr() {
    // The platform's calendar, which tests set and move.
    return talvor::formatLocalTime(talvor::Clock::calendarNow(), "yyyyMMddHHmm");
}
