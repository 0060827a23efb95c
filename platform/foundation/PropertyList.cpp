/*
 * Converts property lists between bytes and Value through libplist. parse first screens binary
 * files with binaryNestingIsSane, which walks the object table without recursion. It then lets
 * libplist build a node tree and converts that with toValue. serialize builds a node tree with
 * fromValue and has libplist write it as XML or binary. PlistPtr owns each root so it is freed on
 * every path, and both converters stop past json::kMaxDepth.
 */
#include "platform/foundation/PropertyList.h"

#include <plist/plist.h>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"

namespace talvor::plist {

namespace {

// unique_ptr calls this once for the root, and plist_free releases that node together with its
// children.
struct PlistDeleter {
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Returns nullopt when nesting passes kMaxDepth or any child fails, so a partly converted tree is
// never returned.
std::optional<Value> toValue(plist_t node, int depth) {
    if (depth > json::kMaxDepth) return std::nullopt;
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value(b != 0);
        }
        case PLIST_UINT: {
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            return Value(static_cast<std::int64_t>(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return Value(d);
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // Microseconds become the fraction; for example sec 10 and usec 500000 give 10.5.
            return Value(sec + usec / 1e6);
        }
        case PLIST_STRING: {
            // By pointer and length: libplist's copying getter asserts on an embedded NUL,
            // which a damaged file can hold.
            uint64_t length = 0;
            const char* s = plist_get_string_ptr(node, &length);
            return Value(std::string(s ? s : "", s ? length : 0));
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char* bytes = plist_get_data_ptr(node, &length);
            const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes);
            // A null pointer is taken as length 0, giving empty data.
            return Value(Data(begin, begin + (bytes ? length : 0)));
        }
        case PLIST_ARRAY: {
            Array a;
            uint32_t n = plist_array_get_size(node);
            a.reserve(n);
            for (uint32_t i = 0; i < n; ++i) {
                auto item = toValue(plist_array_get_item(node, i), depth + 1);
                if (!item) return std::nullopt;
                a.push_back(std::move(*item));
            }
            return Value(std::move(a));
        }
        case PLIST_DICT: {
            Dictionary d;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            bool ok = true;
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                // Each call hands back a key copy, which is freed here on every path. A null item
                // marks the end of the dictionary.
                plist_dict_next_item(node, it, &key, &item);
                if (!item) {
                    std::free(key);
                    break;
                }
                auto v = toValue(item, depth + 1);
                // A member whose key came back null is skipped. A failed value stops the walk once
                // its key is freed.
                if (v && key) d.set(key, std::move(*v));
                std::free(key);
                if (!v) {
                    ok = false;
                    break;
                }
            }
            // The iterator is released with free whether the walk ended normally or failed.
            std::free(it);
            if (!ok) return std::nullopt;
            return Value(std::move(d));
        }
        default:
            return Value();  // identifiers of keyed archives: nothing we read
    }
}

// Returns nullptr for failure as well as for Null, which has no property list form. A nullptr
// anywhere in the tree therefore fails the whole conversion, and the partly built container is
// freed along with the items already added to it.
plist_t fromValue(const Value& v, int depth) {
    if (depth > json::kMaxDepth) return nullptr;
    switch (v.type()) {
        case Value::Type::Null:
            return nullptr;
        case Value::Type::Boolean:
            return plist_new_bool(*v.boolean() ? 1 : 0);
        case Value::Type::Integer:
            return plist_new_uint(static_cast<uint64_t>(*v.integer()));
        case Value::Type::Real:
            return plist_new_real(*v.real());
        case Value::Type::Text:
            return plist_new_string(v.text()->c_str());
        case Value::Type::Data: {
            const Data& d = *v.data();
            return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
        }
        case Value::Type::Array: {
            plist_t a = plist_new_array();
            for (const Value& e : *v.array()) {
                plist_t item = fromValue(e, depth + 1);
                if (!item) {
                    plist_free(a);
                    return nullptr;
                }
                // Once appended, the item belongs to the array, so plist_free(a) above also
                // releases it.
                plist_array_append_item(a, item);
            }
            return a;
        }
        case Value::Type::Dictionary: {
            plist_t d = plist_new_dict();
            for (const auto& [key, e] : *v.dictionary()) {
                plist_t item = fromValue(e, depth + 1);
                if (!item) {
                    plist_free(d);
                    return nullptr;
                }
                plist_dict_set_item(d, key.c_str(), item);
            }
            return d;
        }
    }
    return nullptr;
}

// Reads width bytes starting at at as one big-endian number. For example, bytes 01 02 with width 2
// give 0x0102 = 258. The caller keeps the range inside bytes.
std::uint64_t readBigEndian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// libplist walks binary containers recursively: a file nesting a few ten thousand levels (or
// referring to itself) would exhaust the stack. This check walks the object table without
// recursion and refuses such files before libplist sees them.
bool binaryNestingIsSane(std::string_view bytes) {
    // The trailer holds the offset width at byte 6 and the reference width at byte 7. It then
    // holds the object count, the top object index and the offset-table position as 8-byte
    // big-endian numbers.
    constexpr std::size_t kTrailer = 32;
    // Anything shorter than the 8-byte header plus the trailer cannot hold an object.
    if (bytes.size() < 8 + kTrailer) return false;
    const std::size_t t = bytes.size() - kTrailer;
    const std::size_t offsetSize = static_cast<unsigned char>(bytes[t + 6]);
    const std::size_t refSize = static_cast<unsigned char>(bytes[t + 7]);
    const std::uint64_t count = readBigEndian(bytes, t + 8, 8);
    const std::uint64_t top = readBigEndian(bytes, t + 16, 8);
    const std::uint64_t table = readBigEndian(bytes, t + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) return false;
    // The last test bounds count by the room between the offset table and the trailer. For
    // example, 100 bytes there with 2-byte offsets allow at most 50 objects, so offsetOf stays
    // inside the table and state stays proportional to the file size.
    if (count == 0 || top >= count || table >= t || count > (t - table) / offsetSize) return false;

    auto offsetOf = [&](std::uint64_t index) {
        return readBigEndian(bytes, static_cast<std::size_t>(table + index * offsetSize),
                             offsetSize);
    };
    // The references of a container object; empty for scalars. False when malformed.
    auto children = [&](std::uint64_t index, std::vector<std::uint64_t>& out) {
        out.clear();
        std::uint64_t at = offsetOf(index);
        // An offset inside the header, or at or past the offset table, is malformed.
        if (at < 8 || at >= table) return false;
        const unsigned char marker = static_cast<unsigned char>(bytes[at]);
        const unsigned kind = marker >> 4;
        // Only the container kinds 0xA, 0xC and 0xD (array, set and dictionary in the binary
        // format) are followed. Every other object is a leaf here.
        if (kind != 0xA && kind != 0xC && kind != 0xD) return true;
        std::uint64_t n = marker & 0x0F;
        ++at;
        if (n == 0x0F) {  // the count follows as an integer object
            if (at >= table) return false;
            const unsigned char intMarker = static_cast<unsigned char>(bytes[at]);
            // The low nibble is a power of two; for example, marker 0x11 gives a 2-byte count.
            const std::size_t width = std::size_t{1} << (intMarker & 0x0F);
            if ((intMarker >> 4) != 0x1 || width > 8 || at + 1 + width > table) return false;
            n = readBigEndian(bytes, static_cast<std::size_t>(at + 1), width);
            at += 1 + width;
        }
        // A dictionary lists n key references followed by n value references.
        const std::uint64_t refs = kind == 0xD ? 2 * n : n;
        // Comparing by division keeps refs * refSize from overflowing, and every reference must
        // end before the offset table.
        if (refs > (table - at) / refSize) return false;
        for (std::uint64_t i = 0; i < refs; ++i) {
            std::uint64_t ref =
                readBigEndian(bytes, static_cast<std::size_t>(at + i * refSize), refSize);
            if (ref >= count) return false;
            out.push_back(ref);
        }
        return true;
    };

    // Iterative depth-first walk; a container met again on the current path is a cycle.
    enum : unsigned char { kUnseen, kOnPath, kDone };
    // One byte per object: kOnPath while the object is on the current path, kDone once its whole
    // subtree has been checked.
    std::vector<unsigned char> state(static_cast<std::size_t>(count), kUnseen);
    struct Frame {
        std::uint64_t index;
        std::vector<std::uint64_t> refs;
        std::size_t next = 0;
    };
    std::vector<Frame> path;
    path.push_back({top, {}});
    if (!children(top, path.back().refs)) return false;
    state[top] = kOnPath;
    while (!path.empty()) {
        Frame& f = path.back();
        if (f.next == f.refs.size()) {
            state[f.index] = kDone;
            path.pop_back();
            continue;
        }
        const std::uint64_t child = f.refs[f.next++];
        if (state[child] == kOnPath) return false;
        // An object shared by several containers is checked only once. Only a reference back onto
        // the current path is refused.
        if (state[child] == kDone) continue;
        // path.size() is the depth of the current container, so a chain longer than kMaxDepth is
        // refused before another frame is pushed.
        if (static_cast<int>(path.size()) >= json::kMaxDepth) return false;
        Frame next{child, {}};
        if (!children(child, next.refs)) return false;
        state[child] = kOnPath;
        path.push_back(std::move(next));
    }
    return true;
}

}  // namespace

std::optional<Value> parse(std::string_view bytes) {
    // plist_from_memory takes a 32-bit length, so larger inputs are refused along with empty ones.
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    // Only data starting with the binary magic is screened; XML goes straight to libplist.
    if (bytes.substr(0, 8) == "bplist00" && !binaryNestingIsSane(bytes)) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    // root stays null when libplist reads the bytes as neither format.
    if (!root) return std::nullopt;
    PlistPtr owner(root);
    // The top level counts as depth 1, as in json::isValidJsonObject.
    return toValue(root, 1);
}

std::optional<Value> readFile(const std::string& path) {
    auto bytes = fs::readFile(path);
    if (!bytes) return std::nullopt;
    return parse(*bytes);
}

std::optional<std::string> serialize(const Value& value, Format format) {
    plist_t root = fromValue(value, 1);
    if (!root) return std::nullopt;
    PlistPtr owner(root);
    char* out = nullptr;
    uint32_t length = 0;
    if (format == Format::Xml)
        plist_to_xml(root, &out, &length);
    else
        plist_to_bin(root, &out, &length);
    // The buffer from libplist is copied into the string and then released with free.
    if (!out) return std::nullopt;
    std::string result(out, length);
    std::free(out);
    return result;
}

bool writeFile(const std::string& path, const Value& value, Format format) {
    auto bytes = serialize(value, format);
    // Nothing is written when serialization fails. Mode 0600 gives the owner read and write access
    // and gives nobody else any access.
    return bytes && fs::writeFileAtomically(path, *bytes, 0600);
}

}  // namespace talvor::plist
