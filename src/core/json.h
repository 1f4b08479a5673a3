#pragma once

// The one JSON layer of the program: a strict parser, a compact and a pretty writer. Records are declared with
// core/record.h on top of this.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.h"

namespace velmora {

// Objects keep their members in the order they were read or inserted, so values passed through unchanged
// (projects, provider answers) are written back as they came.
using Json = nlohmann::ordered_json;

// Deeper nesting is refused when parsing, so no later recursive walk can exhaust the stack.
inline constexpr int kMaxJsonDepth = 127;

// Parses one JSON text. Refused: a raw NUL byte anywhere, a repeated key in an object, nesting of 128 levels or
// more, invalid UTF-8, numbers out of the 64-bit float range, anything but white space after the value. Integers
// keep their kind: non-negative ones are unsigned, negative ones signed, the rest are floats. The error is
// DataFormat.
Result<Json> parse_json(std::string_view text);

// Compact form: no white space, members in order, shortest float form ("1.0", "1e21", "2.5e-8"), non-finite
// floats as null, non-ASCII written as UTF-8 (invalid UTF-8 in a string becomes U+FFFD).
std::string write_json(const Json& value);

// Pretty form with a two-space indent, for the side files written next to generated media.
std::string write_json_pretty(const Json& value);

// The shortest text that reads back as the same double, in the form the compact writer uses.
std::string format_json_float(double value);

// A short description of a value's kind for error messages: "null", "boolean `true`", "string \"a\"", ...
std::string describe_json_value(const Json& value);

}  // namespace velmora
