#pragma once

// The shape every read of the settings gives the three service lists: trimmed fields, no unusable or repeated
// profile, at most twenty per list, the built-in service when nothing usable is left, and an active id that names
// a listed service.

#include <string>
#include <string_view>
#include <vector>

#include "records/service_profiles.h"

namespace velmora {

struct AppSettings;

// A base URL as every comparison of this program sees it: trimmed, then every trailing "/" removed.
std::string trimmed_base_url(std::string_view base_url);

// Trims the profiles, drops the unusable and repeated ones, keeps at most 20; a list left with none becomes
// the category's built-in profile pointed at the legacy base URL. An empty list stays empty.
std::vector<ApiServiceProfile> normalize_api_service_profiles(std::vector<ApiServiceProfile> profiles,
                                                              const ApiServiceProfile& builtin_profile,
                                                              std::string_view legacy_base_url,
                                                              const std::vector<std::string_view>& protocols);

// Points the active id at a profile of the list: itself when it names one (trimmed), else the first profile,
// else "".
void normalize_active_api_service_id(std::string& active_id, const std::vector<ApiServiceProfile>& profiles);

// Brings the three service lists, the three active ids and the three legacy base URLs into their normal form.
void normalize_api_service_settings(AppSettings& settings);

}  // namespace velmora
