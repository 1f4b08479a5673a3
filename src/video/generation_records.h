#pragma once

// The model id rules of a video draft: which Seedance 2.0 id a draft's region and mode make of a model.

#include <string>
#include <string_view>

#include "records/generation_records.h"

namespace velmora {

// The Seedance 2.0 model id for a draft: a Seedance 2.0 id (the draft's own model, else the fallback) rebuilt
// with the draft's region and mode; any other id unchanged; the default video model when both are blank.
std::string build_model(const GenerationParameters& parameters, std::string_view fallback_model);

// The same rule after model resolution: the resolved id stands in for the draft's own model.
std::string build_resolved_video_model(const GenerationParameters& parameters, std::string_view resolved_model);

}  // namespace velmora
