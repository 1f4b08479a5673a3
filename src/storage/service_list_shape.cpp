/*
 * Cleans the video, text and image service lists of the settings through one shared table, so the
 * same code serves every category. normalize_api_service_settings makes three passes: the profiles
 * first, then the active ids, then the legacy base URLs. That order matters, because an id can
 * only be checked against a finished list, and the legacy URL is read as a fallback in the first
 * pass but overwritten from the active profile in the last.
 */
#include "storage/service_list_shape.h"

#include <algorithm>

#include "core/text.h"
#include "records/protocol_names.h"
#include "records/settings.h"

namespace velmora {
namespace {

constexpr std::size_t kMaxProfilesPerList = 20;

// One service list of the settings with the category it serves and the settings fields that go with it.
struct ServiceListOf {
  std::string_view category;
  std::vector<ApiServiceProfile> AppSettings::*profiles;
  std::string AppSettings::*active_id;
  std::string AppSettings::*legacy_base_url;
  std::vector<ApiServiceProfile> (*builtin_profiles)();
};

// Each row must pair fields of the same category, since the passes below trust the row and compare
// nothing across rows.
constexpr ServiceListOf kServiceLists[] = {
    {category::kVideo, &AppSettings::videoApiServices, &AppSettings::activeVideoApiServiceId,
     &AppSettings::apiBaseUrl, &default_video_api_services},
    {category::kText, &AppSettings::promptApiServices, &AppSettings::activePromptApiServiceId,
     &AppSettings::openAiBaseUrl, &default_prompt_api_services},
    {category::kImage, &AppSettings::imageApiServices, &AppSettings::activeImageApiServiceId,
     &AppSettings::imageAiBaseUrl, &default_image_api_services},
};

}  // namespace

std::string trimmed_base_url(std::string_view base_url) {
  std::string_view url = trim(base_url);
  while (url.ends_with('/')) url.remove_suffix(1);
  return std::string(url);
}

std::vector<ApiServiceProfile> normalize_api_service_profiles(std::vector<ApiServiceProfile> profiles,
                                                              const ApiServiceProfile& builtin_profile,
                                                              std::string_view legacy_base_url,
                                                              const std::vector<std::string_view>& protocols) {
  if (profiles.empty()) return profiles;
  std::vector<ApiServiceProfile> kept;
  for (auto& profile : profiles) {
    // The limit counts kept profiles, so dropped ones use up no place.
    if (kept.size() == kMaxProfilesPerList) break;
    profile.id = std::string(trim(profile.id));
    profile.name = std::string(trim(profile.name));
    profile.protocol = std::string(trim(profile.protocol));
    profile.baseUrl = trimmed_base_url(profile.baseUrl);
    profile.keyConfigured = false;
    const bool usable = !profile.id.empty() && !profile.name.empty() && !profile.baseUrl.empty() &&
                        std::ranges::find(protocols, profile.protocol) != protocols.end();
    // Only kept profiles are compared, so the first usable one wins and an unusable one does not
    // block a later profile with the same id.
    const bool repeated =
        std::ranges::any_of(kept, [&](const ApiServiceProfile& earlier) { return earlier.id == profile.id; });
    if (usable && !repeated) kept.push_back(std::move(profile));
  }
  if (kept.empty()) {
    // The copy keeps the built-in id, name and protocol; only the address gives way to a non-blank
    // legacy URL.
    ApiServiceProfile fallback = builtin_profile;
    if (std::string legacy = trimmed_base_url(legacy_base_url); !legacy.empty()) fallback.baseUrl = std::move(legacy);
    kept.push_back(std::move(fallback));
  }
  return kept;
}

void normalize_active_api_service_id(std::string& active_id, const std::vector<ApiServiceProfile>& profiles) {
  active_id = std::string(trim(active_id));
  const bool named = std::ranges::any_of(profiles, [&](const ApiServiceProfile& p) { return p.id == active_id; });
  if (named) return;
  active_id = profiles.empty() ? std::string() : profiles.front().id;
}

void normalize_api_service_settings(AppSettings& settings) {
  for (const auto& list : kServiceLists) {
    // front() refers into a temporary vector that lives until this statement ends, which is long
    // enough because the fallback is copied from it.
    settings.*list.profiles =
        normalize_api_service_profiles(std::move(settings.*list.profiles), list.builtin_profiles().front(),
                                       settings.*list.legacy_base_url, protocols_of_category(list.category));
  }
  for (const auto& list : kServiceLists) normalize_active_api_service_id(settings.*list.active_id, settings.*list.profiles);
  for (const auto& list : kServiceLists) {
    const auto& profiles = settings.*list.profiles;
    const auto active = std::ranges::find_if(
        profiles, [&](const ApiServiceProfile& p) { return p.id == settings.*list.active_id; });
    // An empty list has no active profile, so its legacy URL stays as stored.
    if (active != profiles.end()) settings.*list.legacy_base_url = active->baseUrl;
  }
}

}  // namespace velmora
