// Property lists (XML and binary) through libplist, to and from Value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace talvor::plist {

enum class Format { Xml, Binary };

// Parses an XML or binary property list; nullopt when it is neither or nests too deep.
// Dates become reals (seconds since 2001-01-01 UTC); identifiers of keyed archives are dropped.
std::optional<Value> parse(std::string_view bytes);
std::optional<Value> readFile(const std::string& path);

// Serialises; nullopt when the value holds something a property list cannot (a null).
std::optional<std::string> serialize(const Value& value, Format format = Format::Xml);
// Serialises and replaces the file atomically (see writeFileAtomically).
bool writeFile(const std::string& path, const Value& value, Format format = Format::Xml);

}  // namespace talvor::plist
