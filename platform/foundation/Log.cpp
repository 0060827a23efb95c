#include "platform/foundation/Log.h"

#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/foundation/DateFormatter.h"

namespace talvor {

namespace {

// Never destroyed: other threads may still log while the process exits.
std::mutex& captureMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::vector<LogCapture*>& captures() {
    static auto* list = new std::vector<LogCapture*>;
    return *list;
}

std::string processName() {
    char buf[256];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "process";
    std::string path(buf, static_cast<std::size_t>(n));
    return path.substr(path.rfind('/') + 1);
}

}  // namespace

void logLine(std::string_view line) {
    static const std::string& name = *new std::string(processName());
    const std::string stamp =
        formatLocalTime(std::chrono::system_clock::now(), "yyyy-MM-dd HH:mm:ss.SSS");
    std::string out = stamp + " " + name + "[" + std::to_string(::getpid()) + ":" +
                      std::to_string(::syscall(SYS_gettid)) + "] ";
    out.append(line);
    // Like the device's log, a line that already ends with a line break gets no second one.
    if (line.empty() || line.back() != '\n') out += '\n';
    // One write per line so that lines from several threads never interleave.
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::lock_guard lock(captureMutex());
    for (LogCapture* c : captures())
        c->add(std::string(line));
}

LogCapture::LogCapture() {
    std::lock_guard lock(captureMutex());
    captures().push_back(this);
}

LogCapture::~LogCapture() {
    std::lock_guard lock(captureMutex());
    auto& list = captures();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool LogCapture::contains(std::string_view line) const {
    std::lock_guard lock(mutex_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

void LogCapture::add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
}

}  // namespace talvor
