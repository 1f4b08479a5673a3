#pragma once

// Decoding of one call's arguments. Every refusal names the key and the command the way the page has always
// seen them: "invalid args `key` for command `name`: reason".

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/record.h"
#include "lib/commands.h"

namespace velmora {

class Arguments {
 public:
  Arguments(std::string_view command, const CallArguments& raw) : command_(command), raw_(raw) {}

  // A required argument: a missing key or null is refused (except for Json, where null passes unchanged).
  template <class T>
  Result<T> get(std::string_view key) const {
    auto value = find(key);
    if (!value) return fail(std::move(value).error());
    if (*value == nullptr) return fail(missing(key));
    auto decoded = decode_json<T>(**value);
    if (!decoded) return refuse(key, std::move(decoded).error());
    return std::move(*decoded);
  }

  // An optional argument: a missing key or null is absent.
  template <class T>
  Result<std::optional<T>> get_optional(std::string_view key) const {
    auto value = find(key);
    if (!value) return fail(std::move(value).error());
    if (*value == nullptr || (*value)->is_null()) return std::optional<T>{};
    auto decoded = decode_json<T>(**value);
    if (!decoded) return refuse(key, std::move(decoded).error());
    return std::optional<T>(std::move(*decoded));
  }

  // A command's argument record, read field by field in declaration order: a required field as `get`, an
  // optional one as `get_optional`, so the first argument that fails ends the call with its usual refusal and
  // later ones are not read.
  template <class Args>
  Result<Args> read() const {
    Args args{};
    std::optional<AppError> error;
    std::apply([&](const auto&... field) { (void)(read_field(args, field, error) && ...); },
               RecordSchema<Args>::fields);
    if (error) return fail(std::move(*error));
    return args;
  }

  std::string_view command() const { return command_; }

  // The unparsed JSON text of the arguments, when the shell left them so (see `reads_argument_text`); nullptr
  // otherwise.
  const std::string* text() const;

  // The refusals, in the words the page has always seen, for a command that reads its arguments itself.
  AppError missing(std::string_view key) const;
  std::unexpected<AppError> refuse(std::string_view key, std::string reason) const;

 private:
  // Argument records declare `required` and `optional` fields only: an optional field is a std::optional member.
  template <class Args, class T>
  bool read_field(Args& args, const Field<Args, T>& field, std::optional<AppError>& error) const {
    Result<T> value = [&]() -> Result<T> {
      if constexpr (is_optional_v<T>) return get_optional<typename T::value_type>(field.key);
      else return get<T>(field.key);
    }();
    if (!value) {
      error = std::move(value).error();
      return false;
    }
    args.*(field.member) = std::move(*value);
    return true;
  }

  // The member for `key`, nullptr when missing; refused outright for a raw-bytes payload. Text is parsed on
  // first use.
  Result<const Json*> find(std::string_view key) const;

  std::string_view command_;
  const CallArguments& raw_;
  mutable std::optional<Result<Json>> parsed_text_;
};

}  // namespace velmora
