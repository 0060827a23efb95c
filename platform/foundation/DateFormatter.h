// Local time formatting with the date-pattern letters the system uses.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace talvor {

// Formats an instant in the local time zone. Pattern letters: yyyy, MM, dd, HH, mm, ss, SSS
// (zero-filled); any other character is copied.
std::string formatLocalTime(std::chrono::system_clock::time_point when, std::string_view pattern);

}  // namespace talvor
