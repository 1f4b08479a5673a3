#pragma once

// Record descriptors: a record is declared once as a table of fields and read and written by the one generic
// reader and writer below.
//
//   struct Profile { std::string id; std::optional<std::string> name; bool enabled = true; };
//   template <> struct RecordSchema<Profile> {
//     static constexpr std::string_view name = "Profile";
//     static inline const auto fields = std::make_tuple(
//         required("id", &Profile::id), optional("name", &Profile::name), defaulted("enabled", &Profile::enabled));
//   };
//
// Reading follows one rule set everywhere: an object (keys matched exactly, unknown keys skipped, a missing
// required key refused) or an array of the values in declaration order; null only where the field's type is
// optional; a whole record or an error, never part of one. Writing is compact, in declaration order, absent
// optional values as null unless the field says to leave them out.

#include <cstdint>
#include <limits>
#include <map>
#include <optional>

#include "core/traits.h"
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/expected.h"
#include "core/json.h"

namespace velmora {

template <class Record>
struct RecordSchema;  // specialised once per record

// A type with a reading or writing rule of its own (a union spelled several ways, say) specialises this with
// `static Decoded<T> decode(const Json&)` and `static Json encode(const T&)`.
template <class T>
struct JsonCodec;

// Enumerations stored as strings specialise this with `static constexpr std::array<std::pair<E, std::string_view>, N> names`.
template <class Enum>
struct EnumNames;

enum class Presence {
  Required,   // missing key refused
  Optional,   // missing key or null reads as absent (the member is std::optional)
  Defaulted,  // missing key (or missing trailing array element) takes the default value
};

enum class WhenAbsent { WriteNull, Omit };

template <class Record, class T>
struct Field {
  std::string_view key;
  T Record::*member;
  Presence presence;
  T (*make_default)() = nullptr;
  WhenAbsent when_absent = WhenAbsent::WriteNull;
};

template <class Record, class T>
constexpr Field<Record, T> required(std::string_view key, T Record::*member) {
  return {key, member, Presence::Required};
}

template <class Record, class T>
constexpr Field<Record, std::optional<T>> optional(std::string_view key, std::optional<T> Record::*member,
                                                   WhenAbsent when_absent = WhenAbsent::WriteNull) {
  return {key, member, Presence::Optional, nullptr, when_absent};
}

// A field that takes a value when missing. Without a maker, the member type's value-initialised default is used.
template <class Record, class T>
constexpr Field<Record, T> defaulted(std::string_view key, T Record::*member, T (*make_default)() = nullptr) {
  return {key, member, Presence::Defaulted, make_default};
}

// Read outcomes carry only the reason; callers decide which error it becomes (an argument refusal or DataFormat).
// Like Result, one cannot be dropped unread.
template <class T>
using Decoded = Expected<T, std::string>;

namespace json_detail {

template <class T>
concept IsRecord = requires { RecordSchema<T>::fields; };

template <class T>
concept HasCustomCodec = requires(const Json& j) { JsonCodec<T>::decode(j); };

template <class T>
concept IsNamedEnum = std::is_enum_v<T> && requires { EnumNames<T>::names; };

inline std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

template <class T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<T, std::int8_t>) return "i8";
  else if constexpr (std::is_same_v<T, std::int16_t>) return "i16";
  else if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
  else return "i64";
}

}  // namespace json_detail

template <class T>
Decoded<T> decode_json(const Json& value);
template <class T>
Json encode_json(const T& value);
template <class Record>
Decoded<Record> read_record(const Json& value);

// ---- reading ----

template <class T>
Decoded<T> decode_json(const Json& value) {
  using namespace json_detail;
  if constexpr (std::is_same_v<T, Json>) {
    return value;
  } else if constexpr (HasCustomCodec<T>) {
    return JsonCodec<T>::decode(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
    return value.get<bool>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    return value.get<std::string>();
  } else if constexpr (std::is_integral_v<T>) {
    // Integers only: a float such as 2.0 or 2.5 is refused, as is anything outside the type's range.
    if (value.is_number_unsigned()) {
      const auto n = value.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        return std::unexpected("invalid value: integer `" + std::to_string(n) + "`, expected " +
                               std::string(integer_name<T>()));
      }
      return static_cast<T>(n);
    }
    if (value.is_number_integer()) {
      const auto n = value.get<std::int64_t>();
      if constexpr (std::is_unsigned_v<T>) {
        return std::unexpected("invalid value: integer `" + std::to_string(n) + "`, expected " +
                               std::string(integer_name<T>()));
      } else {
        if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max()) {
          return std::unexpected("invalid value: integer `" + std::to_string(n) + "`, expected " +
                                 std::string(integer_name<T>()));
        }
        return static_cast<T>(n);
      }
    }
    return std::unexpected(invalid_type(value, integer_name<T>()));
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!value.is_number()) return std::unexpected(invalid_type(value, "f64"));
    return static_cast<T>(value.get<double>());
  } else if constexpr (is_optional_v<T>) {
    if (value.is_null()) return T{};
    auto inner = decode_json<typename T::value_type>(value);
    if (!inner) return std::unexpected(std::move(inner).error());
    return T{std::move(*inner)};
  } else if constexpr (IsNamedEnum<T>) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    const auto& text = value.get_ref<const std::string&>();
    for (const auto& [e, name] : EnumNames<T>::names) {
      if (text == name) return e;
    }
    return std::unexpected("unknown variant `" + text + "`");
  } else if constexpr (IsRecord<T>) {
    return read_record<T>(value);
  } else if constexpr (requires { typename T::value_type; typename T::allocator_type; } &&
                       std::is_same_v<T, std::vector<typename T::value_type>>) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    T out;
    out.reserve(value.size());
    for (const auto& element : value) {
      auto item = decode_json<typename T::value_type>(element);
      if (!item) return std::unexpected(std::move(item).error());
      out.push_back(std::move(*item));
    }
    return out;
  } else if constexpr (std::is_same_v<T, std::map<std::string, typename T::mapped_type>>) {
    if (!value.is_object()) return std::unexpected(invalid_type(value, "a map"));
    T out;
    for (const auto& [key, member] : value.items()) {
      auto item = decode_json<typename T::mapped_type>(member);
      if (!item) return std::unexpected(std::move(item).error());
      out.emplace(key, std::move(*item));
    }
    return out;
  } else {
    static_assert(sizeof(T) == 0, "no JSON reading rule for this type");
  }
}

namespace json_detail {

template <class Record, class T>
bool read_field_value(Record& record, const Field<Record, T>& field, const Json& value, std::string& error) {
  auto decoded = decode_json<T>(value);
  if (!decoded) {
    error = std::move(decoded).error();
    return false;
  }
  record.*(field.member) = std::move(*decoded);
  return true;
}

template <class Record, class T>
bool fill_missing(Record& record, const Field<Record, T>& field, std::string& error, bool array_form,
                  std::size_t position) {
  switch (field.presence) {
    case Presence::Defaulted:
      record.*(field.member) = field.make_default ? field.make_default() : T{};
      return true;
    case Presence::Optional:
      if (!array_form) {
        record.*(field.member) = T{};
        return true;
      }
      [[fallthrough]];
    case Presence::Required:
      break;
  }
  if (array_form) {
    error = "invalid length " + std::to_string(position) + ", expected struct " + std::string(RecordSchema<Record>::name) +
            " with " + std::to_string(std::tuple_size_v<std::remove_cvref_t<decltype(RecordSchema<Record>::fields)>>) +
            " elements";
  } else {
    error = "missing field `" + std::string(field.key) + "`";
  }
  return false;
}

}  // namespace json_detail

// Reads a record in its object or array form.
template <class Record>
Decoded<Record> read_record(const Json& value) {
  using namespace json_detail;
  const auto& fields = RecordSchema<Record>::fields;
  constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
  Record record{};
  std::string error;

  if (value.is_object()) {
    // Objects from our parser never repeat a key, so one lookup per field is exact.
    const bool ok = std::apply(
        [&](const auto&... field) {
          return ([&] {
            auto it = value.find(field.key);
            if (it == value.end()) return fill_missing(record, field, error, false, 0);
            if (!read_field_value(record, field, *it, error)) {
              return false;
            }
            return true;
          }() && ...);
        },
        fields);
    if (!ok) return std::unexpected(std::move(error));
    return record;
  }

  if (value.is_array()) {
    if (value.size() > field_count) {
      return std::unexpected("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
    }
    std::size_t position = 0;
    const bool ok = std::apply(
        [&](const auto&... field) {
          return ([&] {
            const std::size_t index = position++;
            if (index >= value.size()) return fill_missing(record, field, error, true, index);
            return read_field_value(record, field, value[index], error);
          }() && ...);
        },
        fields);
    if (!ok) return std::unexpected(std::move(error));
    return record;
  }

  return std::unexpected(invalid_type(value, "struct " + std::string(RecordSchema<Record>::name)));
}

// Parses JSON text and reads a record from it; both kinds of failure are DataFormat.
template <class Record>
Result<Record> parse_record(std::string_view text) {
  auto value = parse_json(text);
  if (!value) return fail(std::move(value).error());
  // Any readable type: a record, or a list of records as rows store them.
  auto record = decode_json<Record>(*value);
  if (!record) return fail(AppError::DataFormat(std::move(record).error()));
  return std::move(*record);
}

// ---- writing ----

template <class T>
Json encode_json(const T& value) {
  using namespace json_detail;
  if constexpr (std::is_same_v<T, Json>) {
    return value;
  } else if constexpr (HasCustomCodec<T>) {
    return JsonCodec<T>::encode(value);
  } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string> || std::is_arithmetic_v<T>) {
    return Json(value);
  } else if constexpr (is_optional_v<T>) {
    return value ? encode_json(*value) : Json(nullptr);
  } else if constexpr (IsNamedEnum<T>) {
    for (const auto& [e, name] : EnumNames<T>::names) {
      if (e == value) return Json(std::string(name));
    }
    return Json(nullptr);
  } else if constexpr (IsRecord<T>) {
    Json out = Json::object();
    std::apply(
        [&](const auto&... field) {
          ([&] {
            const auto& member = value.*(field.member);
            if constexpr (is_optional_v<std::remove_cvref_t<decltype(member)>>) {
              if (!member && field.when_absent == WhenAbsent::Omit) return;
            }
            out[std::string(field.key)] = encode_json(member);
          }(), ...);
        },
        RecordSchema<T>::fields);
    return out;
  } else if constexpr (requires { typename T::value_type; typename T::allocator_type; } &&
                       std::is_same_v<T, std::vector<typename T::value_type>>) {
    Json out = Json::array();
    for (const auto& element : value) out.push_back(encode_json(element));
    return out;
  } else if constexpr (std::is_same_v<T, std::map<std::string, typename T::mapped_type>>) {
    Json out = Json::object();
    for (const auto& [key, member] : value) out[key] = encode_json(member);
    return out;
  } else {
    static_assert(sizeof(T) == 0, "no JSON writing rule for this type");
  }
}

template <class T>
std::string write_record(const T& value) {
  return write_json(encode_json(value));
}

// The indented form of the side files written next to generated media.
template <class T>
std::string write_record_pretty(const T& value) {
  return write_json_pretty(encode_json(value));
}

}  // namespace velmora
