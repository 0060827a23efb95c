// Addresses from the game's scripts and from web pages: the parser, percent-encoding, the
// browser's character test and TalvorIOS_WebView_Open with the web's answers never crash, and
// encoding is undone exactly by decoding.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/person/TouchDriver.h"
#include "platform/person/WebDriver.h"
#include "platform/ui/Window.h"
#include "plugin/include/TalvorIOS.h"
#include "plugin/ui/ZV_WKView.h"

namespace {

// Reads one hex digit for the decoding check below; only '0'–'9' and upper-case 'A'–'F' count, and
// anything else yields -1, which makes the caller abort.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Runs queued main-loop work without waiting until a turn runs nothing, so what the opener and the
// drivers posted finishes within the same input.
void drain() {
    while (talvor::RunLoop::main().runOnce(std::chrono::milliseconds(0))) {
    }
}

}  // namespace

// Builds one key, visible window with a root controller per process, held in a holder that is
// never freed, so it stays up for every input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static auto* window = new std::shared_ptr<talvor::Window>(std::make_shared<talvor::Window>());
    (*window)->setRootViewController(std::make_shared<talvor::ViewController>());
    (*window)->makeKeyAndVisible();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Any text the parser accepts must print back as exactly the same text.
    if (auto url = talvor::URL::URLWithString(text); url && url->absoluteString() != text)
        std::abort();

    const auto& query = talvor::CharacterSet::URLQueryAllowedCharacterSet();
    // Decodes by hand: plain octets must be in the allowed set, and each '%' needs two hex digits;
    // "a b" encodes as "a%20b", and '2','0' give 2*16+0 = 32, the space.
    if (auto encoded = talvor::stringByAddingPercentEncodingWithAllowedCharacters(text, query)) {
        std::string decoded;
        for (std::size_t i = 0; i < encoded->size(); ++i) {
            const char c = (*encoded)[i];
            if (c != '%') {
                if (!query.contains(static_cast<unsigned char>(c))) std::abort();
                decoded.push_back(c);
                continue;
            }
            // Fewer than two octets after '%': in "ab%2" (size 4), i = 2 and i+2 = 4, so it
            // aborts.
            if (i + 2 >= encoded->size()) std::abort();
            const int hi = hexValue((*encoded)[i + 1]), lo = hexValue((*encoded)[i + 2]);
            if (hi < 0 || lo < 0) std::abort();
            decoded.push_back(static_cast<char>(hi * 16 + lo));
            // Skips both digits; the loop's ++i passes the last one.
            i += 2;
        }
        if (decoded != text) std::abort();
    }

    // The answer is unused; only the call itself is exercised.
    ZV_WKView::getInstence()->isHasChineseChar(text);

    // The whole road: open, let the page answer, follow the same text as a link, close.
    TalvorIOS_WebView_Open(text.c_str());
    drain();
    // The page is made to start, load fully and finish with the same text as its address.
    talvor::person::WebDriver::started();
    talvor::person::WebDriver::progress(1.0);
    talvor::person::WebDriver::finished(text);
    talvor::person::WebDriver::clickLink(text, talvor::WebView::LinkTarget::NewWindow);
    talvor::person::WebDriver::swipe();
    talvor::person::TouchDriver::tapButton("back");
    // Lets the close from the back tap finish before the next input.
    drain();
    return 0;
}
