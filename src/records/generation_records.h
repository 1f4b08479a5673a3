#pragma once

// What the create page hands to a video submission: the draft and its generation options. The options travel
// unchanged into every stored video task and into the parameters file written beside the finished video.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.h"
#include "records/media_reference.h"

namespace velmora {

struct GenerationParameters {
  std::string mode;  // "t2v", "i2v", "multi"; another value passes through as text to video
  std::optional<std::string> model;
  std::optional<std::string> modelRecordId;
  std::string tier;        // "standard", "fast", "mini"
  std::string region;      // "domestic", "global"
  std::string seconds;     // "-1" for automatic, else decimal digits; each protocol parses it itself
  std::string resolution;  // "480p", "720p", "1080p", ...
  std::string ratio;       // "16:9", ..., "adaptive"
  bool generateAudio = false;
  std::int64_t seed = -1;  // -1 for random
  bool returnLastFrame = false;
  std::optional<std::string> wanFileUrl;
  std::optional<std::string> wanLinkUrl;

  friend bool operator==(const GenerationParameters&, const GenerationParameters&) = default;
};

struct GenerationDraft {
  std::string title;
  std::string prompt;
  std::vector<MediaReference> references;
  GenerationParameters parameters;

  friend bool operator==(const GenerationDraft&, const GenerationDraft&) = default;
};

template <>
struct RecordSchema<GenerationParameters> {
  using R = GenerationParameters;
  static constexpr std::string_view name = "GenerationParameters";
  // The two Wan links came last and later; arrays written before them end after `returnLastFrame`.
  static inline const auto fields = std::make_tuple(
      required("mode", &R::mode), optional("model", &R::model), optional("modelRecordId", &R::modelRecordId),
      required("tier", &R::tier), required("region", &R::region), required("seconds", &R::seconds),
      required("resolution", &R::resolution), required("ratio", &R::ratio),
      required("generateAudio", &R::generateAudio), required("seed", &R::seed),
      required("returnLastFrame", &R::returnLastFrame), defaulted("wanFileUrl", &R::wanFileUrl),
      defaulted("wanLinkUrl", &R::wanLinkUrl));
};

template <>
struct RecordSchema<GenerationDraft> {
  using R = GenerationDraft;
  static constexpr std::string_view name = "GenerationDraft";
  static inline const auto fields =
      std::make_tuple(required("title", &R::title), required("prompt", &R::prompt),
                      required("references", &R::references), required("parameters", &R::parameters));
};

}  // namespace velmora
