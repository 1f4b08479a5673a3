#pragma once

// The checks a video draft passes before anything is uploaded, and the prompt as the model receives it:
// reference aliases (short names the user gives attached files and writes into the prompt) become the labels
// the model knows ("@Image 2"), and a prompt with spoken dialogue gets the speech constraint of its language
// when audio is generated. All pure.

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "records/media_reference.h"
#include "video/generation_records.h"

namespace velmora {

// Wan 3.0 reference models take any number of references within their own limits, checked by their own rules.
enum class ReferenceCountRules { Standard, WanReferenceModel };

// The rules of the draft's mode; the first that fails ends the submission with its sentence.
Status validate_draft_mode(const GenerationDraft& draft, ReferenceCountRules count_rules);

// Aliases of at most 24 characters, unique under full Unicode lower case.
Status validate_reference_aliases(const std::vector<MediaReference>& references);

// The prompt with every alias replaced by its reference's label; the longest alias wins where several match.
std::string resolve_reference_aliases(std::string_view prompt, const std::vector<MediaReference>& references);

// The prompt as sent: with audio on, any earlier speech constraint is cut off and the constraint of the
// language the prompt asks for (Mandarin when it only has dialogue) is appended.
std::string prepare_video_api_prompt(std::string_view prompt, bool generate_audio);

}  // namespace velmora
