/*
 * Turns a prompt and a template into one chat turn, sends it, and returns the model's text.
 * optimize_prompt drives the rest: it checks the prompt and the session, picks the spoken language
 * for video, resolves the model service, and then either calls the model or builds the local
 * sentence. The chosen language acts twice, as a directive in the request and as a canonical line
 * enforced on whatever text is returned, so both answer paths end in language_fixed.
 */
#include "text/prompt_optimization.h"

#include <array>
#include <iostream>

#include "core/text.h"
#include "core/unicode_case.h"
#include "services/ai_credentials.h"
#include "services/model_resolution.h"
#include "services/platform_session.h"
#include "storage/service_list_shape.h"
#include "storage/stored_settings.h"
#include "text/chat_answer.h"
#include "text/chat_request.h"

namespace velmora {
namespace {

// Matched literally: "{{ prompt }}" with inner spaces is no placeholder.
constexpr std::string_view kPromptPlaceholder = "{{prompt}}";

// Latin words here must be lowercase, because they are looked up in a lowercased template name.
constexpr std::array<std::string_view, 3> kMandarinNameWords = {"普通话", "国语", "mandarin"};
constexpr std::array<std::string_view, 3> kCantoneseNameWords = {"粤语", "广东话", "cantonese"};

constexpr std::string_view kMandarinDirective =
    "【最高优先级语言模式：普通话】最终结果中的所有对白、旁白、独白和口播必须保持中国大陆标准普通话（zh-CN）的用词和语序；"
    "禁止输出粤语用词、粤语口语、粤语拼音或普通话与粤语混写。模板或原文中如有冲突，以本规则为准。";
constexpr std::string_view kCantoneseDirective =
    "【最高优先级语言模式：粤语】最终结果中的所有对白、旁白、独白和口播必须改写为自然地道的粤语口语表达；"
    "禁止混入普通话对白、普通话口吻或其他语言。模板或原文中如有冲突，以本规则为准。";

constexpr std::string_view kMandarinLine = "对白语言：中国大陆标准普通话（zh-CN）";
constexpr std::string_view kCantoneseLine = "对白语言：粤语（Cantonese）";

// The short lines of the other language that an answer may still carry, replaced in this order.
constexpr std::array<std::string_view, 2> kShortMandarinLines = {"对白语言：普通话", "对白语言:普通话"};
// The two spellings differ only in the colon, full-width or ASCII. The first one is also the
// beginning of kCantoneseLine, which matters for the replacement order in
// canonicalize_optimized_language.
constexpr std::array<std::string_view, 2> kShortCantoneseLines = {"对白语言：粤语", "对白语言:粤语"};

struct KindTexts {
  std::string_view feature;
  std::string_view empty_prompt;
  std::string_view system;
  std::string_view fallback_tail;  // follows the prompt and "。"
};

// The texts are static, so the returned reference stays valid after the call.
const KindTexts& kind_texts(OptimizationKind kind) {
  static const KindTexts video{
      feature_id::kTextOptimizeVideo, "请先输入一段视频描述。",
      "你是专业的 AI 视频提示词优化助手。严格按照用户提供的优化模板处理原始提示词，只输出最终优化结果，不要解释处理过程。",
      "主体保持一致，镜头运动平稳，动作自然连贯，光影层次清晰，电影级构图与调色，避免形变、闪烁与突兀跳切。"};
  static const KindTexts image{
      feature_id::kTextOptimizeImage, "请先输入一段图像描述。",
      "你是专业的 AI 图像提示词优化助手。严格按照用户提供的优化模板处理原始提示词，只输出最终优化结果，不要解释处理过程。",
      "主体特征准确，构图清晰，光影层次自然，材质与色彩细节丰富，画面完整且无文字水印。"};
  return kind == OptimizationKind::Image ? image : video;
}

std::string_view directive_of(SpeechLanguage language) {
  return language == SpeechLanguage::Cantonese ? kCantoneseDirective : kMandarinDirective;
}

std::string_view canonical_line_of(SpeechLanguage language) {
  return language == SpeechLanguage::Cantonese ? kCantoneseLine : kMandarinLine;
}

std::string language_fixed(std::string text, const std::optional<SpeechLanguage>& language) {
  if (!language.has_value()) return text;
  return canonicalize_optimized_language(text, language.value());
}

// The closing marks the fallback sentence supplies itself: "!", ".", "！" and "。".
std::string_view without_closing_marks(std::string_view text) {
  // One mark goes per pass, so mixed runs vanish too: "猫！！。!." ends as "猫". The full-width marks
  // take three bytes each in UTF-8, hence the 3 below; removing fewer would leave a broken
  // character. A prompt made only of marks ends up empty.
  while (true) {
    if (text.ends_with('!') || text.ends_with('.')) {
      text.remove_suffix(1);
    } else if (text.ends_with("！") || text.ends_with("。")) {
      text.remove_suffix(3);
    } else {
      return text;
    }
  }
}

}  // namespace

OptimizationKind optimization_kind_named(const std::optional<std::string>& name) {
  return name && *name == "image" ? OptimizationKind::Image : OptimizationKind::Video;
}

std::string render_prompt_optimization_request(std::string_view template_content, std::string_view prompt) {
  const std::string_view trimmed_template = trim(template_content);
  const std::string_view trimmed_prompt = trim(prompt);
  if (trimmed_template.find(kPromptPlaceholder) != std::string_view::npos) {
    return replace_all(trimmed_template, kPromptPlaceholder, trimmed_prompt);
  }
  return std::string(trimmed_template) + "\n\n原始提示词：\n" + std::string(trimmed_prompt);
}

std::optional<SpeechLanguage> named_optimization_speech_language(std::string_view template_name,
                                                                 std::string_view template_content,
                                                                 std::string_view prompt) {
  const std::string name = to_unicode_lowercase(template_name);
  const auto mandarin = latest_pattern_index(name, kMandarinNameWords);
  const auto cantonese = latest_pattern_index(name, kCantoneseNameWords);
  // The later position wins: in "粤语 / 国语" the Mandarin word comes last, so Mandarin is chosen even
  // though Cantonese is also named.
  if (cantonese) return !mandarin || *cantonese >= *mandarin ? SpeechLanguage::Cantonese : SpeechLanguage::Mandarin;
  if (mandarin) return SpeechLanguage::Mandarin;
  if (auto language = explicit_speech_language(template_content)) return language;
  return explicit_speech_language(prompt);
}

std::string canonicalize_optimized_language(std::string_view text, SpeechLanguage language) {
  const bool cantonese = language == SpeechLanguage::Cantonese;
  const std::string_view target = canonical_line_of(language);
  const std::string_view other = canonical_line_of(cantonese ? SpeechLanguage::Mandarin : SpeechLanguage::Cantonese);
  // The full canonical line must go before the short ones. With Mandarin as target, replacing
  // "对白语言：粤语" first would hit the start of "对白语言：粤语（Cantonese）" and leave "（Cantonese）" behind the
  // new line.
  std::string result = replace_all(text, other, target);
  for (std::string_view opposite : cantonese ? kShortMandarinLines : kShortCantoneseLines) {
    result = replace_all(result, opposite, target);
  }
  // Any occurrence counts, even in the middle of a line, so text that already carries the target
  // gets no second copy. "画面" without one becomes "画面", a blank line and the target. Repeated
  // lines are not merged.
  if (result.find(target) == std::string::npos) {
    result += "\n\n";
    result += target;
  }
  return result;
}

std::string fallback_optimized_prompt(std::string_view prompt, OptimizationKind kind) {
  return std::string(without_closing_marks(trim(prompt))) + "。" + std::string(kind_texts(kind).fallback_tail);
}

Result<std::string> optimize_prompt(const TextModelAccess& access, const PromptOptimizationRequest& request) {
  const KindTexts& texts = kind_texts(request.kind);
  if (is_blank(request.prompt)) return fail_message(std::string(texts.empty_prompt));

  AppSettings settings = VL_TRY(read_settings_locked(access.databases));
  // The settings are normalised before the service is resolved from them below.
  normalize_prompt_ai_settings(settings);
  normalize_api_service_settings(settings);
  // Only success matters here; the session itself is not used. Standing before the fallbacks, this
  // makes a signed-out user get an error rather than a local answer.
  VL_TRY(active_platform_session(access.data_dir, access.secrets));

  // Image prompts have no spoken lines to pin.
  std::optional<SpeechLanguage> language;
  if (request.kind == OptimizationKind::Video) {
    language = named_optimization_speech_language(request.templateName, request.templateContent, request.prompt);
  }

  // The view points into the request, which outlives this call.
  const std::optional<std::string_view> record_id =
      request.modelRecordId ? std::optional<std::string_view>(*request.modelRecordId) : std::nullopt;
  const ResolvedModelService service = VL_TRY(
      resolve_feature_model_service(settings, texts.feature, "text", record_id, settings.openAiModel));

  // Runs only when called, and pins the language as well, so a local video answer carries the same
  // dialogue line as a model's answer would.
  const auto local_fallback = [&] { return language_fixed(fallback_optimized_prompt(request.prompt, request.kind), language); };
  // No model or no address: nothing is configured, and the local sentence is the intended answer.
  if (is_blank(service.modelId) || is_blank(service.baseUrl)) return local_fallback();
  // Deliberately not unwrapped with VL_TRY: a failure here leads to the local sentence instead of
  // ending the call with an error.
  const auto credentials = ai_credentials(access.data_dir, access.secrets, service.baseUrl, service.serviceId);
  if (!credentials) {
    // The user still gets an answer, but a missing key or a failing keychain must not pass unnoticed.
    std::cerr << "Velmora prompt optimisation answered locally: " << app_error_text(credentials.error()) << std::endl;
    return local_fallback();
  }

  std::string system_text(texts.system);
  std::string user_text = render_prompt_optimization_request(request.templateContent, request.prompt);
  // The directive goes to the end of both messages, after the template and the prompt, whose
  // conflicting wishes it declares overruled.
  if (language) {
    system_text += "\n";
    system_text += directive_of(*language);
    user_text += "\n\n";
    user_text += directive_of(*language);
  }
  const Json messages = Json::array({Json{{"role", "system"}, {"content", system_text}},
                                     Json{{"role", "user"}, {"content", user_text}}});
  // Address and key come from the credentials, protocol and model from the resolved service.
  const HttpRequest chat_request = VL_TRY(text_generation_request(ChatTurn{.base_url = credentials->baseUrl,
                                                                           .api_key = credentials->apiKey,
                                                                           .protocol = service.protocol,
                                                                           .model = service.modelId,
                                                                           .temperature = 0.7,
                                                                           .messages = messages,
                                                                           .token_limit = 2048}));
  // From here on nothing falls back: a refused request or an answer without usable text reaches
  // the user as an error, although a local sentence could be built.
  const Json body = VL_TRY(send_chat_request(access.http, chat_request));
  auto answer = provider_text_response_content(service.protocol, body);
  if (!answer) return fail_message("AI 服务没有返回有效提示词。");
  // The model may have ignored the directive or omitted the line, so its text is corrected here.
  // Without a language it passes through unchanged.
  return language_fixed(std::move(*answer), language);
}

}  // namespace velmora
