// The system log: one line per call, to stderr with a time and process prefix, and to the
// capture sinks that tests install.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace talvor {

// Writes one log line. Embedded line breaks stay in the text, as on the device.
void logLine(std::string_view line);

// Collects every log line written while it lives (any thread). Nestable.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(std::string_view line) const;

  private:
    friend void logLine(std::string_view);
    void add(std::string line);
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace talvor
