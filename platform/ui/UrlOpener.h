// Handing an address to the system: the application or browser registered for its scheme opens
// it. On the headless backend nothing leaves the process: the opener records what it was given.
#pragma once

#include <string>
#include <vector>

namespace talvor {

// Main thread. False when the opener refuses: an address it cannot parse, one without a scheme,
// or a "file:" address (web content must not make the system open local files). Never runs a
// shell.
bool openURL(const std::string& url);

namespace testing {

// What the opener was asked, in order, whether it accepted or not.
struct OpenedURL {
    std::string url;
    bool accepted;
};
std::vector<OpenedURL> openedURLs();
void clearOpenedURLs();

}  // namespace testing
}  // namespace talvor
