// Helpers for the C exports: every export converts its text arguments once, runs its body under
// one guard that lets no exception cross the C boundary, and returns text as a malloc() copy.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/foundation/Value.h"
#include "plugin/include/TalvorIOS.h"

namespace talvor::bridge {

// The game's NUL-terminated text as a value; absent for NULL or bytes that are not UTF-8.
inline Text textArg(const char* text) {
    if (!text) return std::nullopt;
    std::string_view bytes(text, std::strlen(text));
    if (!isValidUtf8(bytes)) return std::nullopt;
    return std::string(bytes);
}

// A fresh malloc() copy for the caller, or NULL for an absent text.
inline char* copyOut(const Text& text) {
    return text ? AutonomousStringCopy(text->c_str()) : nullptr;
}

// The UTF-8 bytes handed to a game callback, valid for the call: NULL for an absent text.
inline const char* callbackText(const Text& text) {
    return text ? text->c_str() : nullptr;
}

// Logs, from inside a catch handler, the export that failed and why: one line, the message cut
// to kMaxFailureMessage bytes (a message may quote what the game or a page passed in).
inline constexpr std::size_t kMaxFailureMessage = 200;
void logFailure(const char* exportName) noexcept;

// Runs an export's body. Nothing may cross the C boundary: an exception ends the body, is logged
// once with the export's name (pass __func__), and the export's result is its "nothing happened".
template <class Body>
void guard(const char* exportName, Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
        logFailure(exportName);
    }
}

template <class Result, class Body>
Result guard(const char* exportName, Result fallback, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        logFailure(exportName);
        return fallback;
    }
}

}  // namespace talvor::bridge
