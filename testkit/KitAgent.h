// The test kit's channel agent ("TalvorTestAgent" in channel_info.plist): it answers the game's
// login, pay and logout as a test set it, after a delay in virtual time, and records what it was
// asked. Main thread.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "plugin/channel/ZV_DelegateEvent.h"

class TalvorTestAgent : public ZV_DelegateEvent {
  public:
    struct Answers {
        std::string uid = "10001";
        std::string name = "tester";
        std::string token = "token-10001";
        bool refuseLogin = false;
        bool paySucceeds = true;
        talvor::Text payMessage;
        std::chrono::milliseconds delay{0};
    };

    // The agent the bundle configured, when it is this kind; else nullptr.
    static std::shared_ptr<TalvorTestAgent> configured();
    static Answers& answers();
    // The default answers again, and no calls recorded.
    static void reset();
    // What the agent was asked, as {"call", "argument"} objects.
    static nlohmann::json& calls();
    // The person logs out in the user centre.
    static void userCentreLogout();

    void ZV_login(const talvor::Text& text) override;
    void ZV_logout(const talvor::Text& text) override;
    void ZV_pay_orderID_productID_amount(const talvor::Text& info, const talvor::Text& order,
                                         const talvor::Text& product, double amount) override;
    void ZV_Reserve(const talvor::Text& text) override { record("reserve", text); }
    void ZV_ReportCreateRole(const talvor::Text& t) override { record("createRole", t); }
    void ZV_ReportEnterZone(const talvor::Text& t) override { record("enterZone", t); }
    void ZV_ReportLevelUp(const talvor::Text& t) override { record("levelUp", t); }
    void ZV_ReportLoginRole(const talvor::Text& t) override { record("loginRole", t); }
    void ZV_ReportLogoutRole(const talvor::Text& t) override { record("logoutRole", t); }
    void ZV_GameCommunity(const talvor::Text& t) override { record("community", t); }
    void ZV_FacebookActiveWithType(const talvor::Text& t) override { record("facebook", t); }

  private:
    static void record(const char* call, const talvor::Text& argument);
    static void record(const char* call, nlohmann::json argument);
};
