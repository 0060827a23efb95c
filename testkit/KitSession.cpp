#include "testkit/KitSession.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Log.h"
#include "platform/person/AudioDriver.h"
#include "platform/person/ManualClock.h"
#include "platform/runtime/Backend.h"
#include "platform/ui/Application.h"
#include "plugin/include/TalvorIOS.h"

namespace kit {
namespace {

// Lives for the process: the platform's threads read it until the end.
talvor::testing::ManualClock* clock = nullptr;

// Enough turns for any chain of work handed between the main loop and the global queue; a game
// that keeps posting work to itself without end is told so instead of hanging the test.
constexpr int kMaxTurns = 10000;
// A player's thread has a block of samples to hand over after each move: real time, generous for
// a loaded machine; only a thread that hangs ever reaches it.
constexpr std::chrono::milliseconds kPlayerCatchUp{10000};

}  // namespace

void log(const std::string& line) {
    talvor::logLine("TalvorIOSTesting: " + line);
}

bool ready(const char* what) {
    if (talvor::Backend::active() == talvor::BackendKind::Desktop) {
        log(std::string(what) +
            " does nothing: the desktop backend shows this process, and the "
            "kit drives the headless one only");
        return false;
    }
    if (!talvor::Application::isHosted()) {
        log(std::string(what) + " does nothing: not attached (TalvorIOS_Host_Attach first)");
        return false;
    }
    if (!talvor::RunLoop::isMainThread()) {
        log(std::string(what) + " does nothing: called off the thread that attached");
        return false;
    }
    return true;
}

bool useVirtualClock() {
    if (clock) return true;
    const char* backend = std::getenv("TALVOR_BACKEND");
    if ((backend && std::strcmp(backend, "desktop") == 0) ||
        talvor::Backend::active() == talvor::BackendKind::Desktop) {
        log("no virtual clock: the desktop backend runs in real time");
        return false;
    }
    if (talvor::Application::isStarted()) {
        log("no virtual clock: the application already runs (call it before the attach)");
        return false;
    }
    clock = new talvor::testing::ManualClock;
    return true;
}

bool hasVirtualClock() {
    return clock != nullptr;
}

int settle() {
    // The platform's settle() runs the loop in virtual time until nothing is due now; the host's
    // pump then names the next timer (the global queue's too), or finds work that came due.
    int next = 0;
    for (int turn = 0; turn < kMaxTurns; ++turn) {
        talvor::person::settle();
        next = TalvorIOS_Host_Pump();
        if (next != 0 && talvor::testing::isGlobalQueueIdle()) return next;
    }
    log("the main loop still had work due after " + std::to_string(kMaxTurns) + " turns");
    return next;
}

// Moves the clock, then lets the voice players' threads do what came due (a playback's end is
// handed over from there) before the loop runs.
void move(std::int64_t milliseconds) {
    clock->advance(std::chrono::milliseconds(milliseconds));
    if (!talvor::person::AudioDriver::waitForPlayers(kPlayerCatchUp))
        log("a voice player's thread did not catch up with the clock within " +
            std::to_string(kPlayerCatchUp.count()) + " ms");
}

void advance(std::int64_t milliseconds) {
    std::int64_t left = milliseconds;
    for (int next = settle(); next > 0 && next <= left; next = settle()) {
        move(next);
        left -= next;
    }
    if (left > 0) {
        move(left);
        settle();
    }
}

bool runUntilIdle(std::int64_t limit) {
    std::int64_t left = limit;
    int next = settle();
    for (; next > 0 && next <= left; next = settle()) {
        move(next);
        left -= next;
    }
    if (next < 0) return true;
    if (left > 0) {
        move(left);
        settle();
    }
    return false;
}

}  // namespace kit
