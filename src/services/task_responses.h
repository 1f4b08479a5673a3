#pragma once

// Readers of the answers of the remote video and image task services. Every provider has its own answer shape,
// so each field is looked up through a fixed, ordered list of JSON pointers; the first pointer present in the
// answer decides, and a present but unusable value there means "none" rather than a guess from a later pointer.
// All readers are pure and never fail.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "records/video_task.h"

namespace velmora {

// The remote task id after a submit (trimmed).
std::optional<std::string> vizuvo_task_id(const Json& response);

// The provider's error message (trimmed).
std::optional<std::string> video_task_error(const Json& response);

// The downloadable video URL (trimmed).
std::optional<std::string> video_task_output_url(const Json& response);

// The progress percentage (0 to 100); an answer without a readable figure keeps the previous one.
std::uint8_t video_task_progress(const Json& response, std::uint8_t previous_progress);

// The canonical status of a task answer: a final flag, when the answer has one, outranks its status word; an
// answer without a status word takes the fallback.
std::string_view video_task_status(const Json& response, std::string_view fallback_status);

// The same rule for a task whose output another reader finds: a final answer without an error counts as completed
// when `output_url` finds an address in it. (An image task's address sits where the video reader never looks.)
using TaskOutputReader = std::optional<std::string> (*)(const Json& response);
std::string_view task_status_with_output(const Json& response, std::string_view fallback_status,
                                         TaskOutputReader output_url);

// The status of a Veo long-running operation.
std::string_view gemini_veo_task_status(const Json& operation);

}  // namespace velmora
