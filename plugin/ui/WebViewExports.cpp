// The C exports of the in-app browser: the embedded one, and the hand-off to the system.
#include "plugin/channel/CBridge.h"
#include "plugin/device/ZV_DeviceTool.h"
#include "plugin/include/TalvorIOS.h"
#include "plugin/ui/ZV_WKView.h"

extern "C" {

TALVOR_EXPORT void TalvorIOS_WebView_Open(const char* url) {
    talvor::bridge::guard(__func__, [url] {
        ZV_WKView::getInstence()->ZV_OpenWithUrl(talvor::bridge::textArg(url));
    });
}

TALVOR_EXPORT void TalvorIOS_WebView_Open2(const char* url, int32_t type) {
    talvor::bridge::guard(__func__, [url, type] {
        ZV_DeviceTool::ZV_OpenWithUrl_Type_TitleName(talvor::bridge::textArg(url), type,
                                                     std::string());
    });
}

}  // extern "C"
