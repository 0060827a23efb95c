// JSON in and out of Value. Parsing is done by nlohmann's SAX parser straight into Value, with a
// nesting limit; writing is our own, in the layout the device's serializer produces.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace talvor::json {

// Deeper documents are refused: a hostile message must not exhaust the stack of whoever walks
// the value afterwards.
inline constexpr int kMaxDepth = 512;

// Parses UTF-8 JSON whose top level is an object or an array. Bare values, invalid UTF-8,
// trailing garbage and documents deeper than kMaxDepth give nullopt (and the reason in *error).
std::optional<Value> parse(std::string_view text, std::string* error = nullptr);

// True when the value can be written: top level array or dictionary; members text, number,
// boolean, null, array or dictionary; no infinite or NaN number; not deeper than kMaxDepth.
bool isValidJsonObject(const Value& value);

// Writes a valid JSON object (see isValidJsonObject), else nullopt with the reason in *error.
// Pretty: two-space indentation, one member per line, " : " between key and value.
// Both forms escape "/" as "\/" and keep dictionary insertion order.
std::optional<std::string> write(const Value& value, bool pretty, std::string* error = nullptr);

}  // namespace talvor::json
