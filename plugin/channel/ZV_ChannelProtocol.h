// The channel agent contract: what the game's channel calls and the reserve router ask of the
// publisher's agent. Texts are absent when the game passed bytes that were not UTF-8.
#pragma once

#include "platform/foundation/Value.h"
#include "plugin/channel/Visibility.h"

class TALVOR_CLASS_EXPORT ZV_ChannelProtocol {
  public:
    virtual ~ZV_ChannelProtocol() = default;

    virtual talvor::Text ZV_InitUrl() = 0;
    virtual talvor::Text ZV_InitData() = 0;
    virtual void ZV_initialize() = 0;
    virtual void ZV_login(const talvor::Text& text) = 0;
    virtual void ZV_logout(const talvor::Text& text) = 0;
    virtual void ZV_pay_orderID_productID_amount(const talvor::Text& info,
                                                 const talvor::Text& orderID,
                                                 const talvor::Text& productID, double amount) = 0;
    virtual void ZV_ReportEnterZone(const talvor::Text& json) = 0;
    virtual void ZV_ReportCreateRole(const talvor::Text& json) = 0;
    virtual void ZV_ReportLoginRole(const talvor::Text& json) = 0;
    virtual void ZV_ReportLogoutRole(const talvor::Text& json) = 0;
    virtual void ZV_ReportLevelUp(const talvor::Text& json) = 0;
    virtual void ZV_FacebookActiveWithType(const talvor::Text& type) = 0;
    virtual void ZV_Reserve(const talvor::Text& message) = 0;
    virtual void ZV_BindPhone() = 0;
    virtual void ZV_IsBindPhone() = 0;
    virtual void ZV_CustomerService() = 0;
    // The reserve message's "data", whatever its JSON type.
    virtual void ZV_CustomerService(const talvor::Value& data) = 0;
    virtual void ZV_GameCommunity(const talvor::Text& text) = 0;
    virtual void ZV_InitCallback(const talvor::Dictionary& params) = 0;
    virtual void ZV_LoginCallback(const talvor::Text& text) = 0;
};
