#pragma once

// The argument and result records that belong to the command surface itself and that several commands share.

#include <cstdint>
#include <string>

#include "core/record.h"
#include "text/reverse_image.h"  // ReverseFrameInput

namespace velmora {

// The arguments of the commands that name one stored item by its id.
struct IdArguments {
  std::string id;
};

template <>
struct RecordSchema<IdArguments> {
  static constexpr std::string_view name = "IdArguments";
  static inline const auto fields = std::make_tuple(required("id", &IdArguments::id));
};

// The arguments of the account-scoped commands that need nothing else.
struct AccountArguments {
  std::string expectedAccountId;
};

template <>
struct RecordSchema<AccountArguments> {
  static constexpr std::string_view name = "AccountArguments";
  static inline const auto fields = std::make_tuple(required("expectedAccountId", &AccountArguments::expectedAccountId));
};

// Where an image sits on a larger canvas when it is extended outward.
struct ImageExpansionOptions {
  std::uint32_t canvasWidth = 0;
  std::uint32_t canvasHeight = 0;
  std::uint32_t imageX = 0;
  std::uint32_t imageY = 0;
};

template <>
struct RecordSchema<ImageExpansionOptions> {
  static constexpr std::string_view name = "ImageExpansionOptions";
  static inline const auto fields = std::make_tuple(
      required("canvasWidth", &ImageExpansionOptions::canvasWidth),
      required("canvasHeight", &ImageExpansionOptions::canvasHeight),
      required("imageX", &ImageExpansionOptions::imageX), required("imageY", &ImageExpansionOptions::imageY));
};

// The layer editor's AI actions. Spelled either as the bare name or as an object whose only member is the name
// with a null value.
enum class LayerAiAction { Erase, Modify, Sketch };

template <>
struct JsonCodec<LayerAiAction> {
  static Decoded<LayerAiAction> decode(const Json& value);
  static Json encode(LayerAiAction action);
};

std::string_view layer_ai_action_name(LayerAiAction action);

struct ReverseFrameAnalysisResult {
  std::uint64_t frameIndex = 0;
  double timestamp = 0;  // a value that is not finite is written as null
  std::string prompt;
};

template <>
struct RecordSchema<ReverseFrameAnalysisResult> {
  static constexpr std::string_view name = "ReverseFrameAnalysisResult";
  static inline const auto fields = std::make_tuple(required("frameIndex", &ReverseFrameAnalysisResult::frameIndex),
                                                    required("timestamp", &ReverseFrameAnalysisResult::timestamp),
                                                    required("prompt", &ReverseFrameAnalysisResult::prompt));
};

}  // namespace velmora
