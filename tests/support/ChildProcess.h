// Runs a piece of a test in a forked child process: a fresh start of the process-wide state
// that is settled once per process (singletons, the agent), with whatever the parent set up
// before the fork (temporary app, manual clock).
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace talvor::testing {

// Runs `body` in a child and returns what it returned, followed by " [exit status N]" or
// " [signal N]" if the child ended another way.
std::string runInChild(const std::function<std::string()>& body);

// The instant of a local wall-clock time in the process's time zone.
std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int minute,
                                                int second = 0);

}  // namespace talvor::testing
