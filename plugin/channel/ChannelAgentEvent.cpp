/*
 * Keeps the game's registered closures in process-wide slots and turns plugin events into calls on
 * them. Setters swap a slot under one mutex. Getters and event methods copy the closure out under
 * that mutex and call the copy after unlocking, so a slow callback, or one that registers a new
 * closure, never runs with the lock held. Bind-phone events have no slot of their own: they are
 * written as JSON and delivered through the reserve slot.
 */
#include "plugin/channel/ChannelAgentEvent.h"

#include <mutex>

#include "platform/foundation/Json.h"

namespace {

// One lock for the five slots: registration is rare and reads copy the closure out at once.
// Both are never destroyed: publisher-SDK threads may still emit events while the process exits.
std::mutex& slotMutex() {
    static auto* m = new std::mutex;
    return *m;
}

struct Slots {
    ChannelAgentEvent::InitClosure init;
    ChannelAgentEvent::TextClosure login, logout, reserve;
    ChannelAgentEvent::PayClosure pay;
    std::function<void()> splashRemover;
};

Slots& slots() {
    static auto* s = new Slots;
    return *s;
}

// Returns a copy, so the caller keeps a working closure even if another thread replaces the slot
// right afterwards.
template <class Closure>
Closure read(Closure Slots::*member) {
    std::lock_guard lock(slotMutex());
    return slots().*member;
}

template <class Closure>
void write(Closure Slots::*member, Closure closure) {
    // Declared before the locked block so that the old closure's destructor runs after the
    // lock_guard's, once the mutex is free.
    Closure previous;
    {
        std::lock_guard lock(slotMutex());
        previous = std::exchange(slots().*member, std::move(closure));
    }
    // The previous closure is released outside the lock: its captures may do anything.
}

// Example: bindPhone(true) sends the pretty text of {"y_status": true, "y_type": "y_isBindPhone"}
// to the reserve slot. If writing the JSON fails, no event is sent.
void emitBindPhoneEvent(bool flag, const char* type) {
    talvor::Value event(talvor::Dictionary{{"y_status", flag}, {"y_type", type}});
    auto text = talvor::json::write(event, /*pretty=*/true);
    if (text) ChannelAgentEvent::reserve(*text);
}

}  // namespace

ChannelAgentEvent::InitClosure ChannelAgentEvent::initCallback() {
    return read(&Slots::init);
}
void ChannelAgentEvent::setInitCallback(InitClosure c) {
    write(&Slots::init, std::move(c));
}
ChannelAgentEvent::TextClosure ChannelAgentEvent::loginCallback() {
    return read(&Slots::login);
}
void ChannelAgentEvent::setLoginCallback(TextClosure c) {
    write(&Slots::login, std::move(c));
}
ChannelAgentEvent::TextClosure ChannelAgentEvent::logoutCallback() {
    return read(&Slots::logout);
}
void ChannelAgentEvent::setLogoutCallback(TextClosure c) {
    write(&Slots::logout, std::move(c));
}
void ChannelAgentEvent::setYPayCallback(PayClosure c) {
    write(&Slots::pay, std::move(c));
}
ChannelAgentEvent::TextClosure ChannelAgentEvent::reserveCallback() {
    return read(&Slots::reserve);
}
void ChannelAgentEvent::setReserveCallback(TextClosure c) {
    write(&Slots::reserve, std::move(c));
}

void ChannelAgentEvent::setSplashRemover(std::function<void()> remover) {
    write(&Slots::splashRemover, std::move(remover));
}

void ChannelAgentEvent::ZV_DeleteSplash() {
    if (auto remover = read(&Slots::splashRemover)) remover();
}

void ChannelAgentEvent::initialized(bool flag) {
    if (auto cb = initCallback()) cb(flag);
}

void ChannelAgentEvent::login(const talvor::Text& text) {
    if (auto cb = loginCallback()) cb(text);
}

void ChannelAgentEvent::logout(const talvor::Text& text) {
    if (auto cb = logoutCallback()) cb(text);
}

// The pay slot has no public getter, so this event reads it directly.
void ChannelAgentEvent::pay(bool flag, const talvor::Text& text) {
    if (auto cb = read(&Slots::pay)) cb(flag, text);
}

void ChannelAgentEvent::reserve(const talvor::Text& text) {
    if (auto cb = reserveCallback()) cb(text);
}

void ChannelAgentEvent::bindPhone(bool flag) {
    emitBindPhoneEvent(flag, "y_isBindPhone");
}
void ChannelAgentEvent::bindPhoneResult(bool flag) {
    emitBindPhoneEvent(flag, "y_onBindPhone");
}
