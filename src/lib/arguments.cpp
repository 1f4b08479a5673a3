/*
 * Looks up single arguments in a call's payload, which may be a JSON value, unparsed JSON text or
 * raw bytes, and words the refusals. The typed getters in the header build on find, which tells a
 * failed lookup from a key that is simply absent.
 */
#include "lib/arguments.h"

namespace velmora {

Result<const Json*> Arguments::find(std::string_view key) const {
  if (std::holds_alternative<RawBytes>(raw_)) {
    return fail_message("command " + std::string(command_) + " expected a value for key " + std::string(key) +
                        " but the IPC call used a bytes payload");
  }
  if (const auto* text = std::get_if<ArgumentText>(&raw_)) {
    // The outcome is kept, failures included, so reading several fields parses the text once.
    // Returned pointers may point into this cache and must not outlive the object.
    if (!parsed_text_) parsed_text_ = parse_json(text->json);
    if (!*parsed_text_) return fail(parsed_text_->error());
  }
  const Json& object = parsed_text_ ? **parsed_text_ : std::get<Json>(raw_);
  // A payload that is no object counts as having no keys, so required arguments report as missing.
  if (!object.is_object()) return static_cast<const Json*>(nullptr);
  auto it = object.find(key);
  if (it == object.end()) return static_cast<const Json*>(nullptr);
  return &*it;
}

const std::string* Arguments::text() const {
  const auto* text = std::get_if<ArgumentText>(&raw_);
  return text ? &text->json : nullptr;
}

AppError Arguments::missing(std::string_view key) const {
  return AppError::Message("invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
                           "`: command " + std::string(command_) + " missing required key " + std::string(key));
}

std::unexpected<AppError> Arguments::refuse(std::string_view key, std::string reason) const {
  return fail_message("invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + reason);
}

}  // namespace velmora
