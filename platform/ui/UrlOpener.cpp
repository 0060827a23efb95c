// Opening addresses: the scheme policy every backend shares, then the backend.
#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>

#include "platform/dispatch/Dispatch.h"
#include "platform/runtime/Backend.h"
#include "platform/ui/Application.h"
#include "platform/ui/UrlOpenerBackend.h"

namespace talvor {
namespace {

struct Record {
    std::mutex mutex;
    std::vector<std::string> opened;
    std::function<void(const std::string&)> observer;
};

Record& record() {
    static auto* r = new Record;
    return *r;
}

class HeadlessBackend final : public UrlOpenerBackend {
  public:
    bool open(const std::string& address) override {
        auto& r = record();
        std::lock_guard lock(r.mutex);
        r.opened.push_back(address);
        return true;
    }
};

void notifyObserver(const std::string& address) {
    std::function<void(const std::string&)> observer;
    {
        auto& r = record();
        std::lock_guard lock(r.mutex);
        observer = r.observer;
    }
    if (observer) observer(address);
}

// The scheme of an absolute address ("https" of "https://..."), lower-cased; empty when the text
// does not start with one.
std::string schemeOf(const std::string& address) {
    const auto colon = address.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    if (!std::isalpha(static_cast<unsigned char>(address[0]))) return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(address[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
        scheme += static_cast<char>(std::tolower(c));
    }
    return scheme;
}

}  // namespace

UrlOpenerBackend& UrlOpenerBackend::headless() {
    static auto* backend = new HeadlessBackend;
    return *backend;
}

std::vector<std::string> HeadlessUrlOpener::opened() {
    auto& r = record();
    std::lock_guard lock(r.mutex);
    return r.opened;
}

void HeadlessUrlOpener::clear() {
    auto& r = record();
    std::lock_guard lock(r.mutex);
    r.opened.clear();
}

void OpenedAddressObserver::set(std::function<void(const std::string&)> observer) {
    std::function<void(const std::string&)> previous;
    auto& r = record();
    std::lock_guard lock(r.mutex);
    previous = std::exchange(r.observer, std::move(observer));
}

bool Application::canOpenURL(const std::string& address) const {
    const std::string scheme = schemeOf(address);
    // An app must not make the system open local files, and a text without a scheme is no
    // address the system can route.
    return !scheme.empty() && scheme != "file";
}

void Application::openURL_options_completionHandler(const std::string& address, const Dictionary&,
                                                    std::function<void(bool)> completion) {
    const bool opened = canOpenURL(address) && Backend::get<UrlOpenerBackend>().open(address);
    if (opened) notifyObserver(address);
    if (completion) DispatchQueue::main().async([completion, opened] { completion(opened); });
}

}  // namespace talvor
