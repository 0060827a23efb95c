// The way back to the game: five callback slots and the events that call them.
// Slots may be written on one thread and read on another (events arrive on publisher-SDK
// threads); each slot is swapped under a lock and called outside it.
#pragma once

#include <functional>

#include "platform/foundation/Value.h"
#include "plugin/channel/Visibility.h"

class TALVOR_CLASS_EXPORT ChannelAgentEvent {
  public:
    using InitClosure = std::function<void(bool)>;
    using TextClosure = std::function<void(const talvor::Text&)>;
    using PayClosure = std::function<void(bool, const talvor::Text&)>;

    ChannelAgentEvent() = delete;

    // Getters return a copy of the slot (empty when nothing is registered).
    static InitClosure initCallback();
    static void setInitCallback(InitClosure closure);
    static TextClosure loginCallback();
    static void setLoginCallback(TextClosure closure);
    static TextClosure logoutCallback();
    static void setLogoutCallback(TextClosure closure);
    static void setYPayCallback(PayClosure closure);
    static TextClosure reserveCallback();
    static void setReserveCallback(TextClosure closure);

    // Removes the launch splash (the splash screen service registers the remover).
    static void ZV_DeleteSplash();
    static void setSplashRemover(std::function<void()> remover);

    // Events: call the slot synchronously on the calling thread; an empty slot drops the event.
    static void initialized(bool flag);
    static void login(const talvor::Text& text);
    static void logout(const talvor::Text& text);
    static void reserve(const talvor::Text& text);
    // A payment's result, for an agent that reports one (the test kit's does).
    static void pay(bool flag, const talvor::Text& text);
    // Reserve events {"y_status": flag, "y_type": "y_isBindPhone" / "y_onBindPhone"}, pretty JSON.
    static void bindPhone(bool flag);
    static void bindPhoneResult(bool flag);
};
