#pragma once

// The one JSON layer of the program: a strict parser, a compact and a pretty writer. Records are declared with
// core/record.h on top of this.

#include <cmath>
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

// What every strict SAX reader of ours shares with `parse_json`: nlohmann's handler types, the refusal of
// binary values and non-finite numbers, and the first error kept as the reason. A reader derives from it,
// defines the value and container events, and runs with `strict_sax_parse`.
class StrictSaxReader {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  bool binary(binary_t&) { return refuse("binary values are not JSON"); }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& ex) {
    if (error_.empty()) error_ = ex.what();
    return false;
  }

  const std::string& error() const { return error_; }

 protected:
  bool refuse(std::string message) {
    error_ = std::move(message);
    return false;
  }
  // Floats beyond the 64-bit range come through as infinities; JSON has none.
  bool refuse_non_finite(number_float_t value) { return std::isfinite(value) || refuse("number out of range"); }

 private:
  std::string error_;
};

// Runs the reader over the text with nlohmann's strict lexer (invalid UTF-8 refused, nothing after the value).
// A failure is DataFormat with the reader's reason.
template <class Reader>
Status strict_sax_parse(std::string_view text, Reader& reader) {
  // nlohmann takes a NUL byte for the end of the input and would accept whatever follows it; a NUL is never
  // part of a JSON text (inside strings it must be escaped).
  if (text.find('\0') != std::string_view::npos) return fail(AppError::DataFormat("NUL byte in JSON text"));
  if (Json::sax_parse(text, &reader, nlohmann::detail::input_format_t::json, /*strict=*/true)) return {};
  return fail(AppError::DataFormat(reader.error().empty() ? "invalid JSON" : reader.error()));
}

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
