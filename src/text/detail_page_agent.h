#pragma once

// The one-click detail page: product photos, the user's skill text and optional product information go to a
// vision chat model that must first research the product through one web-search tool and then answer with only
// the image prompts. The tool-calling loop runs here; the page splits the final text into prompts.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "core/record.h"
#include "services/model_resolution.h"
#include "text/felo_search.h"
#include "text/reverse_image.h"
#include "text/text_access.h"

namespace velmora {

struct DetailPageAgentRequest {
  std::vector<ReverseFrameInput> images;  // only each path is used
  std::string productInfo;
  std::string skillPrompt;
  std::optional<std::string> modelRecordId;
};

template <>
struct RecordSchema<DetailPageAgentRequest> {
  using R = DetailPageAgentRequest;
  static constexpr std::string_view name = "DetailPageAgentRequest";
  static inline const auto fields =
      std::make_tuple(required("images", &R::images), required("productInfo", &R::productInfo),
                      required("skillPrompt", &R::skillPrompt), optional("modelRecordId", &R::modelRecordId));
};

struct DetailPageAgentResult {
  std::string content;
  std::string searchAnswer;  // every search's answer, in call order, joined by a blank line
  std::vector<std::string> searchQueries;
};

template <>
struct RecordSchema<DetailPageAgentResult> {
  using R = DetailPageAgentResult;
  static constexpr std::string_view name = "DetailPageAgentResult";
  static inline const auto fields = std::make_tuple(required("content", &R::content),
                                                    required("searchAnswer", &R::searchAnswer),
                                                    required("searchQueries", &R::searchQueries));
};

// The first text part of the user message: the instruction around the trimmed skill text and product
// information ("无，请自行分析" when that is blank).
std::string detail_page_instruction(std::string_view skill_prompt, std::string_view product_info);

// The content parts of the one user message: the instruction, then per photo its caption and its data URL.
struct PhotoDataUrl {
  std::string url;
};
Json detail_page_message_parts(std::string_view instruction, const std::vector<PhotoDataUrl>& photos);

// One web search, as the loop runs it for each tool call.
using DetailPageSearch = std::function<Result<FeloSearchResult>(std::string_view query)>;

// The tool-calling loop: at most four model requests, every tool call run as a search in order.
Result<DetailPageAgentResult> detail_page_agent_chat(const Json& messages, const HttpClient& client,
                                                     const ResolvedModelService& service, std::string_view api_key,
                                                     const DetailPageSearch& search);

Result<DetailPageAgentResult> run_detail_page_agent(const TextModelAccess& access,
                                                    const DetailPageAgentRequest& request);

}  // namespace velmora
