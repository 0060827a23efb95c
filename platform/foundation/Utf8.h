// UTF-8, read one character at a time: the one decoder the platform and the plugin use, so that
// every text the system checks or repairs follows the same rule. Well-formed means no overlong
// forms, no surrogates (U+D800 to U+DFFF, which have no UTF-8 form of their own) and nothing past
// U+10FFFF. Where text comes from a page, every ill-formed part becomes U+FFFD, a lone surrogate
// as an engine writes it (three bytes, ED A0..BF xx) being one character and so one U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace talvor::utf8 {

inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Step {
    char32_t character = 0;  // when wellFormed
    std::size_t length = 1;  // bytes read: at least one
    bool wellFormed = false;
    bool surrogate = false;  // an encoded surrogate (ED A0..BF xx): three bytes, ill-formed
};

// The character at `at` (< bytes.size()), or the ill-formed part there: the longest start of a
// sequence that could have been well-formed, or one byte.
Step decode(std::string_view bytes, std::size_t at);

// Appends `c` (at most U+10FFFF, not a surrogate) as UTF-8.
void append(std::string& out, char32_t c);

bool isValid(std::string_view bytes);
// Every ill-formed part replaced with U+FFFD.
std::string repair(std::string_view bytes);
// UTF-16 as UTF-8, an unpaired surrogate replaced with U+FFFD.
std::string fromUtf16(std::u16string_view text);

}  // namespace talvor::utf8
