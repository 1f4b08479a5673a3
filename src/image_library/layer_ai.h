#pragma once

// The layer editor's AI actions on a selected region: which images each one needs, and the instruction the
// model receives, built from the action, the user's text and the action's background template.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/record.h"

namespace velmora {

// Spelled either as the bare name or as an object whose only member is the name with a null value.
enum class LayerAiAction { Erase, Modify, Sketch };

template <>
struct JsonCodec<LayerAiAction> {
  static Decoded<LayerAiAction> decode(const Json& value);
  static Json encode(LayerAiAction action);
};

std::string_view layer_ai_action_name(LayerAiAction action);

namespace layer_ai {

// The images an action sends, in this order: the source, the black-and-white region mask and, for a sketch,
// the source with the user's doodle drawn over it.
std::size_t reference_count(LayerAiAction action);

// The instruction for the model. `stored_template` is the action's setting as stored; blank means the action's
// own default.
Result<std::string> prompt(LayerAiAction action, std::string_view user_text, std::string_view stored_template);

}  // namespace layer_ai
}  // namespace velmora
