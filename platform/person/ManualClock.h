// The manual clock tests drive (declared with the platform Clock, which it switches), and the
// step that lets the work due in virtual time run.
#pragma once

#include "platform/dispatch/Clock.h"

namespace talvor::person {

// Runs the main loop in virtual time until nothing more is to be done now: the global queue's
// due work, the main queue, and what either hands the other. Time does not move. Main thread.
void settle();

}  // namespace talvor::person
