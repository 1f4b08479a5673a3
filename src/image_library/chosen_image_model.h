#pragma once

// The image model a storyboard or a reference edit runs on: the one the page chose, or the settings' image model
// when the page left it blank, resolved for the feature through its pool or the active service.

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "records/settings.h"
#include "services/model_resolution.h"

namespace velmora {

// Refuses an empty resolved model id with the sentence that sends the user to the settings.
Result<ResolvedModelService> resolve_chosen_image_model(const AppSettings& settings, std::string_view feature,
                                                        const std::optional<std::string>& model,
                                                        const std::optional<std::string>& model_record_id);

}  // namespace velmora
