/*
 * Converts between values and JSON text for the channel code. Writing goes through the pretty
 * layout and then strips its line breaks. Reading tries the text as given, then once more after
 * escaping raw control characters and "/". Neither direction reports failure to the caller; each
 * returns an empty result instead.
 */
#include "plugin/channel/ChannelTools.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

namespace {

// Removes every occurrence of `what` by copying the gaps between matches, e.g. "a\r\nb" with
// "\r\n" becomes "ab".
void eraseAll(std::string& text, std::string_view what) {
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(what, from)) != std::string::npos; from = at + what.size())
        out.append(text, from, at - from);
    out.append(text, from);
    text = std::move(out);
}

// Makes raw control characters inside string values legal (and escapes "/" as the writer does).
std::string repaired(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    // Each listed character is rewritten wherever it occurs in the text, not only inside string
    // values.
    for (char c : text) {
        switch (c) {
            case '/':
                out += "\\/";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

std::string ChannelTools::getJSONStringFromDictionary(const talvor::Value& value) {
    if (!talvor::json::isValidJsonObject(value)) return {};
    std::string error;
    auto text = talvor::json::write(value, /*pretty=*/true, &error);
    if (!text) {
        talvor::logLine(error);
        return {};
    }
    // CRLF goes first because erasing "\n" alone would leave a stray "\r" behind.
    eraseAll(*text, "\r\n");
    eraseAll(*text, "\n");
    return *text;
}

talvor::Value ChannelTools::getDictionaryFromJSONString(const talvor::Text& text) {
    if (!text) return talvor::Value(talvor::Dictionary());
    if (auto value = talvor::json::parse(*text)) return std::move(*value);
    if (auto value = talvor::json::parse(repaired(*text))) return std::move(*value);
    return talvor::Value(talvor::Dictionary());
}
