/*
 * Formats an instant as local time by walking the pattern in runs of one repeated character. A run
 * of a known letter becomes a zero-filled field at least as wide as the run, and any other run is
 * copied unchanged.
 */
#include "platform/foundation/DateFormatter.h"

#include <ctime>

namespace talvor {

namespace {

// Pads with leading zeros but never truncates: 7 at width 2 gives "07", while 2024 at width 2
// stays "2024".
void appendPadded(std::string& out, long value, std::size_t width) {
    std::string digits = std::to_string(value);
    if (digits.size() < width) out.append(width - digits.size(), '0');
    out += digits;
}

}  // namespace

std::string formatLocalTime(std::chrono::system_clock::time_point when, std::string_view pattern) {
    const auto since = when.time_since_epoch();
    const std::time_t seconds =
        static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(since).count());
    // The milliseconds within the second, taken from the same instant as the seconds.
    const long millis =
        static_cast<long>(std::chrono::floor<std::chrono::milliseconds>(since).count() % 1000);
    std::tm tm{};
    ::localtime_r(&seconds, &tm);

    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        // Measures the run of identical characters starting at i; "yyyy-MM" splits into "yyyy",
        // "-" and "MM".
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == pattern[i])
            ++run;
        const char c = pattern[i];
        switch (c) {
            case 'y':
                // Only a run of exactly two keeps the last two digits: 2024 gives "24" for "yy"
                // and "2024" for "yyy".
                appendPadded(out, run == 2 ? (tm.tm_year + 1900L) % 100 : tm.tm_year + 1900L, run);
                break;
            case 'M':
                // tm_mon counts from 0, so January prints as 01.
                appendPadded(out, tm.tm_mon + 1L, run);
                break;
            case 'd':
                appendPadded(out, tm.tm_mday, run);
                break;
            case 'H':
                appendPadded(out, tm.tm_hour, run);
                break;
            case 'm':
                appendPadded(out, tm.tm_min, run);
                break;
            case 's':
                appendPadded(out, tm.tm_sec, run);
                break;
            case 'S':
                appendPadded(out, millis, run);
                break;
            default:
                // Copies the whole run, so "--" stays "--".
                out.append(run, c);
        }
        i += run;
    }
    return out;
}

}  // namespace talvor
