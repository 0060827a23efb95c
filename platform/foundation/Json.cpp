/*
 * Converts between JSON text and Value in both directions. Parsing feeds nlohmann's SAX events
 * into ValueBuilder, which keeps a stack of open containers, attaches each finished value to the
 * container on top, and hands the outermost one to parse when it closes. Writing first checks the
 * whole tree with validAt, so writeValue and writeString can assume every value is representable
 * and only append to one output string. Both directions stop at kMaxDepth.
 */
#include "platform/foundation/Json.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace talvor::json {

namespace {

// Builds Value straight from nlohmann's SAX events: no intermediate DOM, and the nesting limit
// is enforced while reading, so a hostile document is refused before it costs anything.
class ValueBuilder : public nlohmann::json_sax<nlohmann::json> {
  public:
    // Set only when the outermost container closes. It stays empty after any failure, which parse
    // treats as no result.
    std::optional<Value> result;
    // Holds the first failure reason only. fail never overwrites it, so a later callback cannot
    // hide the original cause.
    std::string error;

    bool null() override { return add(Value()); }
    bool boolean(bool b) override { return add(Value(b)); }
    bool number_integer(number_integer_t i) override { return add(Value(std::int64_t{i})); }
    // Unsigned values up to INT64_MAX stay integers. Larger ones, such as 2^63, have no int64 form
    // and become a double, losing precision past 2^53.
    bool number_unsigned(number_unsigned_t u) override {
        if (u <= static_cast<std::uint64_t>(INT64_MAX))
            return add(Value(static_cast<std::int64_t>(u)));
        return add(Value(static_cast<double>(u)));
    }
    bool number_float(number_float_t d, const string_t&) override { return add(Value(d)); }
    bool string(string_t& s) override { return add(Value(std::move(s))); }
    bool binary(binary_t&) override { return fail("binary values are not JSON"); }
    bool start_object(std::size_t) override { return open(Value(Dictionary())); }
    // nlohmann emits key only inside an object, so the top frame holds a dictionary here. The key
    // waits in the frame until add or close delivers the member's value.
    bool key(string_t& k) override {
        Frame& top = stack_.back();
        // The index slot loads while the value is read.
        top.container.dictionary()->prefetch(k);
        top.key = std::move(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Value(Array())); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& e) override {
        return fail(e.what());
    }

  private:
    struct Frame {
        explicit Frame(Value c) : container(std::move(c)) {}
        Value container;
        std::string key;  // of the member being read, in an object
    };
    std::vector<Frame> stack_;

    bool fail(std::string why) {
        if (error.empty()) error = std::move(why);
        return false;
    }
    // Scalars and finished containers both land here: they are appended to an array, or stored
    // under the pending key. That key is moved out, so each key serves one member. A scalar with
    // no open container is a bare top-level value and is refused.
    bool add(Value v) {
        if (stack_.empty()) return fail("top level is not an object or an array");
        Frame& top = stack_.back();
        if (Array* a = top.container.array())
            a->push_back(std::move(v));
        else
            top.container.dictionary()->set(std::move(top.key), std::move(v));
        return true;
    }
    // The check runs before the push, so at most kMaxDepth containers are open at once. The one
    // that would make kMaxDepth + 1 fails the parse.
    bool open(Value container) {
        if (static_cast<int>(stack_.size()) >= kMaxDepth) return fail("nesting too deep");
        stack_.emplace_back(std::move(container));
        return true;
    }
    // The popped container becomes the result if it is the outermost one. Otherwise it is added to
    // its parent like a scalar.
    bool close() {
        Value done = std::move(stack_.back().container);
        stack_.pop_back();
        if (stack_.empty()) {
            result = std::move(done);
            return true;
        }
        return add(std::move(done));
    }
};

// depth counts every value, scalars included: the top container is 1 and each member is one more.
// Data has no JSON form and a NaN or infinite real has no JSON literal, so both fail the check.
bool validAt(const Value& v, int depth) {
    if (depth > kMaxDepth) return false;
    switch (v.type()) {
        case Value::Type::Null:
        case Value::Type::Boolean:
        case Value::Type::Integer:
        case Value::Type::Text:
            return true;
        case Value::Type::Real:
            return std::isfinite(*v.real());
        case Value::Type::Data:
            return false;
        case Value::Type::Array:
            for (const Value& e : *v.array())
                if (!validAt(e, depth + 1)) return false;
            return true;
        case Value::Type::Dictionary:
            for (const auto& [k, e] : *v.dictionary())
                if (!validAt(e, depth + 1)) return false;
            return true;
    }
    return false;
}

void writeString(const std::string& s, std::string& out) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                out += "\\/";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

// indent is the nesting level of v. Pretty output puts each element on its own line, two spaces
// per level deeper, so [1,2] at level 0 becomes "[", "  1,", "  2", "]" on four lines. An empty
// container stays "[]" or "{}".
void writeValue(const Value& v, bool pretty, int indent, std::string& out) {
    auto newline = [&](int level) {
        if (!pretty) return;
        out += '\n';
        out.append(static_cast<std::size_t>(level) * 2, ' ');
    };
    switch (v.type()) {
        case Value::Type::Null:
            out += "null";
            break;
        case Value::Type::Boolean:
            out += *v.boolean() ? "true" : "false";
            break;
        case Value::Type::Integer:
            out += std::to_string(*v.integer());
            break;
        case Value::Type::Real: {
            const double d = *v.real();
            // A negative zero is written "-0.0", not "-0": that would read back as the integer
            // 0, losing the sign, and the text would not write again the same.
            if (d == 0 && std::signbit(d)) {
                out += "-0.0";
                break;
            }
            char buf[64];
            // to_chars without a format gives the shortest text that reads back as the same
            // double. If it fails, end is replaced by buf and nothing is appended.
            auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
            out.append(buf, ec == std::errc() ? end : buf);
            break;
        }
        case Value::Type::Text:
            writeString(*v.text(), out);
            break;
        case Value::Type::Data:
            break;  // refused by validAt before writing starts
        case Value::Type::Array: {
            const Array& a = *v.array();
            out += '[';
            for (std::size_t i = 0; i < a.size(); ++i) {
                newline(indent + 1);
                writeValue(a[i], pretty, indent + 1, out);
                if (i + 1 < a.size()) out += ',';
            }
            if (!a.empty()) newline(indent);
            out += ']';
            break;
        }
        case Value::Type::Dictionary: {
            const Dictionary& d = *v.dictionary();
            out += '{';
            std::size_t i = 0;
            // A counter stands in for the index the range loop lacks, so a comma follows every
            // member but the last.
            for (const auto& [key, member] : d) {
                newline(indent + 1);
                writeString(key, out);
                out += pretty ? " : " : ":";
                writeValue(member, pretty, indent + 1, out);
                if (++i < d.size()) out += ',';
            }
            if (!d.empty()) newline(indent);
            out += '}';
            break;
        }
    }
}

}  // namespace

// Exceptions thrown while parsing are caught and their message kept as the error. A run that
// reports success yet leaves no result gets the generic reason.
std::optional<Value> parse(std::string_view text, std::string* error) {
    ValueBuilder builder;
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const std::exception& e) {
        builder.error = e.what();
    }
    if (!ok || !builder.result) {
        if (error) *error = builder.error.empty() ? "not a JSON object or array" : builder.error;
        return std::nullopt;
    }
    return std::move(builder.result);
}

bool isValidJsonObject(const Value& value) {
    return (value.isArray() || value.isDictionary()) && validAt(value, 1);
}

// The whole tree is checked before any text is built, so a refusal never leaves partial output.
std::optional<std::string> write(const Value& value, bool pretty, std::string* error) {
    if (!isValidJsonObject(value)) {
        if (error) *error = "Invalid top-level type or member in JSON write";
        return std::nullopt;
    }
    std::string out;
    writeValue(value, pretty, 0, out);
    return out;
}

}  // namespace talvor::json
