#pragma once

// The one-turn chat that every reverse-analysis step shares: a single non-streaming request at temperature
// 0.25, read for its answer text.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/http_client.h"
#include "core/json.h"
#include "services/ai_credentials.h"

namespace velmora {

inline constexpr double kReverseChatTemperature = 0.25;

// The answer text; a 2xx answer without any is "AI 分析模型没有返回有效内容。". A protocol without chat
// support, a transport failure and a non-2xx answer fail with their own messages. No retry.
Result<std::string> reverse_chat(const HttpClient& client, const AiCredentials& credentials, std::string_view protocol,
                                 std::string_view model, const Json& messages, std::uint32_t token_limit);

// The one user message of a picture's analysis: the prompt text, then the picture as a data URL.
Json reverse_image_messages(std::string_view prompt, std::string_view image_data_url);

}  // namespace velmora
