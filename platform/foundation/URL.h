// Addresses: the device's strict address parser, requests for addresses, and percent-encoding
// with the character sets the device offers.
#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <string_view>

namespace talvor {

// An address as the device's parser accepts it (RFC 3986 syntax, no repairs). The text is kept
// exactly as given: the scheme keeps its case, nothing is normalised or decoded.
class URL {
  public:
    // nullopt for what the parser refuses: the empty text; a byte outside the characters an
    // address may hold (a space, a quote, <, >, \, ^, `, {, |, }, control characters and every
    // byte of a non-ASCII character); a percent sign without two hexadecimal digits; a second
    // "#"; square brackets anywhere but around the host. A text without a scheme is a relative
    // address and is accepted.
    static std::optional<URL> URLWithString(std::string_view text);

    const std::string& absoluteString() const { return text_; }
    // The scheme as written ("HTTP" stays upper case), or "" for a relative address.
    const std::string& scheme() const { return scheme_; }
    // The host between "//" and the path, without user information, port or brackets; "" when
    // the address has no authority part.
    const std::string& host() const { return host_; }

    friend bool operator==(const URL& a, const URL& b) { return a.text_ == b.text_; }

  private:
    URL() = default;
    std::string text_, scheme_, host_;
};

// A request for an address; the address is absent when the parser refused the text.
class URLRequest {
  public:
    URLRequest() = default;
    static URLRequest requestWithURL(std::optional<URL> url) { return URLRequest(std::move(url)); }
    const std::optional<URL>& url() const { return url_; }

  private:
    explicit URLRequest(std::optional<URL> url) : url_(std::move(url)) {}
    std::optional<URL> url_;
};

// A set of ASCII characters (the address sets of the device hold no others).
class CharacterSet {
  public:
    // Letters, digits and !$&'()*+,-./:;=?@_~ : what may stand unencoded in a query.
    static const CharacterSet& URLQueryAllowedCharacterSet();
    bool contains(unsigned char c) const { return c < 128 && members_.test(c); }

  private:
    explicit CharacterSet(std::string_view members);
    std::bitset<128> members_;
};

// Every UTF-8 byte of `text` outside `allowed` as %XX (upper-case hexadecimal); a percent sign is
// encoded too. nullopt when `text` is not valid UTF-8, as the device gives nothing for a string
// it cannot convert.
std::optional<std::string> stringByAddingPercentEncodingWithAllowedCharacters(
    std::string_view text, const CharacterSet& allowed);

}  // namespace talvor
