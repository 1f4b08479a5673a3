/*
 * Turns a draft into the JSON body of a Veo prediction and handles the names Veo gives its
 * operations. Duration, ratio and resolution are normalised first, then the kinds and number of
 * references are checked against the mode, and after that the images are read through the caller's
 * `prepare`. The duration is settled before the resolution because the larger outputs depend on
 * it. Operation names are screened here since they later become part of a status URL.
 */
#include "video/veo_request.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/text.h"
#include "imaging/base64.h"
#include "services/endpoints.h"
#include "video/duration_text.h"

namespace velmora {
namespace {

// Blank and "-1" mean the default of 8, and "+08" also gives 8. "300" does not fit the 8-bit type
// and fails to parse, so it gets the first message; "10" parses and gets the second.
Result<std::uint8_t> veo_duration(std::string_view seconds) {
  seconds = trim(seconds);
  if (seconds.empty() || seconds == "-1") return std::uint8_t{8};
  const auto value = parse_plus_digits<std::uint8_t>(seconds);
  if (!value) return fail_message("Gemini Veo 视频时长必须为 4、6 或 8 秒。");
  if (*value != 4 && *value != 6 && *value != 8) return fail_message("Gemini Veo 视频时长仅支持 4、6 或 8 秒。");
  return *value;
}

Result<std::string> veo_ratio(std::string_view ratio) {
  ratio = trim(ratio);
  if (ratio.empty() || ratio == "adaptive" || ratio == "16:9") return std::string("16:9");
  if (ratio == "9:16") return std::string("9:16");
  return fail_message("Gemini Veo 仅支持 16:9 或 9:16 画幅。");
}

Result<std::string> veo_resolution(std::string_view resolution, std::uint8_t duration) {
  // Lowercasing lets "Native4K" match, and the "native" forms are sent as plain "1080p" and "4k".
  const std::string value = to_ascii_lowercase(trim(resolution));
  std::string sent;
  if (value.empty() || value == "720p") {
    sent = "720p";
  } else if (value == "1080p" || value == "native1080p") {
    sent = "1080p";
  } else if (value == "4k" || value == "native4k") {
    sent = "4k";
  } else {
    return fail_message("Gemini Veo 仅支持 720p、1080p 或 4K 分辨率。");
  }
  if (sent != "720p" && duration != 8) return fail_message("Gemini Veo 的 1080p 与 4K 输出必须选择 8 秒时长。");
  return sent;
}

Result<Json> inline_image(const MediaReference& reference, const ImagePreparer& prepare) {
  const PreparedUpload prepared = VL_TRY(prepare(reference));
  return Json{{"bytesBase64Encoded", base64_encode(prepared.bytes)}, {"mimeType", prepared.contentType}};
}

}  // namespace

Result<Json> gemini_veo_request_body(std::string_view prompt, const GenerationDraft& draft, const ImagePreparer& prepare) {
  const GenerationParameters& parameters = draft.parameters;
  const std::uint8_t duration = VL_TRY(veo_duration(parameters.seconds));
  const std::string ratio = VL_TRY(veo_ratio(parameters.ratio));
  const std::string resolution = VL_TRY(veo_resolution(parameters.resolution, duration));
  std::vector<const MediaReference*> images;
  for (const MediaReference& reference : draft.references) {
    // Checked before the mode is looked at, so an audio or video reference is refused even for
    // text to video, which sends no references.
    if (reference.kind != "image") {
      return fail_message("Gemini Veo 当前仅接收图片参考素材，不支持直接传入视频或音频素材。");
    }
    images.push_back(&reference);
  }

  // Modes other than "multi" and "i2v" add nothing to this, so their image references are ignored
  // and not read.
  Json instance = {{"prompt", trim(prompt)}};
  if (parameters.mode == "multi") {
    if (images.size() > 3) return fail_message("Gemini Veo 多参考图最多支持 3 张图片。");
    if (duration != 8) return fail_message("Gemini Veo 多参考图生成必须选择 8 秒时长。");
    Json references = Json::array();
    for (const MediaReference* image : images) {
      references.push_back(Json{{"image", VL_TRY(inline_image(*image, prepare))}, {"referenceType", "asset"}});
    }
    instance["referenceImages"] = std::move(references);
  } else if (parameters.mode == "i2v") {
    if (images.size() >= 3) return fail_message("Gemini Veo 图生视频最多接收首帧和尾帧两张图片。");
    if (images.size() == 2 && duration != 8) return fail_message("Gemini Veo 首尾帧插值必须选择 8 秒时长。");
    // The order of the references decides their role: the first image is the opening frame, the
    // second the last one. With no image the request carries the prompt alone.
    if (!images.empty()) instance["image"] = VL_TRY(inline_image(*images[0], prepare));
    if (images.size() == 2) instance["lastFrame"] = VL_TRY(inline_image(*images[1], prepare));
  }

  Json sent_parameters = {{"sampleCount", 1}, {"aspectRatio", ratio}, {"resolution", resolution},
                          {"durationSeconds", duration}};
  // A negative seed means none was chosen and the field is left out; 0 is a real seed and is sent.
  if (parameters.seed >= 0) sent_parameters["seed"] = parameters.seed;
  return Json{{"instances", Json::array({std::move(instance)})}, {"parameters", std::move(sent_parameters)}};
}

std::string gemini_predict_long_running_url(std::string_view base_url, std::string_view model) {
  model = trim(model);
  if (model.starts_with("models/")) model.remove_prefix(7);
  return gemini_api_root(base_url) + "/models/" + std::string(model) + ":predictLongRunning";
}

bool is_acceptable_operation_name(std::string_view name) {
  if (name.empty()) return false;
  const bool allowed_characters = std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '/' || c == '-';
  });
  if (!allowed_characters) return false;
  for (std::size_t start = 0; start <= name.size();) {
    // With no further slash `find` gives npos, which `min` turns into the end of the name. In
    // "models/../files" the segments start at 0 and 7, and the second one, "..", is refused.
    const std::size_t slash = std::min(name.find('/', start), name.size());
    const std::string_view segment = name.substr(start, slash - start);
    if (segment == "." || segment == "..") return false;
    start = slash + 1;
  }
  return true;
}

Result<std::string> gemini_veo_operation_name(const Json& answer) {
  if (answer.is_object()) {
    const auto name = answer.find("name");
    // A missing, non-string or blank name falls through to the message below; a name that is
    // present but unacceptable gets its own message.
    if (name != answer.end() && name->is_string() && !is_blank(name->get_ref<const std::string&>())) {
      std::string trimmed(trim(name->get_ref<const std::string&>()));
      if (!is_acceptable_operation_name(trimmed)) return fail_message(std::string(kUnacceptableOperationName));
      return trimmed;
    }
  }
  return fail_message("Gemini Veo 任务已提交，但响应中没有 operation name。");
}

}  // namespace velmora
