/*
 * Picks the model id for a draft and, when it is a known Seedance 2.0 id, rebuilds it from the
 * tier it names and the draft's region and mode. Other ids pass through trimmed, and the settings
 * default steps in when no id is given.
 */
#include "video/generation_records.h"

#include "core/text.h"
#include "storage/settings_defaults.h"

namespace velmora {
namespace {

constexpr std::string_view kSeedance2Prefix = "seedance-2.0-";
constexpr std::string_view kGlobalPrefix = "global-";

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> options) {
  for (auto option : options) {
    if (text == option) return true;
  }
  return false;
}

// The tier of a Seedance 2.0 id "seedance-2.0-[global-]<tier>-<mode>", none for any other id.
std::optional<std::string_view> seedance2_tier(std::string_view model) {
  if (!model.starts_with(kSeedance2Prefix)) return std::nullopt;
  std::string_view rest = model.substr(kSeedance2Prefix.size());
  if (rest.starts_with(kGlobalPrefix)) rest.remove_prefix(kGlobalPrefix.size());
  // Splits at the last dash: "fast-t2v" gives tier "fast" and mode "t2v". An id without a tier,
  // such as "seedance-2.0-multi", has no dash left here and is not rebuilt.
  const auto dash = rest.rfind('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view tier = rest.substr(0, dash);
  const std::string_view mode = rest.substr(dash + 1);
  if (!is_one_of(tier, {"fast", "mini", "standard"}) || !is_one_of(mode, {"multi", "t2v", "i2v"})) {
    return std::nullopt;
  }
  return tier;
}

}  // namespace

std::string build_model(const GenerationParameters& parameters, std::string_view fallback_model) {
  std::string_view model = parameters.model ? trim(*parameters.model) : std::string_view();
  if (model.empty()) model = trim(fallback_model);
  // Only the tier survives from the old id. The draft's mode is written as it stands, without the
  // check applied to the old one.
  if (const auto tier = seedance2_tier(model)) {
    return std::string(kSeedance2Prefix) + (parameters.region == "global" ? std::string(kGlobalPrefix) : "") +
           std::string(*tier) + "-" + parameters.mode;
  }
  // The default is returned as it is, without the draft's region or mode.
  return model.empty() ? settings_literal::video_ai_model() : std::string(model);
}

std::string build_resolved_video_model(const GenerationParameters& parameters, std::string_view resolved_model) {
  GenerationParameters resolved = parameters;
  // Works on a copy, so the caller's draft keeps its model. A blank id also blanks the fallback,
  // which leads to the default.
  resolved.model = std::string(trim(resolved_model));
  return build_model(resolved, resolved_model);
}

}  // namespace velmora
