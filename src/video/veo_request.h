#pragma once

// Google Veo through the `gemini-veo` protocol: a long-running prediction whose reference images travel inline
// as Base64. The draft's options are checked against what Veo accepts, in a fixed order, before any file is read.

#include <functional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json.h"
#include "records/generation_records.h"
#include "media/upload_preparation.h"
#include "records/media_reference.h"

namespace velmora {

// One image read and prepared as the settings' upload mode asks; a test hands in its own.
using ImagePreparer = std::function<Result<PreparedUpload>(const MediaReference&)>;

// The request body for the prepared prompt and the draft; `prepare` is called for the images actually sent, in
// reference order.
Result<Json> gemini_veo_request_body(std::string_view prompt, const GenerationDraft& draft, const ImagePreparer& prepare);

// "<Gemini root>/models/<model>:predictLongRunning", the model trimmed and without a leading "models/".
std::string gemini_predict_long_running_url(std::string_view base_url, std::string_view model);

// Whether an operation name may go into a keyed status URL: only [A-Za-z0-9._/-], and no "." or ".." segment
// (curl folds those, which would point the keyed request at another path of the service).
bool is_acceptable_operation_name(std::string_view name);
inline constexpr std::string_view kUnacceptableOperationName = "Gemini Veo 返回的 operation name 不合法。";

// The operation name of an accepted prediction (the top-level `name`, trimmed); a name that is not acceptable is
// refused.
Result<std::string> gemini_veo_operation_name(const Json& answer);

}  // namespace velmora
