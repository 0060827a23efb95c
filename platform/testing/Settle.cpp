/*
 * Drains the test's pending work by alternating global-queue idle waits with non-blocking
 * main-loop turns until neither has anything left.
 */
#include <chrono>

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/testing/ManualClock.h"

namespace talvor::testing {

void settle() {
    using namespace std::chrono_literals;
    for (;;) {
        waitForGlobalQueueIdle();
        const bool ran = RunLoop::main().runOnce(0ms);
        if (!ran && isGlobalQueueIdle()) return;
    }
}

}  // namespace talvor::testing
