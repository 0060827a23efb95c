// The backend contract for opening an address with the system (a browser, a store, a mail
// program). Application::openURL_options_completionHandler checks the address and hands it here.
// The headless backend records it (the person driver reads the record); a desktop backend hands
// it to the desktop. No backend goes through a shell.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace talvor {

class UrlOpenerBackend {
  public:
    static constexpr std::string_view kBackendFamily = "url-opener";
    // Records every address it is given and takes it (see HeadlessUrlOpener).
    static UrlOpenerBackend& headless();

    virtual ~UrlOpenerBackend() = default;
    // True when the system took the address. Main thread.
    virtual bool open(const std::string& address) = 0;
};

// The headless backend's record of addresses handed to the system, in order. Any thread.
class HeadlessUrlOpener {
  public:
    static std::vector<std::string> opened();
    static void clear();
};

// Every address the system took, whichever backend took it, as it was taken (on the main
// thread): the console game prints them. Refused addresses are not seen.
class OpenedAddressObserver {
  public:
    // Replaces the observer (null: none). Any thread.
    static void set(std::function<void(const std::string&)> observer);
};

}  // namespace talvor
