// The backend contract for opening an address with the system (a browser, a store, a mail
// program). Application::openURL_options_completionHandler checks the address and hands it here.
// The headless backend records it (the testing driver reads the record); a desktop backend hands
// it to the desktop. No backend goes through a shell.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace talvor {

class UrlOpenerBackend {
  public:
    virtual ~UrlOpenerBackend() = default;
    // True when the system took the address. Main thread.
    virtual bool open(const std::string& address) = 0;

    // The process's backend: the headless one unless another was installed.
    static UrlOpenerBackend& current();
    // Installs a backend for the rest of the process (null: back to headless). Main thread.
    static void install(std::shared_ptr<UrlOpenerBackend> backend);
};

// The headless backend's record of addresses handed to the system, in order. Any thread.
class HeadlessUrlOpener {
  public:
    static std::vector<std::string> opened();
    static void clear();
    // Called with each address as it is recorded (the console game prints it). Null: none.
    static void setObserver(std::function<void(const std::string&)> observer);
};

}  // namespace talvor
