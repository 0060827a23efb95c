// An agent that records every channel call it receives, found by name like a real one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"
#include "plugin/channel/ZV_DelegateEvent.h"

class RecordingAgent : public ZV_DelegateEvent {
  public:
    // Every call as "operation(argument)"; an absent text shows as <nil>.
    static std::vector<std::string>& calls();

    RecordingAgent();

    void ZV_login(const talvor::Text& t) override { record("login", t); }
    void ZV_logout(const talvor::Text& t) override { record("logout", t); }
    void ZV_pay_orderID_productID_amount(const talvor::Text& info, const talvor::Text& order,
                                         const talvor::Text& product, double amount) override;
    void ZV_Reserve(const talvor::Text& t) override { record("reserve", t); }
    void ZV_CustomerService() override { record("customerService", std::string()); }
    void ZV_CustomerService(const talvor::Value& data) override;
    void ZV_BindPhone() override { record("bindPhone", std::string()); }
    void ZV_IsBindPhone() override {
        record("isBindPhone", std::string());
        ZV_DelegateEvent::ZV_IsBindPhone();
    }
    void ZV_LoginCallback(const talvor::Text& t) override { record("loginCallback", t); }
    void ZV_InitCallback(const talvor::Dictionary& params) override;
    void ZV_ReportCreateRole(const talvor::Text& t) override { record("createRole", t); }
    bool application_didFinishLaunchingWithOptions(talvor::Application*,
                                                   const talvor::Dictionary&) override {
        record("didFinishLaunching", std::string());
        return false;
    }
    std::uint32_t application_supportedInterfaceOrientationsForWindow(talvor::Application*,
                                                                      talvor::Window*) override {
        return talvor::kOrientationMaskLandscape;
    }

  private:
    static void record(const std::string& op, const talvor::Text& arg);
};

// A registered class that is not an agent: looking it up as one must give nothing.
class NotAnAgent : public talvor::Object {};
