/*
 * Builds the JSON body of a video request from a model id, a prompt, the draft's parameters and
 * the uploaded references. The trimmed, lowercased id selects the words the helpers return, while
 * the body carries the id with its case kept. Blank parameters are left out of `params`, and the
 * one failure raised here is a duration that is not a number.
 */
#include "video/vizuvo_request.h"

#include <cstdint>

#include "core/text.h"
#include "video/duration_text.h"

namespace velmora {
namespace {

constexpr std::string_view kSeedanceOfficial = "seedance-2-0-official";

bool is_veo_model(std::string_view key) { return key == "veo-3.1" || key == "vo-3.1"; }

std::size_t count_of_kind(const std::vector<UploadedReference>& uploads, std::string_view kind) {
  std::size_t count = 0;
  for (const auto& [reference, url] : uploads) count += reference.kind == kind ? 1 : 0;
  return count;
}

// With i2v, zero or one image gives first-frame and two or more give first-last, unless the model
// takes them as references. An unlisted mode becomes text-to-video.
std::string_view vizuvo_mode(std::string_view mode, std::string_view model_key, std::size_t images) {
  if (mode == "multi") return "reference";
  if (mode == "i2v") {
    if (images < 2) return "first-frame";
    return model_key == "seedance-2-5-promo" ? "reference" : "first-last";
  }
  return "text-to-video";
}

// Comparisons are exact, so `value` must arrive lowercased. For the official model 480p holds in
// every tier, but 1080p with a tier other than standard drops to 720p.
std::string_view vizuvo_resolution(std::string_view model_key, std::string_view tier, std::string_view value) {
  const bool full_hd = value == "1080p" || value == "2k" || value == "native1080p";
  if (model_key == kSeedanceOfficial) {
    if (value == "480p") return "480p";
    if (tier != "standard") return "720p";
    if (full_hd) return "1080p";
    if (value == "4k" || value == "native4k") return "4k";
    return "720p";
  }
  if (is_veo_model(model_key)) return full_hd ? "1080p" : "720p";
  if (value == "480p") return "480p";
  return full_hd ? "1080p" : "720p";
}

std::optional<std::string_view> vizuvo_quality(std::string_view model_key, std::string_view tier) {
  if (model_key == kSeedanceOfficial) return tier == "mini" ? "mini" : tier == "standard" ? "标准" : "fast";
  if (is_veo_model(model_key)) return tier == "mini" ? "经济" : tier == "standard" ? "高质量" : "快速";
  return std::nullopt;
}

}  // namespace

Result<Json> vizuvo_video_request_body(std::string_view model, std::string_view prompt,
                                       const GenerationParameters& parameters,
                                       const std::vector<UploadedReference>& uploads) {
  const std::string model_key = to_ascii_lowercase(trim(model));
  Json params = {{"mode", vizuvo_mode(parameters.mode, model_key, count_of_kind(uploads, "image"))}};
  const std::string_view seconds = trim(parameters.seconds);
  if (!seconds.empty() && seconds != "-1") {
    const auto duration = parse_plus_digits<std::uint32_t>(seconds);
    if (!duration) return fail_message("VizuVO 视频时长必须是有效数字。");
    // Printing the parsed number normalises the text: "+05" goes out as "5".
    params["duration"] = std::to_string(*duration);
  }
  const std::string resolution = to_ascii_lowercase(trim(parameters.resolution));
  if (!resolution.empty()) params["resolution"] = vizuvo_resolution(model_key, parameters.tier, resolution);
  const std::string_view ratio = trim(parameters.ratio);
  // "adaptive" is sent only for the official model with at least one upload; otherwise the key is
  // left out.
  if (!ratio.empty() && (ratio != "adaptive" || (model_key == kSeedanceOfficial && !uploads.empty()))) {
    params["aspect_ratio"] = ratio;
  }
  if (const auto quality = vizuvo_quality(model_key, parameters.tier)) params["quality"] = *quality;
  for (const std::string_view kind : {"image", "video", "audio"}) {
    Json urls = Json::array();
    for (const auto& [reference, url] : uploads) {
      if (reference.kind == kind) urls.push_back(url);
    }
    // The keys become images, videos and audios; a kind without uploads gets no key.
    if (!urls.empty()) params[std::string(kind) + "s"] = std::move(urls);
  }
  return Json{{"model", trim(model)}, {"prompt", trim(prompt)}, {"params", std::move(params)}};
}

}  // namespace velmora
