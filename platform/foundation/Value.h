// Value: the one dynamic type of the platform (JSON, property lists, launch options, user info).
// Booleans, integers and reals stay distinct; dictionaries keep insertion order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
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

// Ordered dictionary with text keys: members in insertion order, a repeated key replaces the
// value in place. Small dictionaries are a vector that is scanned. From kIndexedFrom members a
// hash index of positions sits beside the members, so lookup and insert stay O(1) on average
// however wide an object a message carries; past the first kBlock members the rest go into
// blocks of kBlock that never move, so a wide dictionary is not copied over and over as it grows.
class Dictionary {
  public:
    using Entry = std::pair<std::string, Value>;
    static constexpr std::size_t kIndexedFrom = 8;

    // Forward iterator over the members in order.
    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = const Entry*;
        using reference = const Entry&;

        const_iterator() = default;
        reference operator*() const;
        pointer operator->() const;
        const_iterator& operator++() {
            ++position_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++position_;
            return old;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.position_ == b.position_;
        }

      private:
        friend class Dictionary;
        const_iterator(const Dictionary* d, std::size_t position) : d_(d), position_(position) {}
        const Dictionary* d_ = nullptr;
        std::size_t position_ = 0;
    };

    Dictionary();
    Dictionary(std::initializer_list<Entry> entries);
    Dictionary(const Dictionary& other);
    Dictionary(Dictionary&& other) noexcept;
    Dictionary& operator=(const Dictionary& other);
    Dictionary& operator=(Dictionary&& other) noexcept;
    ~Dictionary();

    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Replaces the value of an existing key in place, else appends.
    void set(std::string key, Value value);
    bool erase(std::string_view key);
    // A hint, no change: starts loading the index slot of `key` into the cache, for a reader that
    // learns a key some time before it sets its value.
    void prefetch(std::string_view key) const;

    std::size_t size() const;
    bool empty() const;
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    friend bool operator==(const Dictionary&, const Dictionary&);

  private:
    struct Index;
    static constexpr std::size_t kBlockShift = 8;
    static constexpr std::size_t kBlock = std::size_t{1} << kBlockShift;
    static_assert(kIndexedFrom < kBlock, "members past the first block are kept by the index");

    const Entry& at(std::size_t position) const;
    Entry& at(std::size_t position);
    const Entry& tailAt(std::size_t position) const;
    Entry& tailAt(std::size_t position);
    std::size_t tailSize() const;
    std::size_t positionOf(std::string_view key) const;
    void append(std::string key, Value value);

    std::vector<Entry> head_;  // the first kBlock members
    // The index and the members past the first block; null while the dictionary is small. Held
    // by pointer so that a dictionary, and so every Value, stays as small as a text.
    std::unique_ptr<Index> index_;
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

inline const Dictionary::Entry& Dictionary::at(std::size_t position) const {
    return position < kBlock ? head_[position] : tailAt(position);
}
inline Dictionary::Entry& Dictionary::at(std::size_t position) {
    return position < kBlock ? head_[position] : tailAt(position);
}
// Defined here, not in the class: vector<Entry>::empty needs Value complete under clang's library
// checks, though GCC accepts it earlier.
inline bool Dictionary::empty() const {
    return head_.empty();
}
inline std::size_t Dictionary::size() const {
    return index_ ? head_.size() + tailSize() : head_.size();
}
inline Dictionary::const_iterator::reference Dictionary::const_iterator::operator*() const {
    return d_->at(position_);
}
inline Dictionary::const_iterator::pointer Dictionary::const_iterator::operator->() const {
    return &d_->at(position_);
}

// Leading decimal integer of a text after blanks and an optional sign; 0 if none. Saturates.
std::int64_t leadingInteger(std::string_view text);
// boolValue rule for text, see Value::boolValue.
bool textBoolValue(std::string_view text);
// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool isValidUtf8(std::string_view bytes);

}  // namespace talvor
