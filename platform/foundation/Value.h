// Value: the one dynamic type of the platform (JSON, property lists, launch options, user info).
// Booleans, integers and reals stay distinct; dictionaries keep insertion order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace talvor {

class Value;

using Data = std::vector<std::uint8_t>;
// A text that may be absent (a null string, or bytes that were not valid UTF-8).
using Text = std::optional<std::string>;
using Array = std::vector<Value>;

// Ordered dictionary with text keys. Lookup is linear: the dictionaries of this system hold a
// handful of members, where a scan beats hashing and keeps the order for free.
class Dictionary {
  public:
    using Entry = std::pair<std::string, Value>;

    Dictionary() = default;
    Dictionary(std::initializer_list<Entry> entries);

    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Replaces the value of an existing key in place, else appends.
    void set(std::string key, Value value);
    bool erase(std::string_view key);

    std::size_t size() const;
    bool empty() const;
    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;

    friend bool operator==(const Dictionary&, const Dictionary&);

  private:
    std::vector<Entry> entries_;
};

class Value {
  public:
    enum class Type { Null, Boolean, Integer, Real, Text, Data, Array, Dictionary };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(static_cast<std::int64_t>(i)) {}
    Value(std::int64_t i) : v_(i) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(talvor::Data d) : v_(std::move(d)) {}
    Value(talvor::Array a) : v_(std::move(a)) {}
    Value(talvor::Dictionary d) : v_(std::move(d)) {}

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBoolean() const { return type() == Type::Boolean; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isInteger() || isReal(); }
    bool isText() const { return type() == Type::Text; }
    bool isData() const { return type() == Type::Data; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Typed access: nullptr when the value is of another type.
    const std::string* text() const { return std::get_if<std::string>(&v_); }
    const talvor::Data* data() const { return std::get_if<talvor::Data>(&v_); }
    const talvor::Array* array() const { return std::get_if<talvor::Array>(&v_); }
    talvor::Array* array() { return std::get_if<talvor::Array>(&v_); }
    const talvor::Dictionary* dictionary() const { return std::get_if<talvor::Dictionary>(&v_); }
    talvor::Dictionary* dictionary() { return std::get_if<talvor::Dictionary>(&v_); }
    std::optional<bool> boolean() const;
    std::optional<std::int64_t> integer() const;
    std::optional<double> real() const;  // integers widen

    // Member of a dictionary value; nullptr for other types or a missing key.
    const Value* member(std::string_view key) const;

    // The generic object format "%@": text as is, numbers in decimal, booleans as 1 or 0,
    // containers in the platform's description layout.
    std::string description() const;

    // boolValue: numbers are true when non-zero; text is true when, after blanks and an optional
    // sign and leading zeros, it starts with Y, y, T, t or a digit 1-9.
    bool boolValue() const;
    // integerValue: numbers truncated; text read as a leading decimal integer, 0 if none.
    std::int64_t integerValue() const;

    friend bool operator==(const Value&, const Value&);

  private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, talvor::Data,
                 talvor::Array, talvor::Dictionary>
        v_;
};

inline std::size_t Dictionary::size() const {
    return entries_.size();
}
inline bool Dictionary::empty() const {
    return entries_.empty();
}
inline std::vector<Dictionary::Entry>::const_iterator Dictionary::begin() const {
    return entries_.begin();
}
inline std::vector<Dictionary::Entry>::const_iterator Dictionary::end() const {
    return entries_.end();
}

// Leading decimal integer of a text after blanks and an optional sign; 0 if none. Saturates.
std::int64_t leadingInteger(std::string_view text);
// boolValue rule for text, see Value::boolValue.
bool textBoolValue(std::string_view text);
// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool isValidUtf8(std::string_view bytes);

}  // namespace talvor
