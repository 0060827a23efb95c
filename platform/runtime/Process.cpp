/*
 * Every exit request passes through one shared trap. With no ExitTrap armed, exitProcess flushes
 * all stdio streams and calls exit. While a trap is armed, it keeps the first status, counts each
 * request and returns to its caller. An ExitTrap arms the trap and clears status and count when
 * built, and disarms it when destroyed.
 */
#include "platform/runtime/Process.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace talvor {
namespace {

struct Trap {
    std::mutex mutex;
    bool armed = false;
    std::optional<int> status;
    int exits = 0;
};

Trap& trap() {
    static auto* t = new Trap;  // never destroyed: exit handlers may still reach it
    return *t;
}

}  // namespace

void exitProcess(int status) {
    {
        auto& t = trap();
        std::lock_guard lock(t.mutex);
        if (t.armed) {
            // Later exits only raise the count, so status() keeps reporting the first one.
            if (!t.status) t.status = status;
            ++t.exits;
            return;
        }
    }
    std::fflush(nullptr);
    std::exit(status);
}

namespace testing {

ExitTrap::ExitTrap() {
    auto& t = trap();
    std::lock_guard lock(t.mutex);
    if (t.armed) throw std::logic_error("an ExitTrap is already set");
    t.armed = true;
    t.status.reset();
    t.exits = 0;
}

ExitTrap::~ExitTrap() {
    auto& t = trap();
    std::lock_guard lock(t.mutex);
    t.armed = false;
}

std::optional<int> ExitTrap::status() const {
    auto& t = trap();
    std::lock_guard lock(t.mutex);
    return t.status;
}

int ExitTrap::exits() const {
    auto& t = trap();
    std::lock_guard lock(t.mutex);
    return t.exits;
}

}  // namespace testing
}  // namespace talvor
