/*
 * Builds one chat request from credentials, protocol, model and messages, sends it once and
 * reduces the reply to its text. Callers with a single picture get their messages from
 * reverse_image_messages; the others bring their own array.
 */
#include "text/reverse_chat.h"

#include "text/chat_answer.h"
#include "text/chat_request.h"

namespace velmora {

Result<std::string> reverse_chat(const HttpClient& client, const AiCredentials& credentials, std::string_view protocol,
                                 std::string_view model, const Json& messages, std::uint32_t token_limit) {
  const HttpRequest request = VL_TRY(text_generation_request(ChatTurn{.base_url = credentials.baseUrl,
                                                                      .api_key = credentials.apiKey,
                                                                      .protocol = protocol,
                                                                      .model = model,
                                                                      .temperature = kReverseChatTemperature,
                                                                      .messages = messages,
                                                                      .token_limit = token_limit}));
  const Json body = VL_TRY(send_chat_request(client, request));
  // The reply is read with the same protocol that shaped the request, because the place of the
  // text in the body depends on it.
  auto answer = provider_text_response_content(protocol, body);
  if (!answer) return fail_message("AI 分析模型没有返回有效内容。");
  return std::move(*answer);
}

Json reverse_image_messages(std::string_view prompt, std::string_view image_data_url) {
  // The doubled braces make image_url an object with a url member, not a bare string.
  const Json parts = Json::array({Json{{"type", "text"}, {"text", prompt}},
                                  Json{{"type", "image_url"}, {"image_url", {{"url", image_data_url}}}}});
  return Json::array({Json{{"role", "user"}, {"content", parts}}});
}

}  // namespace velmora
