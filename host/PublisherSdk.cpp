/*
 * Answers account, payment and user-centre calls from its settings. Each public call logs one line
 * on the caller's thread. Login, pay and user-centre answers then run as queued work on one
 * detached worker thread's run loop. That work reads a copy of the settings under the mutex and
 * reports to whatever delegate the atomic pointer holds at that moment. Settings start from the
 * defaults, then take the bundle's JSON file, then the home directory's.
 */
#include "host/PublisherSdk.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "platform/bundle/AppHome.h"
#include "platform/bundle/Bundle.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

namespace {

constexpr const char* kSettingsFile = "PublisherSdk.json";

// Quotes present text and prints (none) for absent text, so an empty value shows as "" and stays
// distinct from a missing one.
std::string show(const talvor::Text& text) {
    return text ? "\"" + *text + "\"" : "(none)";
}

void log(const std::string& line) {
    talvor::logLine("PublisherSdk: " + line);
}

// A fresh session token per login: 128 random bits as hex.
std::string freshToken() {
    unsigned char bytes[16];
    // A failure here throws; onWorker catches and logs it, so that login reaches no delegate.
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no randomness");
    static const char* digits = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        // High nibble first, two digits per byte: byte 0xA7 gives "a7", and the 16 bytes give 32
        // characters.
        token += digits[b >> 4];
        token += digits[b & 15];
    }
    return token;
}

// Only members that are present change anything. Account id and name go through description, so
// the number 10001 becomes "10001". The three switches are set only from text, and any other text
// turns them off: "pay": "ok" clears payFails.
void apply(const talvor::Value& file, PublisherSdk::Settings& s) {
    if (const auto* account = file.member("account")) {
        if (const auto* id = account->member("id")) s.accountId = id->description();
        if (const auto* name = account->member("name")) s.accountName = name->description();
    }
    if (const auto* login = file.member("login"); login && login->text())
        s.loginRefused = *login->text() == "refuse";
    if (const auto* pay = file.member("pay"); pay && pay->text())
        s.payFails = *pay->text() == "fail";
    if (const auto* centre = file.member("userCenter"); centre && centre->text())
        s.userCenterLogsOut = *centre->text() == "logout";
}

void applyFile(const std::string& path, PublisherSdk::Settings& s) {
    auto bytes = talvor::fs::readFile(path);
    // A missing file is passed over silently; an unparseable or non-dictionary one is logged and
    // skipped, and earlier values are kept.
    if (!bytes) return;
    auto value = talvor::json::parse(*bytes);
    if (!value || !value->isDictionary()) {
        log("ignoring unreadable settings file " + path);
        return;
    }
    apply(*value, s);
}

}  // namespace

struct PublisherSdk::Worker {
    talvor::RunLoop* loop = nullptr;
};

PublisherSdk& PublisherSdk::shared() {
    // Never destroyed: its worker may still be answering while the process exits.
    static PublisherSdk* sdk = new PublisherSdk;
    return *sdk;
}

PublisherSdk::PublisherSdk() : settings_(loadSettings()), worker_(new Worker) {
    // The worker makes tokens with OpenSSL and may still do so while the process exits: OpenSSL
    // must not tear itself down at exit under it.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    // The promise hands the new thread's run loop back. loop.get() blocks until set_value, so
    // worker_->loop is set before the constructor returns. The thread is then detached and runs
    // its loop for the rest of the process.
    std::promise<talvor::RunLoop*> ready;
    auto loop = ready.get_future();
    std::thread([&ready] {
        auto& mine = talvor::RunLoop::current();
        ready.set_value(&mine);
        mine.run();
    }).detach();
    worker_->loop = loop.get();
}

PublisherSdk::Settings PublisherSdk::loadSettings() {
    Settings s;
    if (auto bundle = talvor::Bundle::mainBundle())
        applyFile(bundle->bundlePath() + "/" + kSettingsFile, s);
    applyFile(talvor::appHomeDirectory() + "/" + kSettingsFile, s);
    return s;
}

PublisherSdk::Settings PublisherSdk::settings() const {
    // Returns a copy taken under the mutex, so worker code reads one consistent set while
    // setSettings may run on another thread.
    std::lock_guard lock(mutex_);
    return settings_;
}

void PublisherSdk::setSettings(const Settings& settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

void PublisherSdk::onWorker(std::function<void()> work) {
    worker_->loop->perform([work = std::move(work)] {
        // A std::exception thrown by the work is logged here rather than escaping into the run
        // loop.
        try {
            work();
        } catch (const std::exception& e) {
            log(std::string("internal failure: ") + e.what());
        }
    });
}

void PublisherSdk::sdkSetDelegate(PublisherSdkDelegate* delegate) {
    // The delegate is read again when each answer is sent, so a delegate set after sdkLogin, but
    // before its work runs, still hears the result.
    delegate_.store(delegate);
    log(delegate ? "delegate set" : "delegate cleared");
}

void PublisherSdk::sdkHandleLaunch(const talvor::Dictionary& launchOptions,
                                   const std::optional<talvor::Value>& extra) {
    log("launch with " + std::to_string(launchOptions.size()) + " option(s)" +
        (extra ? ", extra value" : ""));
}

bool PublisherSdk::sdkHandleOpenURL(const std::string& url, const talvor::Dictionary&,
                                    const std::optional<talvor::Value>&) {
    const bool ours = url.rfind("publishersdk://", 0) == 0;
    log("open URL " + std::string(ours ? "handled" : "not handled"));
    return ours;
}

void PublisherSdk::sdkLogin() {
    log("login");
    onWorker([this] {
        // Settings are read when the work runs, not when sdkLogin was called.
        const auto s = settings();
        if (s.loginRefused) {
            log("login refused");
            return;
        }
        talvor::Dictionary user;
        user.set("id", s.accountId);
        user.set("name", s.accountName);
        // The token goes only into the delegate's dictionary; the log line below names the id
        // alone.
        user.set("token", freshToken());
        log("login success id=\"" + s.accountId + "\"");
        if (auto* d = delegate()) d->sdkDidLogin(user);
    });
}

void PublisherSdk::sdkPay(const talvor::Text& orderID, const talvor::Text& productID,
                          const talvor::Text& amount, const talvor::Text& productDesc,
                          const talvor::Text& zoneID, const talvor::Text& cpOrderID,
                          const talvor::Text& roleID, const talvor::Text& roleName,
                          const talvor::Text& roleLevel) {
    log("pay orderID=" + show(orderID) + " productID=" + show(productID) +
        " amount=" + show(amount) + " productDesc=" + show(productDesc) +
        " zoneID=" + show(zoneID) + " cpOrderID=" + show(cpOrderID) + " roleID=" + show(roleID) +
        " roleName=" + show(roleName) + " roleLevel=" + show(roleLevel));
    onWorker([this] {
        // Both delegate calls carry the same flag, finished first and then result; without a
        // delegate the outcome is only logged.
        const bool ok = !settings().payFails;
        log(std::string("pay ") + (ok ? "succeeded" : "failed"));
        if (auto* d = delegate()) {
            d->sdkPayFinished(ok);
            d->sdkPayResult(ok);
        }
    });
}

void PublisherSdk::sdkSubmitRole(const talvor::Text& zoneID, const talvor::Text& zoneName,
                                 const talvor::Text& roleID, const talvor::Text& roleName,
                                 const talvor::Text& roleLevel, const talvor::Dictionary& extra) {
    log("submit role zoneID=" + show(zoneID) + " zoneName=" + show(zoneName) +
        " roleID=" + show(roleID) + " roleName=" + show(roleName) +
        " roleLevel=" + show(roleLevel) + " extra=" + std::to_string(extra.size()) + " member(s)");
}

void PublisherSdk::sdkShowUserCenter(const talvor::Text& page) {
    log("user center opened at " + show(page));
    onWorker([this] {
        // When userCenterLogsOut is false, the centre just closes and the delegate is not called.
        if (!settings().userCenterLogsOut) {
            log("user center closed");
            return;
        }
        log("user center log-out");
        if (auto* d = delegate()) d->sdkDidLogout();
    });
}
