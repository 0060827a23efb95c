/*
 * Implements Value and its ordered Dictionary. A Dictionary keeps its first kBlock members in
 * head_. Once it reaches kIndexedFrom members, set builds an Index whose slots map a key's seeded
 * 32-bit hash to its position, and members past the first block go into tail blocks owned by that
 * Index. Lookups go through positionOf and access by position goes through at, so set and erase
 * must keep positions and slots in step. Value's accessors, conversions and description read the
 * variant directly, and description walks containers recursively.
 */
#include "platform/foundation/Value.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <stdexcept>

#include <unistd.h>
#include <xxhash.h>

#include "platform/foundation/Utf8.h"

namespace talvor {

namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

// Seeded once per process, so that keys which collide in the index cannot be worked out ahead of
// time and sent in one message to bring back quadratic time.
XXH64_hash_t hashSeed() {
    // Built once, on the first call. If random_device throws, the process id is used instead.
    static const XXH64_hash_t seed = []() -> XXH64_hash_t {
        try {
            std::random_device random;
            return (static_cast<XXH64_hash_t>(random()) << 32) ^ random();
        } catch (const std::exception&) {
            return static_cast<XXH64_hash_t>(::getpid()) * 0x9E3779B97F4A7C15ull;
        }
    }();
    return seed;
}

std::uint32_t keyHash(std::string_view key) {
    // Only the low 32 bits are kept, matching Slot::hash.
    return static_cast<std::uint32_t>(XXH3_64bits_withSeed(key.data(), key.size(), hashSeed()));
}

// At most half the slots in use keeps probe runs short.
std::size_t indexCapacityFor(std::size_t members) {
    // The smallest power of two, from 16 up, that is at least twice the members: 8 gives 16, 9
    // gives 32.
    std::size_t capacity = 16;
    while (capacity < members * 2)
        capacity *= 2;
    return capacity;
}

}  // namespace

// Open addressing with linear probing over the members' positions. A slot holds the position + 1
// (0: free) and the key's hash, kept so that growing never hashes a key again.
struct Dictionary::Index {
    struct Slot {
        std::uint32_t position = 0;
        std::uint32_t hash = 0;
    };
    std::vector<Slot> slots;  // a power of two long
    // Members from position kBlock on; every block but the last holds kBlock members.
    std::vector<std::vector<Entry>> tail;

    explicit Index(std::size_t capacity) : slots(capacity) {}

    void insert(Slot slot) {
        const std::size_t mask = slots.size() - 1;
        std::size_t i = slot.hash & mask;
        // This ends because set keeps at most half the slots in use, so a free slot is always
        // found.
        while (slots[i].position != 0)
            i = (i + 1) & mask;
        slots[i] = slot;
    }
    // The slot holding `key`, or the free slot where it would go.
    std::size_t probe(const Dictionary& d, std::string_view key, std::uint32_t hash) const {
        const std::size_t mask = slots.size() - 1;
        std::size_t i = hash & mask;
        // The stored hash is compared first, so most non-matching slots are passed without reading
        // their key.
        while (slots[i].position != 0 &&
               !(slots[i].hash == hash && d.at(slots[i].position - 1).first == key))
            i = (i + 1) & mask;
        return i;
    }
};

static_assert(sizeof(Dictionary) <= sizeof(std::string), "a dictionary must not widen Value");

Dictionary::Dictionary() = default;
Dictionary::Dictionary(Dictionary&& other) noexcept = default;
Dictionary& Dictionary::operator=(Dictionary&& other) noexcept = default;
Dictionary::~Dictionary() = default;

// A deep copy: the index and its tail blocks are copied with it.
Dictionary::Dictionary(const Dictionary& other)
    : head_(other.head_), index_(other.index_ ? std::make_unique<Index>(*other.index_) : nullptr) {}

Dictionary& Dictionary::operator=(const Dictionary& other) {
    if (this != &other) {
        // Copy first, then move in, so a throwing copy leaves *this unchanged.
        Dictionary copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Dictionary::Dictionary(std::initializer_list<Entry> entries) {
    for (const auto& e : entries)
        set(e.first, e.second);
}

std::size_t Dictionary::positionOf(std::string_view key) const {
    // Below kIndexedFrom members there is no index, and the members are scanned in order.
    if (!index_) {
        const std::size_t n = size();
        for (std::size_t i = 0; i < n; ++i)
            if (at(i).first == key) return i;
        return npos;
    }
    const Index::Slot& slot = index_->slots[index_->probe(*this, key, keyHash(key))];
    return slot.position != 0 ? slot.position - 1 : npos;
}

void Dictionary::prefetch(std::string_view key) const {
    // The second argument 1 asks for the line to be made ready for a write, since set stores into
    // that slot.
    if (index_) __builtin_prefetch(&index_->slots[keyHash(key) & (index_->slots.size() - 1)], 1);
}

const Value* Dictionary::find(std::string_view key) const {
    const std::size_t position = positionOf(key);
    return position != npos ? &at(position).second : nullptr;
}

Value* Dictionary::find(std::string_view key) {
    const std::size_t position = positionOf(key);
    return position != npos ? &at(position).second : nullptr;
}

const Dictionary::Entry& Dictionary::tailAt(std::size_t position) const {
    // The head holds positions 0 to 255, so position 300 is in block (300 >> 8) - 1 = 0, at offset
    // 300 & 255 = 44.
    return index_->tail[(position >> kBlockShift) - 1][position & (kBlock - 1)];
}
Dictionary::Entry& Dictionary::tailAt(std::size_t position) {
    return index_->tail[(position >> kBlockShift) - 1][position & (kBlock - 1)];
}

std::size_t Dictionary::tailSize() const {
    const auto& tail = index_->tail;
    // All blocks but the last are full: two blocks with 10 members in the last give 256 + 10.
    return tail.empty() ? 0 : ((tail.size() - 1) << kBlockShift) + tail.back().size();
}

void Dictionary::append(std::string key, Value value) {
    // The head fills first. index_ exists before the head is full, since kIndexedFrom < kBlock.
    if (head_.size() < kBlock) {
        head_.emplace_back(std::move(key), std::move(value));
        return;
    }
    auto& tail = index_->tail;
    if (tail.empty() || tail.back().size() == kBlock) {
        std::vector<Entry> block;
        // Reserved to kBlock so a block never reallocates and its members never move.
        block.reserve(kBlock);
        tail.push_back(std::move(block));
    }
    tail.back().emplace_back(std::move(key), std::move(value));
}

void Dictionary::set(std::string key, Value value) {
    if (!index_) {
        if (Value* existing = find(key)) {
            *existing = std::move(value);
            return;
        }
        append(std::move(key), std::move(value));
        const std::size_t n = size();
        // The append that brings the count to kIndexedFrom also indexes every member; the 8th
        // member gives 16 slots.
        if (n >= kIndexedFrom) {
            auto index = std::make_unique<Index>(indexCapacityFor(n));
            for (std::size_t i = 0; i < n; ++i)
                index->insert({static_cast<std::uint32_t>(i + 1), keyHash(at(i).first)});
            index_ = std::move(index);
        }
        return;
    }
    const std::uint32_t hash = keyHash(key);
    std::size_t slot = index_->probe(*this, key, hash);
    if (index_->slots[slot].position != 0) {
        at(index_->slots[slot].position - 1).second = std::move(value);
        return;
    }
    const std::size_t n = size();
    // Positions are stored as position + 1 in 32 bits, so the count must stay below that range.
    if (n >= std::numeric_limits<std::uint32_t>::max() - 1)
        throw std::length_error("dictionary too large");
    // Use stays at half or less: with 16 slots, adding the 9th member (9 * 2 = 18 > 16) doubles
    // them to 32.
    if ((n + 1) * 2 > index_->slots.size()) {
        // Grown before the member is added, so that a failed allocation leaves both consistent.
        Index grown(index_->slots.size() * 2);
        for (const Index::Slot& s : index_->slots)
            if (s.position != 0) grown.insert(s);
        index_->slots.swap(grown.slots);
        // The free slot found earlier belongs to the old table, so it is looked up again in the
        // grown one.
        slot = index_->probe(*this, key, hash);
    }
    append(std::move(key), std::move(value));
    index_->slots[slot] = {static_cast<std::uint32_t>(n + 1), hash};
}

bool Dictionary::erase(std::string_view key) {
    const std::size_t position = positionOf(key);
    if (position == npos) return false;
    const std::size_t n = size();
    std::vector<Index::Slot> slots;
    // A new table is built only if at least kIndexedFrom members remain. Otherwise slots stays
    // empty and the index is dropped below.
    if (index_ && n - 1 >= kIndexedFrom) {
        // The members after the erased one move up by one; their slots follow.
        Index moved(index_->slots.size());
        for (Index::Slot slot : index_->slots) {
            if (slot.position == 0 || slot.position == position + 1) continue;
            if (slot.position > position + 1) --slot.position;
            moved.insert(slot);
        }
        slots.swap(moved.slots);
    }
    // Later members shift down by one to keep the order. The last entry is left moved-from and is
    // removed just below.
    for (std::size_t i = position; i + 1 < n; ++i)
        at(i) = std::move(at(i + 1));
    // The last member is in the tail whenever the tail has members, else in the head.
    if (index_ && !index_->tail.empty()) {
        index_->tail.back().pop_back();
        if (index_->tail.back().empty()) index_->tail.pop_back();
    } else {
        head_.pop_back();
    }
    if (slots.empty())
        index_.reset();  // small again; nothing is past the first block
    else
        index_->slots.swap(slots);
    return true;
}

bool operator==(const Dictionary& a, const Dictionary& b) {
    // Order is ignored: each key of a is looked up in b. Because keys are unique, equal sizes make
    // this a full match.
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
        const Value* other = b.find(key);
        if (!other || !(*other == value)) return false;
    }
    return true;
}

bool operator==(const Value& a, const Value& b) {
    // std::variant compares the alternative first, so the integer 1 and the real 1.0 differ, and a
    // NaN real differs from itself.
    return a.v_ == b.v_;
}

std::optional<bool> Value::boolean() const {
    if (const bool* b = std::get_if<bool>(&v_)) return *b;
    return std::nullopt;
}

std::optional<std::int64_t> Value::integer() const {
    if (const std::int64_t* i = std::get_if<std::int64_t>(&v_)) return *i;
    return std::nullopt;
}

std::optional<double> Value::real() const {
    if (const double* d = std::get_if<double>(&v_)) return *d;
    if (const std::int64_t* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
    return std::nullopt;
}

const Value* Value::member(std::string_view key) const {
    const talvor::Dictionary* d = dictionary();
    return d ? d->find(key) : nullptr;
}

namespace {

std::string realText(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    // to_chars writes the shortest text that reads back as the same double, so 0.1 becomes "0.1".
    // On an error it becomes "0".
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// Texts in a container description are quoted unless they are a plain word, as the platform's
// property-list description does.
std::string quotedIfNeeded(const std::string& s) {
    // An empty text is never plain, so it comes out as a pair of quotes. Bytes from 0x80 up count
    // as plain, so non-ASCII words stay unquoted.
    bool plain = !s.empty();
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_' || c == '.' || c == '$' || c == '/' || c >= 0x80))
            plain = false;
    if (plain) return s;
    std::string out = "\"";
    for (char c : s) {
        // A quote or backslash gets a backslash before it and a newline becomes \n; other control
        // characters are copied as they are.
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

void describe(const Value& v, int indent, std::string& out) {
    // Four spaces per level: pad goes before the closing bracket and inner before each member.
    const std::string pad(static_cast<std::size_t>(indent) * 4, ' ');
    const std::string inner(static_cast<std::size_t>(indent + 1) * 4, ' ');
    if (const Array* a = v.array()) {
        out += "(\n";
        for (std::size_t i = 0; i < a->size(); ++i) {
            out += inner;
            describe((*a)[i], indent + 1, out);
            out += i + 1 < a->size() ? ",\n" : "\n";
        }
        out += pad + ")";
    } else if (const Dictionary* d = v.dictionary()) {
        out += "{\n";
        for (const auto& [key, value] : *d) {
            out += inner + quotedIfNeeded(key) + " = ";
            describe(value, indent + 1, out);
            out += ";\n";
        }
        out += pad + "}";
    } else if (indent > 0 && v.isText()) {
        out += quotedIfNeeded(*v.text());
    } else {
        out += v.description();
    }
}

}  // namespace

std::string Value::description() const {
    switch (type()) {
        case Type::Null:
            return "<null>";
        case Type::Boolean:
            return *boolean() ? "1" : "0";
        case Type::Integer:
            return std::to_string(*integer());
        case Type::Real:
            return realText(*real());
        case Type::Text:
            return *text();
        case Type::Data: {
            static const char* hex = "0123456789abcdef";
            std::string out = "<";
            const talvor::Data& bytes = *data();
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                // Lowercase hex with a space after every four bytes: 01 02 03 04 05 gives
                // <01020304 05>.
                if (i && i % 4 == 0) out += ' ';
                out += hex[bytes[i] >> 4];
                out += hex[bytes[i] & 15];
            }
            return out + ">";
        }
        case Type::Array:
        case Type::Dictionary: {
            std::string out;
            describe(*this, 0, out);
            return out;
        }
    }
    return {};
}

bool Value::boolValue() const {
    switch (type()) {
        case Type::Boolean:
            return *boolean();
        case Type::Integer:
            return *integer() != 0;
        case Type::Real:
            return *real() != 0.0;
        case Type::Text:
            return textBoolValue(*text());
        default:
            return false;
    }
}

std::int64_t Value::integerValue() const {
    switch (type()) {
        case Type::Boolean:
            return *boolean() ? 1 : 0;
        case Type::Integer:
            return *integer();
        case Type::Real: {
            double d = *real();
            if (std::isnan(d)) return 0;
            // 9.2e18 lies just under the int64 limit, so the cast below never gets an out-of-range
            // value, and reals at or past it saturate.
            if (d >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
            if (d <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
            // The cast truncates toward zero: 2.9 gives 2, and -2.9 gives -2.
            return static_cast<std::int64_t>(d);
        }
        case Type::Text:
            return leadingInteger(*text());
        default:
            return 0;
    }
}

namespace {
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
}  // namespace

std::int64_t leadingInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    // Only one sign is taken, so "+-5" gives 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    const std::int64_t limit = std::numeric_limits<std::int64_t>::max();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        // Checked before multiplying, so value never overflows. "-9223372036854775808" trips it on
        // its last digit and returns the minimum, which -value could not reach.
        if (value > (limit - digit) / 10)
            return negative ? std::numeric_limits<std::int64_t>::min() : limit;
        value = value * 10 + digit;
    }
    // "  -42abc" gives -42, and "abc" gives 0.
    return negative ? -value : value;
}

bool textBoolValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // Leading zeros are skipped, so "-007" is true, while "000" reaches the end and is false.
    while (i < text.size() && text[i] == '0')
        ++i;
    if (i >= text.size()) return false;
    char c = text[i];
    // A '.' after the zeros fails, so "0.5" is false.
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

bool isValidUtf8(std::string_view bytes) {
    return utf8::isValid(bytes);
}

}  // namespace talvor
