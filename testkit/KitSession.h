// What every kit call shares: the refusal of misuse (with one log line saying why), the virtual
// clock, and running the attached plugin's loop in virtual time through the host's own pump.
#pragma once

#include <cstdint>
#include <string>

namespace kit {

// Logs "TalvorIOSTesting: <line>".
void log(const std::string& line);

// True when a kit call may act now: headless, attached, on the attaching thread. Else logs why
// `what` did nothing.
bool ready(const char* what);

// Before the attach: the process goes on the virtual clock.
bool useVirtualClock();
bool hasVirtualClock();

// Runs what is due now without moving time; the milliseconds to the next timer (-1: none).
int settle();
// Moves time by `milliseconds`, stopping at each timer on the way.
void advance(std::int64_t milliseconds);
// Moves time to each next timer until none is left or `limit` passed; true when none is left.
bool runUntilIdle(std::int64_t limit);

}  // namespace kit
