/*
 * Runs pending work until the global queues and the main run loop are both idle.
 */
#include <chrono>

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/person/ManualClock.h"

namespace talvor::person {

void settle() {
    using namespace std::chrono_literals;
    for (;;) {
        testing::waitForGlobalQueueIdle();
        const bool ran = RunLoop::main().runOnce(0ms);
        // Main-loop work can queue global work and the reverse, so settle() returns only when a
        // pass ran nothing and the global queue stayed idle.
        if (!ran && testing::isGlobalQueueIdle()) return;
    }
}

}  // namespace talvor::person
