// The families whose desktop implementation lives in a module loaded on first use
// (DesktopModules.h): each stands in the backend registry from the start and loads its module when
// the game first needs it. Until then nothing is there to show or to stop; a module that failed to
// load leaves the family to its headless implementation for the rest of the process.
#pragma once

#include <mutex>
#include <string>

#include "platform/audio/AudioBackend.h"
#include "platform/ui/SystemBrowserBackend.h"
#include "platform/ui/WebViewBackend.h"

namespace talvor::desktop {

class DesktopCameraModule;
class DesktopScreen;
class ModelCommit;

// The web views and the system browser screen: one module for both. Main thread.
class LazyWeb {
  public:
    LazyWeb(DesktopScreen& screen, ModelCommit& commit);
    LazyWeb(const LazyWeb&) = delete;
    LazyWeb& operator=(const LazyWeb&) = delete;

    WebViewBackend& webViews() { return webViews_; }
    SystemBrowserBackend& systemBrowser() { return systemBrowser_; }

  private:
    class WebViews final : public WebViewBackend {
      public:
        explicit WebViews(LazyWeb& owner) : owner_(owner) {}
        void load(WebView& view, const URLRequest& request) override;
        void loadHTML(WebView& view, const std::string& html,
                      const std::optional<URL>& baseURL) override;
        void stop(WebView& view) override;
        void webViewDestroyed(WebView& view) override;
        void evaluate(WebView& view, std::int64_t evaluationId, const std::string& script) override;
        void settleRequest(WebView& view, std::int64_t requestId, bool success,
                           const std::string& text) override;

      private:
        LazyWeb& owner_;
    };
    class SystemBrowser final : public SystemBrowserBackend {
      public:
        explicit SystemBrowser(LazyWeb& owner) : owner_(owner) {}
        void browserShown(SafariViewController& browser) override;
        void browserHidden(SafariViewController& browser) override;

      private:
        LazyWeb& owner_;
    };

    // Loads the module the first time; false when it is not there (then it never is).
    bool loaded();
    WebViewBackend& loadedWebViews();
    SystemBrowserBackend& loadedSystemBrowser();

    DesktopScreen& screen_;
    ModelCommit& commit_;
    WebViews webViews_{*this};
    SystemBrowser systemBrowser_{*this};
    bool tried_ = false;
    WebViewBackend* realWebViews_ = nullptr;
    SystemBrowserBackend* realSystemBrowser_ = nullptr;
};

// The microphone and the speaker. Any thread, as the contract allows.
class LazySound final : public AudioBackend {
  public:
    std::unique_ptr<MicrophoneCapture> openMicrophone(std::string* error) override;
    std::unique_ptr<SpeakerStream> openSpeaker(int sampleRate, int channels,
                                               std::string* error) override;

  private:
    AudioBackend& loaded();

    std::once_flag once_;
    AudioBackend* real_ = nullptr;
};

// The camera (DesktopCamera's GStreamer side), loaded the first time it is asked for. Any
// thread; nullptr when it cannot load, for the rest of the process (logged once).
DesktopCameraModule* cameraModule();

}  // namespace talvor::desktop
