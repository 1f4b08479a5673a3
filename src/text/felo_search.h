#pragma once

// One web search question, answered by the Felo search service: straight to a text service of the user's with
// the search protocol and its key, or else through the platform's search relay with the signed-in session.

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/record.h"
#include "records/platform_records.h"
#include "text/text_access.h"

namespace velmora {

struct FeloSearchResult {
  std::string answer;  // trimmed, never empty
  std::vector<std::string> queryAnalysis;
};

template <>
struct RecordSchema<FeloSearchResult> {
  static constexpr std::string_view name = "FeloSearchResult";
  static inline const auto fields = std::make_tuple(required("answer", &FeloSearchResult::answer),
                                                    required("queryAnalysis", &FeloSearchResult::queryAnalysis));
};

inline constexpr std::string_view kNoSearchAnswer = "联网搜索没有返回有效结果，已停止详情页生成。";

// The relay's address for a session: its platform address without trailing "/", else the built-in one.
std::string felo_relay_search_url(const PlatformSession& session);

// What a search service answered with the given status and body text: the result, or the user's sentence for
// a refusal, an unreadable body (a network error, whatever the status) or an empty answer.
Result<FeloSearchResult> read_felo_search_answer(std::uint16_t status, std::string_view body);

Result<FeloSearchResult> search_felo_with_state(const TextModelAccess& access, std::string_view query);

}  // namespace velmora
