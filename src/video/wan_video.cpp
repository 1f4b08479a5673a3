/*
 * Recognises the Wan 3.0 reference models, checks a draft against their limits and builds their
 * request body. `validate` stops at the first broken rule and reads file sizes last, after the
 * checks that need no disk access. `request_body` checks nothing and copies ratio and seconds as
 * they stand, so it counts on a draft that already passed. Both read the links through
 * `non_blank`, so the trimmed text that was checked is the text that is sent.
 */
#include "video/wan_video.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/fs.h"
#include "core/text.h"
#include "core/url.h"
#include "video/duration_text.h"

namespace velmora::wan_video {
namespace {

constexpr std::array<std::string_view, 4> kReferenceModels = {"wan-3.0-r2v", "wan-3.0-prime-r2v",
                                                              "wan-3.0-global-r2v", "wan-3.0-global-prime-r2v"};
constexpr std::size_t kMaxPromptCharacters = 20'000;
constexpr std::uint64_t kMebibyte = 1'048'576;
constexpr std::int64_t kMaxSeed = 2'147'483'647;

struct KindLimit {
  std::string_view kind;
  std::size_t max_count;
  std::uint64_t max_bytes;
};
// `validate` walks the rows in this order, so image limits are reported before video and audio
// ones. Its messages spell out the same numbers and must change with the table.
constexpr std::array<KindLimit, 3> kKindLimits = {{{"image", 10, 20 * kMebibyte},
                                                   {"video", 5, 100 * kMebibyte},
                                                   {"audio", 5, 15 * kMebibyte}}};

constexpr std::array<std::string_view, 3> kResolutions = {"480p", "720p", "1080p"};
constexpr std::array<std::string_view, 6> kRatios = {"16:9", "9:16", "1:1", "4:3", "3:4", "adaptive"};

bool contains(auto& list, std::string_view value) { return std::find(list.begin(), list.end(), value) != list.end(); }

// Seconds as "-1", or an optional "+" and decimal digits read as an unsigned 32-bit number.
bool valid_duration(std::string_view seconds) {
  if (seconds == "-1") return true;
  const auto value = parse_plus_digits<std::uint32_t>(seconds);
  // Leading zeros pass, so "+05" counts as 5. "4294967301" fails to parse instead of wrapping
  // round 32 bits to 5.
  return value && *value >= 2 && *value <= 30;
}

// Blank text counts as absent. The result is a view that owns nothing, so the draft's string must
// outlive it.
std::optional<std::string_view> non_blank(const std::optional<std::string>& text) {
  if (!text || is_blank(*text)) return std::nullopt;
  return trim(*text);
}

bool public_http_link(std::string_view link) {
  const auto parts = parse_url(link);
  return parts && (parts->scheme == "http" || parts->scheme == "https") && !parts->host.empty() &&
         !parts->has_credentials;
}

Json urls_of_kind(const std::vector<UploadedReference>& uploads, std::string_view kind) {
  Json urls = Json::array();
  for (const auto& [reference, url] : uploads) {
    if (reference.kind == kind) urls.push_back(url);
  }
  return urls;
}

}  // namespace

bool is_wan3_r2v(std::string_view model) { return contains(kReferenceModels, to_ascii_lowercase(trim(model))); }

Status validate(const GenerationDraft& draft) {
  const GenerationParameters& parameters = draft.parameters;
  // The limit counts code points, not bytes: a Chinese character counts once although it usually
  // takes three bytes in UTF-8.
  if (is_blank(draft.prompt) || code_point_count(draft.prompt) > kMaxPromptCharacters) {
    return fail_message("Wan 3.0 提示词不能为空且最多 20,000 字符。");
  }
  if (!valid_duration(parameters.seconds)) return fail_message("Wan 3.0 时长须为 2–30 秒或自动。");
  if (parameters.seed < -1 || parameters.seed > kMaxSeed) {
    return fail_message("Wan 3.0 种子须为 -1（随机）或 0–2147483647。");
  }
  // Resolution ignores ASCII case, so "1080P" passes; the ratio must match exactly.
  if (!contains(kResolutions, to_ascii_lowercase(parameters.resolution)) || !contains(kRatios, parameters.ratio)) {
    return fail_message("Wan 3.0 分辨率或画幅不受支持。");
  }
  const auto file_link = non_blank(parameters.wanFileUrl);
  const auto page_link = non_blank(parameters.wanLinkUrl);
  if (file_link && page_link) return fail_message("Wan 3.0 文档参考和网页参考不能同时使用。");
  for (const auto& link : {file_link, page_link}) {
    if (link && !public_http_link(*link)) return fail_message("Wan 3.0 参考链接须为公开 HTTP(S) 地址。");
  }
  for (const KindLimit& limit : kKindLimits) {
    // References of a kind outside the table are neither counted nor measured.
    const auto count = std::count_if(draft.references.begin(), draft.references.end(),
                                     [&](const MediaReference& r) { return r.kind == limit.kind; });
    if (static_cast<std::size_t>(count) > limit.max_count) {
      return fail_message("Wan 3.0 最多支持 10 张图片、5 个视频、5 个音频。");
    }
    for (const MediaReference& reference : draft.references) {
      if (reference.kind != limit.kind) continue;
      const auto path = VL_TRY(path_from_outside(reference.path));
      // The error_code overload reports a missing file as a value, not an exception, so it can be
      // returned as a file failure.
      std::error_code error;
      const auto size = std::filesystem::file_size(path, error);
      if (error) return fail(file_error(error));
      // The limit itself is allowed: an image of exactly 20,971,520 bytes passes.
      if (size > limit.max_bytes) return fail_message("Wan 3.0 素材超限：图片 20 MB、视频 100 MB、音频 15 MB。");
    }
  }
  return {};
}

Json request_body(std::string_view model, const GenerationDraft& draft, const std::vector<UploadedReference>& uploads) {
  const GenerationParameters& parameters = draft.parameters;
  std::string resolution = parameters.resolution;
  // Only a to z change, whatever the locale: "720p" is sent as "720P".
  std::transform(resolution.begin(), resolution.end(), resolution.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  Json metadata = Json::object();
  metadata["resolution"] = resolution;
  metadata["ratio"] = parameters.ratio;
  metadata["generate_audio"] = parameters.generateAudio;
  // A seed of -1 means random and is expressed by leaving the key out; 0 is a real seed and is
  // sent.
  if (parameters.seed >= 0) metadata["seed"] = parameters.seed;
  if (Json videos = urls_of_kind(uploads, "video"); !videos.empty()) metadata["video_url"] = std::move(videos);
  if (Json audios = urls_of_kind(uploads, "audio"); !audios.empty()) metadata["audio_urls"] = std::move(audios);
  if (const auto link = non_blank(parameters.wanFileUrl)) metadata["file_url"] = *link;
  if (const auto link = non_blank(parameters.wanLinkUrl)) metadata["link_url"] = *link;
  // Automatic length travels as the number -1 inside `metadata`, a chosen length as the typed
  // string in the top-level `seconds`. The two conditions are opposites, so a body has exactly one
  // of them.
  if (parameters.seconds == "-1") metadata["duration"] = -1;

  Json body = Json::object();
  body["model"] = std::string(trim(model));
  body["prompt"] = draft.prompt;
  body["metadata"] = std::move(metadata);
  if (Json images = urls_of_kind(uploads, "image"); !images.empty()) body["images"] = std::move(images);
  if (parameters.seconds != "-1") body["seconds"] = parameters.seconds;
  return body;
}

}  // namespace velmora::wan_video
