/*
 * Picks the provider's own words out of the response body first, then sets them behind a sentence
 * chosen by status.
 */
#include "core/api_error.h"

#include "core/json_pointer.h"

namespace velmora {

std::string provider_error_detail(const Json& body, std::string_view fallback) {
  const Json* detail = json_pointer_value(body, "/error/message");
  if (detail == nullptr && body.is_object()) {
    const auto message = body.find("message");
    if (message != body.end()) detail = &*message;
  }
  // An empty string is still text and is returned as it is, so the fallback doesn't replace it.
  if (detail != nullptr && detail->is_string()) return detail->get<std::string>();
  return std::string(fallback);
}

AppError api_error(std::uint16_t status, const Json& body) {
  const std::string detail = provider_error_detail(body, "服务返回了未知错误");
  switch (status) {
    case 401: return AppError::Message("401：API Key 无效或已失效。" + detail);
    case 402: return AppError::Message("402：账户余额不足，请充值后再试。" + detail);
    case 422: return AppError::Message("422：素材或提示词未通过内容审核。" + detail);
    case 429: return AppError::Message("429：请求过于频繁，Velmora 将稍后重试。" + detail);
    // Two statuses share this sentence, so the number comes from `status` rather than the literal.
    case 500:
    case 502: return AppError::Message(std::to_string(status) + "：生成服务暂时不可用。" + detail);
    // Other statuses get only number and detail, as in "503：busy".
    default: return AppError::Message(std::to_string(status) + "：" + detail);
  }
}

}  // namespace velmora
