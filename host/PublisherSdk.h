// Our stand-in for the publisher's account, payment and user-centre SDK. It keeps a demo account
// in its settings file ("PublisherSdk.json" in the main bundle; the same file in the app's home,
// when present, overrides single members, which is how tests choose its behaviour) and answers on
// a worker thread of its own, never on the main thread, as the real SDK does.
//
// Every call it receives is written to the log as one "PublisherSdk: ..." line so that a run can
// be checked from outside. Login tokens never appear in the log.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

// What the SDK reports back; called on the SDK's worker thread.
class PublisherSdkDelegate {
  public:
    virtual ~PublisherSdkDelegate() = default;
    // "id", "name" and "token" of the account that logged in.
    virtual void sdkDidLogin(const talvor::Dictionary& user) = 0;
    virtual void sdkDidLogout() = 0;
    virtual void sdkPayFinished(bool success) = 0;
    virtual void sdkPayResult(bool success) = 0;
};

class PublisherSdk {
  public:
    // How the headless SDK behaves; read from the settings file at first use.
    struct Settings {
        std::string accountId = "10001";
        std::string accountName = "demo";
        bool loginRefused = false;      // "login": "refuse"
        bool payFails = false;          // "pay": "fail"
        bool userCenterLogsOut = true;  // "userCenter": "logout" | "close"
    };

    // The process's SDK; its worker thread starts on first use.
    static PublisherSdk& shared();

    // The delegate must outlive the SDK's use of it (the agent lives as long as the process).
    void sdkSetDelegate(PublisherSdkDelegate* delegate);
    void sdkHandleLaunch(const talvor::Dictionary& launchOptions,
                         const std::optional<talvor::Value>& extra = std::nullopt);
    // True when the address is one of the SDK's own ("publishersdk://...").
    bool sdkHandleOpenURL(const std::string& url, const talvor::Dictionary& options,
                          const std::optional<talvor::Value>& extra = std::nullopt);
    // Starts the login flow; the delegate hears sdkDidLogin (or nothing when refused).
    void sdkLogin();
    void sdkPay(const talvor::Text& orderID, const talvor::Text& productID,
                const talvor::Text& amount, const talvor::Text& productDesc,
                const talvor::Text& zoneID, const talvor::Text& cpOrderID,
                const talvor::Text& roleID, const talvor::Text& roleName,
                const talvor::Text& roleLevel);
    void sdkSubmitRole(const talvor::Text& zoneID, const talvor::Text& zoneName,
                       const talvor::Text& roleID, const talvor::Text& roleName,
                       const talvor::Text& roleLevel, const talvor::Dictionary& extra);
    // Opens the user centre at a page; a log-out chosen there reaches sdkDidLogout.
    void sdkShowUserCenter(const talvor::Text& page);

    Settings settings() const;
    void setSettings(const Settings& settings);
    // Reads the bundle's settings file, then the home's override; missing files keep defaults.
    static Settings loadSettings();

  private:
    PublisherSdk();
    void onWorker(std::function<void()> work);
    PublisherSdkDelegate* delegate() const { return delegate_.load(); }

    std::atomic<PublisherSdkDelegate*> delegate_{nullptr};
    mutable std::mutex mutex_;
    Settings settings_;
    struct Worker;
    Worker* worker_;
};
