/*
 * Validates address text into URL values and percent-encodes text for a given character set.
 * URLWithString first checks every character and escape. It then peels off the scheme, fragment,
 * query and authority in that order, checking where square brackets may appear and that any port
 * is all digits. On success the URL keeps the full text plus the scheme and host it found.
 */
#include "platform/foundation/URL.h"

#include "platform/foundation/Value.h"

namespace talvor {

namespace {

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Unreserved, general and sub-delimiters: every character an address may hold besides "%".
bool isAddressCharacter(char c) {
    if (isAlpha(c) || isDigit(c)) return true;
    switch (c) {
        case '-':
        case '.':
        case '_':
        case '~':  // unreserved
        case ':':
        case '/':
        case '?':
        case '#':
        case '[':
        case ']':
        case '@':  // gen-delims
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':  // sub-delims
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
            return true;
        default:
            return false;
    }
}

bool isSchemeCharacter(char c) {
    return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
}

bool hasBracket(std::string_view part) {
    return part.find_first_of("[]") != std::string_view::npos;
}

// Host and port of an authority; false when they break the syntax.
bool parseHostPort(std::string_view hostPort, std::string& host) {
    std::string_view port;
    // A bracketed host such as [::1] is stored without its brackets. Only ":port" or nothing may
    // follow the closing bracket.
    if (!hostPort.empty() && hostPort.front() == '[') {
        const auto close = hostPort.find(']');
        if (close == std::string_view::npos) return false;
        host = std::string(hostPort.substr(1, close - 1));
        if (hasBracket(host)) return false;
        const auto after = hostPort.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return false;
            port = after.substr(1);
        }
    } else {
        // Without brackets the first colon ends the host. So "a:b:c" leaves port "b:c", which the
        // digit loop refuses.
        const auto colon = hostPort.find(':');
        host = std::string(hostPort.substr(0, colon));
        if (colon != std::string_view::npos) port = hostPort.substr(colon + 1);
        if (hasBracket(host)) return false;
    }
    // An empty port, as in "host:", passes.
    for (char c : port) {
        if (!isDigit(c)) return false;
    }
    return true;
}

}  // namespace

std::optional<URL> URL::URLWithString(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // An escape needs two hex digits after the percent sign, which i then skips. For
            // example, a trailing "%4" fails and "%41" passes.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
                return std::nullopt;
            i += 2;
        } else if (!isAddressCharacter(c)) {
            return std::nullopt;
        }
    }

    URL url;
    std::string_view rest = text;
    // The scheme is whatever precedes a colon that comes before any slash, "?" or "#". In "a/b:c"
    // the colon lies in the path, so no scheme is taken.
    const auto schemeEnd = rest.find_first_of(":/?#");
    if (schemeEnd != std::string_view::npos && rest[schemeEnd] == ':') {
        const auto scheme = rest.substr(0, schemeEnd);
        // A colon in the first segment of a relative address is not allowed either.
        if (scheme.empty() || !isAlpha(scheme.front())) return std::nullopt;
        for (char c : scheme) {
            if (!isSchemeCharacter(c)) return std::nullopt;
        }
        url.scheme_ = std::string(scheme);
        rest.remove_prefix(schemeEnd + 1);
    }

    const auto hash = rest.find('#');
    if (hash != std::string_view::npos) {
        const auto fragment = rest.substr(hash + 1);
        if (fragment.find('#') != std::string_view::npos || hasBracket(fragment))
            return std::nullopt;
        rest = rest.substr(0, hash);
    }
    const auto question = rest.find('?');
    if (question != std::string_view::npos) {
        if (hasBracket(rest.substr(question + 1))) return std::nullopt;
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        const auto authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
        // The user info is whatever precedes the first "@". A second "@" in the host part is
        // refused.
        const auto at = authority.find('@');
        const auto userInfo =
            at == std::string_view::npos ? std::string_view{} : authority.substr(0, at);
        const auto hostPort = at == std::string_view::npos ? authority : authority.substr(at + 1);
        if (hasBracket(userInfo) || hostPort.find('@') != std::string_view::npos)
            return std::nullopt;
        if (!parseHostPort(hostPort, url.host_)) return std::nullopt;
    }
    if (hasBracket(rest)) return std::nullopt;  // the path

    // The stored text is the input unchanged; parsing only validates it and records the scheme and
    // host.
    url.text_ = std::string(text);
    return url;
}

// Each byte of members is added by its unsigned value, so bytes from 0x80 up can be members too.
CharacterSet::CharacterSet(std::string_view members) {
    for (char c : members)
        members_.set(static_cast<unsigned char>(c));
}

// Built once on first use. It holds letters, digits and the listed punctuation, so "#", "%", "[",
// "]" and space get encoded.
const CharacterSet& CharacterSet::URLQueryAllowedCharacterSet() {
    static const CharacterSet set(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
        "!$&'()*+,-./:;=?@_~");
    return set;
}

std::optional<std::string> stringByAddingPercentEncodingWithAllowedCharacters(
    std::string_view text, const CharacterSet& allowed) {
    // Text that isValidUtf8 rejects gives nullopt rather than escaped bytes.
    if (!isValidUtf8(text)) return std::nullopt;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Works on bytes, so a multi-byte character is encoded byte by byte. For example, "é" (UTF-8
    // C3 A9) becomes "%C3%A9", and a space (0x20) gives "%20".
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (allowed.contains(byte)) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xf]);
        }
    }
    return out;
}

}  // namespace talvor
