#include "platform/audio/FileURL.h"

namespace talvor {

namespace {

// Value of one hex digit in either case, or -1 for anything else, which the decoder takes as a bad
// escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> filePathFromURLText(std::string_view text) {
    // A NUL would cut the path short where the system reads it: another file than the one named.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    constexpr std::string_view kScheme = "file://";
    if (text.size() >= kScheme.size() && text.substr(0, kScheme.size()) == kScheme) {
        std::string_view rest = text.substr(kScheme.size());
        if (rest.substr(0, 9) == "localhost") rest.remove_prefix(9);
        if (rest.empty() || rest.front() != '/') return std::nullopt;
        if (const auto end = rest.find_first_of("?#"); end != std::string_view::npos) {
            rest = rest.substr(0, end);
        }
        std::string path;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] != '%') {
                path += rest[i];
                continue;
            }
            // An escape needs two characters after the '%': "/a%4" is refused here.
            if (i + 2 >= rest.size()) return std::nullopt;
            const int hi = hexValue(rest[i + 1]), lo = hexValue(rest[i + 2]);
            // %00 is refused for the same reason as a raw NUL above.
            if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
            path += static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        return path;
    }
    if (text.empty() || text.front() != '/') return std::nullopt;
    return std::string(text);
}

std::string fileURLText(std::string_view absolutePath) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // Unsigned, so octets of 0x80 and above index kHex correctly: 0xC3 becomes "%C3".
    for (unsigned char c : absolutePath) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') ||
                           std::string_view("/-._~!$&'()*+,;=:@").find(c) != std::string_view::npos;
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

}  // namespace talvor
