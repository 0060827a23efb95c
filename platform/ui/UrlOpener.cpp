#include "platform/ui/UrlOpener.h"

#include <mutex>

#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"

namespace talvor {

namespace {

struct Record {
    std::mutex mutex;
    std::vector<testing::OpenedURL> opened;
};

Record& record() {
    static auto* r = new Record;
    return *r;
}

bool lowerEquals(const std::string& text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

}  // namespace

bool openURL(const std::string& url) {
    const auto parsed = URL::URLWithString(url);
    const bool accepted =
        parsed && !parsed->scheme().empty() && !lowerEquals(parsed->scheme(), "file");
    {
        auto& r = record();
        std::lock_guard lock(r.mutex);
        r.opened.push_back({url, accepted});
    }
    logLine(std::string(accepted ? "open url: " : "open url refused: ") + url);
    return accepted;
}

namespace testing {

std::vector<OpenedURL> openedURLs() {
    auto& r = record();
    std::lock_guard lock(r.mutex);
    return r.opened;
}

void clearOpenedURLs() {
    auto& r = record();
    std::lock_guard lock(r.mutex);
    r.opened.clear();
}

}  // namespace testing
}  // namespace talvor
