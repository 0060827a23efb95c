// The publisher's channel agent: turns the channel's calls into PublisherSdk calls and the SDK's
// answers into channel events. Found by name ("Talvor_ChannelAgent" = "MainAgent").
#pragma once

#include <string>

#include "host/PublisherSdk.h"
#include "plugin/channel/ZV_DelegateEvent.h"

class MainAgent : public ZV_DelegateEvent, public PublisherSdkDelegate {
  public:
    // ZV_InitUrl, ZV_initialize and ZV_InitData are the base's: the configured list, init true.
    void ZV_login(const talvor::Text& text) override;
    void ZV_logout(const talvor::Text& text) override;
    void ZV_pay_orderID_productID_amount(const talvor::Text& info, const talvor::Text& orderID,
                                         const talvor::Text& productID, double amount) override;
    void ZV_ReportCreateRole(const talvor::Text& json) override;
    void ZV_ReportLoginRole(const talvor::Text& json) override;
    void ZV_ReportEnterZone(const talvor::Text& json) override;
    void ZV_ReportLevelUp(const talvor::Text& json) override;
    void ReportSubmitInfo_type(const talvor::Text& json, const std::string& type);

    bool application_didFinishLaunchingWithOptions(talvor::Application* application,
                                                   const talvor::Dictionary& options) override;
    bool application_openURL_options(talvor::Application* application, const std::string& url,
                                     const talvor::Dictionary& options) override;

    void sdkDidLogin(const talvor::Dictionary& user) override;
    void sdkDidLogout() override;
    void sdkPayFinished(bool success) override;
    void sdkPayResult(bool success) override;

    void ZV_Reserve(const talvor::Text& text) override;

    // The login dictionary with its token masked, for the log.
    static talvor::Dictionary maskedForLog(const talvor::Dictionary& user);
    // The amount as the SDK takes it: two decimals, rounded.
    static std::string formatAmount(double amount);
};
