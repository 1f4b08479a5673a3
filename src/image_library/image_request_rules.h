#pragma once

// What the page asks of an image model (a model id, a "size" that is usually an aspect ratio, a "resolution"
// word) turned into what each image protocol accepts. Pure rules: every request and the archive record use
// them, so a size the archive stores is the size that was sent.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json.h"
#include "services/protocols.h"  // image_model_id, the id every model-family rule matches on

namespace velmora {

// Every image request carries at most this many reference images.
inline constexpr std::size_t kMaxImageReferences = 14;

// One side of a ratio "A:B": an unsigned 32-bit decimal, a leading "+" allowed.
std::optional<std::uint32_t> image_ratio_side(std::string_view text);

// One of the ten ratio texts ("1:1", "16:9", ...) for a ratio or one of the three classic pixel sizes.
std::optional<std::string> canonical_image_aspect_ratio(std::string_view size);

// "auto" or "<width>x<height>" for an OpenAI-style request. Never fails: an unknown size has a fallback.
std::string openai_image_size_for_resolution(std::string_view model, std::string_view size,
                                             std::string_view resolution);

// The quality word of an OpenAI-style request; none when the model takes no quality.
Result<std::optional<std::string>> openai_image_quality(std::string_view model, std::string_view resolution);

// The `imageConfig` object of a Gemini image request (possibly empty).
Result<Json> gemini_image_config(std::string_view model, std::string_view size, std::string_view resolution);

Status validate_seedance_image_reference_count(std::string_view model, std::size_t count);

// The sentence for more references than any image request takes.
AppError too_many_image_references(std::size_t count);

}  // namespace velmora
