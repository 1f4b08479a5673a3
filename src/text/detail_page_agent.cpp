/*
 * Runs a vision model through a search-then-answer conversation and returns its final text with
 * the searches behind it. run_detail_page_agent gathers the settings, the model service, its key
 * and the encoded photos, then hands one user message and a search callback to
 * detail_page_agent_chat. That loop sends the conversation, runs the tool calls of the reply,
 * appends their results and sends again. It ends at the first reply without tool calls, which
 * counts only if a search has already succeeded. The first failed step ends the whole run.
 */
#include "text/detail_page_agent.h"

#include <array>

#include "core/json_pointer.h"
#include "core/text.h"
#include "imaging/base64.h"
#include "services/ai_credentials.h"
#include "services/endpoints.h"
#include "services/keyed_request.h"
#include "services/protocols.h"
#include "storage/stored_settings.h"
#include "text/chat_answer.h"
#include "text/chat_request.h"

namespace velmora {
namespace {

// Counts requests to the model, not searches, since one reply may ask for several. At most three
// rounds of searching can therefore precede a successful answer.
constexpr int kMaxModelRequests = 4;
// The instruction text below spells this name out by itself, so the two must be changed together.
constexpr std::string_view kToolName = "felo_search";

// The [IMAGE_PROMPT] markers requested here are not stripped in this code: they stay in the
// returned content for whoever splits it.
constexpr std::string_view kInstruction =
    "你是 Velmora 的一键详情页 Agent。你必须先根据图片识别产品，再使用 felo_search 工具联网检索同类产品卖点；"
    "不要把联网搜索交给用户或客户端。搜索成功后严格遵循下面的 Skill 生成生图提示词。最终只返回可直接提交给生图模型的画面提示词，"
    "禁止输出分析过程、角色说明、联网检索内容、任务要求、格式说明、标题、编号、解释、图片数量统计或任何元信息。"
    "按卖点或场景拆分为独立段落，通常不少于 9 个段落；每段只对应一张图，不要合并。每段必须是完整的视觉画面描述，"
    "包含产品外观保持不变、构图、主体、场景、光线、材质和风格约束。为避免混入分析内容，请将每份提示词单独包在 "
    "[IMAGE_PROMPT] 和 [/IMAGE_PROMPT] 之间，除此之外不要输出任何文字。禁止在画面中生成文字、logo、水印或边框。";

// Only the chat-completions family speaks the tool-calling shape this loop reads.
constexpr std::array<std::string_view, 4> kToolCallingProtocols = {protocol::kSeedanceChat, protocol::kOpenAiChat,
                                                                   protocol::kVizuvoChat, protocol::kAutoChat};

// The schema asks for exactly one "query" text, but a model may ignore it, so tool_call_query
// still checks what comes back.
Json search_tool() {
  return Json{{"type", "function"},
              {"function",
               {{"name", kToolName},
                {"description", "联网检索同类产品的真实卖点、使用场景和差异化表达。每次查询只写一个清晰的问题。"},
                {"parameters",
                 {{"type", "object"},
                  {"properties", {{"query", {{"type", "string"}, {"description", "要检索的问题"}}}}},
                  {"required", Json::array({"query"})},
                  {"additionalProperties", false}}}}}};
}

bool calls_tools(std::string_view protocol) {
  return std::find(kToolCallingProtocols.begin(), kToolCallingProtocols.end(), protocol) != kToolCallingProtocols.end();
}

// A missing member and one of another type are treated alike: both give the fallback.
std::string string_member_or(const Json& object, std::string_view pointer, std::string fallback) {
  const Json* value = json_pointer_value(object, pointer);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::move(fallback);
}

// The question of one tool call, read with the strict JSON reader: an object whose "query" is non-blank text.
Result<std::string> tool_call_query(const Json& call) {
  const auto refused = [] { return fail_message("图像分析模型没有提供有效的联网搜索问题。"); };
  // The arguments arrive as JSON text inside the JSON reply, hence the second parse. Absent
  // arguments are read as "{}", which then fails for want of a query, so every malformed call ends
  // in the same sentence.
  const auto arguments = parse_json(string_member_or(call, "/function/arguments", "{}"));
  if (!arguments || !arguments->is_object()) return refused();
  const auto query = arguments->find("query");
  if (query == arguments->end() || !query->is_string() || is_blank(query->get_ref<const std::string&>())) return refused();
  return std::string(trim(query->get_ref<const std::string&>()));
}

std::string joined_answers(const std::vector<std::string>& answers) {
  std::string joined;
  // The separator goes in only once something has been joined, so "a" and "b" give "a\n\nb" and a
  // single answer stays bare.
  for (const std::string& answer : answers) {
    if (!joined.empty()) joined += "\n\n";
    joined += answer;
  }
  return joined;
}

}  // namespace

std::string detail_page_instruction(std::string_view skill_prompt, std::string_view product_info) {
  const std::string_view info = trim(product_info);
  return std::string(kInstruction) + "\n\n" + std::string(trim(skill_prompt)) + "\n\n用户补充信息：" +
         std::string(info.empty() ? std::string_view("无，请自行分析") : info);
}

Json detail_page_message_parts(std::string_view instruction, const std::vector<PhotoDataUrl>& photos) {
  Json parts = Json::array({Json{{"type", "text"}, {"text", instruction}}});
  // Captions count from 1 and stand directly before their picture, which ties the number to the
  // photo. Two photos give five parts: the instruction, then two pairs.
  for (std::size_t index = 0; index < photos.size(); ++index) {
    parts.push_back(Json{{"type", "text"},
                         {"text", "这是产品图" + std::to_string(index + 1) + "，必须保持其真实外观、构图和比例。"}});
    parts.push_back(Json{{"type", "image_url"}, {"image_url", {{"url", photos[index].url}}}});
  }
  return parts;
}

Result<DetailPageAgentResult> detail_page_agent_chat(const Json& messages, const HttpClient& client,
                                                     const ResolvedModelService& service, std::string_view api_key,
                                                     const DetailPageSearch& search) {
  if (!calls_tools(service.protocol)) {
    return fail_message(
        "一键详情页的图像分析模型需要支持 OpenAI 工具调用（tools/function calling），请在模型池选择 GPT 兼容模型。");
  }
  // A private copy, because each round appends the model's tool calls and their results.
  Json conversation = messages;
  std::vector<std::string> answers;
  std::vector<std::string> queries;
  // The loop has no condition of its own; the check at its top is the limit. Passes 0 to 3 each
  // send a request, and pass 4 fails before sending. A fourth reply that still asks for tools
  // therefore has its searches run before the run is given up.
  for (int requests = 0;; ++requests) {
    if (requests == kMaxModelRequests) return fail_message("图像分析模型多次调用联网搜索后仍未返回提示词，请重试。");
    HttpRequest request =
        provider_json_request(HttpMethod::Post, chat_completions_url(service.baseUrl), service.protocol, api_key);
    request.headers.push_back({"Content-Type", "application/json"});
    // The service gets the full conversation each time, photos included, because a
    // chat-completions request carries its own history.
    request.body = write_json(Json{{"model", trim(service.modelId)},
                                   {"stream", false},
                                   {"temperature", 0.2},
                                   {"max_tokens", 12000},
                                   {"messages", conversation},
                                   {"tools", Json::array({search_tool()})},
                                   {"tool_choice", "auto"}});
    const Json body = VL_TRY(send_chat_request(client, request));

    // Both pointers look into `body`, which lives until the end of this pass. A missing message
    // and a missing, null, non-list or empty "tool_calls" all mean that the model is done calling
    // tools.
    const Json* message = json_pointer_value(body, "/choices/0/message");
    const Json* tool_calls = message != nullptr && message->is_object() ? json_pointer_value(*message, "/tool_calls") : nullptr;
    if (tool_calls == nullptr || !tool_calls->is_array() || tool_calls->empty()) {
      // No recorded query means no search has succeeded yet, so even a reply with usable text is
      // refused.
      if (queries.empty()) {
        return fail_message(
            "图像分析模型没有先调用联网搜索工具，已停止详情页生成。请使用支持 tools/function calling 的 GPT 模型。");
      }
      auto content = provider_text_response_content(service.protocol, body);
      if (!content) return fail_message("图像分析模型没有返回详情页提示词。");
      return DetailPageAgentResult{std::move(*content), joined_answers(answers), std::move(queries)};
    }

    // `message` is an object here, since a tool call list was found in it. The assistant's turn
    // has to be appended before the results, because the protocol expects each tool message to
    // follow the turn that made the call.
    const auto content = message->find("content");
    conversation.push_back(Json{{"role", "assistant"},
                                {"content", content == message->end() ? Json(nullptr) : *content},
                                {"tool_calls", *tool_calls}});
    // Every call is run as a search, whatever name it gives: the search is the only tool offered.
    for (const Json& call : *tool_calls) {
      // One bad question ends the run, even when earlier calls of the same reply were already
      // searched.
      const std::string query = VL_TRY(tool_call_query(call));
      FeloSearchResult result = VL_TRY(search(query));
      // Recorded only after the search succeeded, which keeps queries and answers the same length
      // and in the same order.
      queries.push_back(query);
      answers.push_back(result.answer);
      // The id links this result to its call; a call without a textual id gets a fixed one. The
      // content is the whole search result written as JSON text, not just the answer.
      conversation.push_back(Json{{"role", "tool"},
                                  {"tool_call_id", string_member_or(call, "/id", "felo-search")},
                                  {"name", kToolName},
                                  {"content", write_json(encode_json(result))}});
    }
  }
}

Result<DetailPageAgentResult> run_detail_page_agent(const TextModelAccess& access,
                                                    const DetailPageAgentRequest& request) {
  const AppSettings settings = VL_TRY(read_settings_locked(access.databases));
  const std::optional<std::string_view> record_id =
      request.modelRecordId ? std::optional<std::string_view>(*request.modelRecordId) : std::nullopt;
  // The agent has no model setting of its own: it resolves its service through the reverse-image
  // feature and that feature's saved model.
  const ResolvedModelService service = VL_TRY(resolve_feature_model_service(
      settings, feature_id::kTextReverseImage, "text", record_id, settings.imageReverseModel));
  const AiCredentials credentials =
      VL_TRY(ai_credentials(access.data_dir, access.secrets, service.baseUrl, service.serviceId));
  // Checked after the service and key are resolved, so a problem with either is reported ahead of
  // missing photos.
  if (request.images.empty()) return fail_message("一键详情页至少需要一张产品图片。");

  // Loaded, fitted and encoded once: every request of the loop carries the same parts again.
  std::vector<PhotoDataUrl> photos;
  for (const ReverseFrameInput& image : request.images) {
    const PreparedImage prepared = VL_TRY(read_validated_reverse_image(image.path));
    photos.push_back(PhotoDataUrl{data_url(prepared.mimeType, prepared.bytes)});
  }
  const Json parts =
      detail_page_message_parts(detail_page_instruction(request.skillPrompt, request.productInfo), photos);
  const Json messages = Json::array({Json{{"role", "user"}, {"content", parts}}});
  // The callback captures `access` by reference, which holds because it is called only while this
  // call runs.
  return detail_page_agent_chat(messages, access.http, service, credentials.apiKey,
                                [&](std::string_view query) { return search_felo_with_state(access, query); });
}

}  // namespace velmora
