// The C export of the embedded browser.
#include "plugin/channel/CBridge.h"
#include "plugin/include/TalvorIOS.h"
#include "plugin/ui/ZV_WKView.h"

extern "C" {

TALVOR_EXPORT void TalvorIOS_WebView_Open(const char* url) {
    talvor::bridge::guard(
        [url] { ZV_WKView::getInstence()->ZV_OpenWithUrl(talvor::bridge::textArg(url)); });
}

}  // extern "C"
