// The game's side of the in-app browser's page channel: the C callback slots that the page's
// messages and requests reach (TalvorIOS_WebView_SetMessageCallback and ...Request...). The
// embedded browser makes it the delegate of its web view's channel. The slots may be written and
// read on any thread; the calls come on the main thread.
#pragma once

#include <atomic>

#include "platform/ui/PageChannel.h"
#include "plugin/include/TalvorIOS.h"

class ZV_PageChannel : public talvor::PageChannelDelegate {
  public:
    static ZV_PageChannel* shared();

    void setMessageCallback(WebMessageCallback callback) { message_.store(callback); }
    void setRequestCallback(WebRequestCallback callback) { request_.store(callback); }

    void pageChannel_didReceiveMessage(talvor::WebView* webView, const std::string& text,
                                       const std::string& pageURL) override;
    void pageChannel_didReceiveRequest(talvor::WebView* webView, std::int64_t requestId,
                                       const std::string& name, const std::string& argumentsJson,
                                       const std::string& pageURL) override;

  private:
    ZV_PageChannel() = default;
    std::atomic<WebMessageCallback> message_{nullptr};
    std::atomic<WebRequestCallback> request_{nullptr};
};
