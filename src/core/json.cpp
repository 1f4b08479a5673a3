/*
 * Turns JSON text into a `Json` tree and trees back into text. For reading, nlohmann's parser
 * drives `StrictBuilder` event by event: a container event pushes an entry on the stack, a value
 * event stores into the container on top, and a refused event ends the parse. Writing is one
 * recursive walk shared by the compact and pretty forms, which differ only in the indent passed
 * down. Floats go through `format_json_float` both there and in the value descriptions, so a
 * number looks the same in either place.
 */
#include "core/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "core/text.h"

namespace velmora {
namespace {

// Builds the value while checking what nlohmann's own parser lets through: repeated keys and depth.
class StrictBuilder : public StrictSaxReader {
 public:
  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(number_integer_t v) { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) { return refuse_non_finite(v) && put(Json(v)); }
  bool string(string_t& v) { return put(Json(std::move(v))); }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& k) {
    // The ordered object finds a key by walking its members, which would make a large object quadratic; the
    // keys seen so far sit in a hash set of the open object instead, and the member is appended directly.
    OpenContainer& current = stack_.back();
    // The set takes its own copy, so this must come before the key is moved into the member.
    if (!current.keys.insert(k).second) return refuse("duplicate field `" + k + "`");
    Json::object_t::Container& members = current.value->get_ref<Json::object_t&>();
    members.emplace_back(std::move(k), nullptr);
    // The slot stays valid: nothing else is added to this object until its value has been read.
    pending_slot_ = &members.back().second;
    return true;
  }

  Json take() { return std::move(root_); }

 private:
  // A container whose end has not been read yet. The pointer stays valid because a parent gains no
  // element or member while its child is open, so the parent's storage cannot move under the
  // child.
  struct OpenContainer {
    Json* value;
    std::unordered_set<std::string> keys;  // of an object, the keys read so far
  };

  // Places a value at the current position and returns where it now lives.
  Json* place(Json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *stack_.back().value;
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    *pending_slot_ = std::move(value);
    return pending_slot_;
  }

  bool put(Json value) {
    place(std::move(value));
    return true;
  }

  bool open(Json container) {
    // The size counts the containers already open: with 127 open, the 128th is refused before it
    // is attached to anything.
    if (static_cast<int>(stack_.size()) >= kMaxJsonDepth) return refuse("recursion limit exceeded");
    // `place` runs against the old top, so the container is attached to its parent before it
    // becomes the top itself.
    stack_.push_back({place(std::move(container)), {}});
    return true;
  }

  bool close() {
    // Nothing is stored here, since the container was filled in place inside its parent.
    stack_.pop_back();
    return true;
  }

  Json root_;
  std::vector<OpenContainer> stack_;
  // The null member value made by the last `key` call. Nested objects may overwrite it, since
  // after they close the outer object's next event is another key or its own end.
  Json* pending_slot_ = nullptr;
};

void write_escaped(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    // Well-formed sequences are copied as they are; a malformed subpart becomes one U+FFFD.
    i += append_lossy_utf8_step(out, text, i);
  }
  out.push_back('"');
}

void newline(std::string& out, int indent, int depth) {
  out.push_back('\n');
  out.append(static_cast<std::size_t>(indent * depth), ' ');
}

// indent 0 writes the compact form.
void write_value(std::string& out, const Json& value, int indent, int depth) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      out += "null";
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return;
    // Read through its own type, since a value such as 18446744073709551615 does not fit the
    // signed one.
    case Json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return;
    case Json::value_t::number_float:
      out += format_json_float(value.get<double>());
      return;
    case Json::value_t::string:
      write_escaped(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::binary:
      out += "null";
      return;
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : value) {
        if (!first) out.push_back(',');
        first = false;
        if (indent) newline(out, indent, depth + 1);
        write_value(out, element, indent, depth + 1);
      }
      // `first` is still true for an empty array, which therefore stays `[]` on one line in the
      // pretty form too.
      if (indent && !first) newline(out, indent, depth);
      out.push_back(']');
      return;
    }
    case Json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        if (indent) newline(out, indent, depth + 1);
        write_escaped(out, key);
        out += indent ? ": " : ":";
        write_value(out, member, indent, depth + 1);
      }
      if (indent && !first) newline(out, indent, depth);
      out.push_back('}');
      return;
    }
  }
}

}  // namespace

Result<Json> parse_json(std::string_view text) {
  StrictBuilder builder;
  // A failure returns here, so a partly built tree is never handed out.
  VL_TRY_STATUS(strict_sax_parse(text, builder));
  return builder.take();
}

std::string format_json_float(double value) {
  if (!std::isfinite(value)) return "null";
  // Negative zero compares equal to zero, so only the sign bit tells the two apart.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  // Shortest round-trip digits come from to_chars; the layout follows the usual "1.0" / "1e21" / "1e-7" rules.
  char buf[64];
  // The longest shortest-form double takes 24 characters, so the buffer cannot run out and the
  // error code needs no check.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  (void)ec;
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  std::string out;
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  const auto e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  // `from_chars` accepts a minus but no plus, so a plus is stepped over: `e+02` is read from `02`,
  // `e-07` from `-07`.
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
  const int length = static_cast<int>(digits.size());
  // 123.456 arrives as `1.23456e+02`, which gives the digits `123456`, exponent 2 and point 3.
  const int point = exponent + 1;  // position of the decimal point counted from the first digit
  // Whole numbers: 100.0 has the single digit `1` and point 3, so two zeros and `.0` follow. For
  // 1e16 the point is 17, which leads to the exponent form.
  if (point >= length && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out.push_back('.');
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    // 1e-5 has point -4 and gets four zeros, `0.00001`; 1e-6 has point -5 and takes the exponent
    // form below.
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out += digits.substr(1);
    }
    out.push_back('e');
    out += std::to_string(point - 1);
  }
  return out;
}

std::string write_json(const Json& value) {
  std::string out;
  write_value(out, value, 0, 0);
  return out;
}

std::string write_json_pretty(const Json& value) {
  std::string out;
  write_value(out, value, 2, 0);
  return out;
}

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + format_json_float(value.get<double>()) + "`";
    // The writer supplies the quotes and escapes, so a line feed in the string does not break the
    // message.
    case Json::value_t::string: return "string " + write_json(value);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

}  // namespace velmora
