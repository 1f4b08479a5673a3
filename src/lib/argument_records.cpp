/*
 * Translates layer actions between their enum values and their JSON names. Both directions search
 * one table, and decoding accepts either a plain string or an object with a single key whose value
 * is null.
 */
#include "lib/argument_records.h"

#include <array>

namespace velmora {
namespace {

// A new action needs a row here, a larger array size, and its name in the hand-written list of
// action_named's error.
constexpr std::array<std::pair<LayerAiAction, std::string_view>, 3> kLayerAiActionNames = {{
    {LayerAiAction::Erase, "erase"},
    {LayerAiAction::Modify, "modify"},
    {LayerAiAction::Sketch, "sketch"},
}};

Decoded<LayerAiAction> action_named(const std::string& name) {
  for (const auto& [action, text] : kLayerAiActionNames) {
    if (name == text) return action;
  }
  return std::unexpected("unknown variant `" + name + "`, expected one of `erase`, `modify`, `sketch`");
}

}  // namespace

std::string_view layer_ai_action_name(LayerAiAction action) {
  for (const auto& [candidate, text] : kLayerAiActionNames) {
    if (candidate == action) return text;
  }
  // A value outside the table gives an empty name, which encode would write as "".
  return {};
}

Decoded<LayerAiAction> JsonCodec<LayerAiAction>::decode(const Json& value) {
  if (value.is_string()) return action_named(value.get<std::string>());
  if (value.is_object()) {
    if (value.size() != 1) return std::unexpected(std::string("invalid type: map, expected map with a single key"));
    const auto member = value.begin();
    const Json& payload = member.value();
    const std::string name = member.key();
    // The payload is checked before the name: {"erase":null} decodes, while {"x":1} is refused for
    // its 1, not for the unknown name.
    if (!payload.is_null()) return std::unexpected("invalid type: " + describe_json_value(payload) + ", expected unit variant");
    return action_named(name);
  }
  return std::unexpected("invalid type: " + describe_json_value(value) + ", expected enum LayerAiAction");
}

Json JsonCodec<LayerAiAction>::encode(LayerAiAction action) { return Json(std::string(layer_ai_action_name(action))); }

}  // namespace velmora
