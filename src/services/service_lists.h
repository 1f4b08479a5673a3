#pragma once

// The three service lists of the settings, each with the category it serves and the one managed service of the
// maker's channel that may stand in it. Code that walks every list, or picks a list by category, uses this table.

#include <string_view>
#include <vector>

#include "services/protocols.h"
#include "services/service_profiles.h"
#include "records/settings.h"

namespace velmora {

struct ServiceCategoryList {
  std::string_view category;
  std::vector<ApiServiceProfile> AppSettings::*profiles;
  std::string_view managed_id;
  std::string_view managed_protocol;
};

inline constexpr ServiceCategoryList kServiceCategoryLists[] = {
    {category::kVideo, &AppSettings::videoApiServices, "velmora-default-video", protocol::kAutoVideo},
    {category::kText, &AppSettings::promptApiServices, "velmora-default-text", protocol::kAutoChat},
    {category::kImage, &AppSettings::imageApiServices, "velmora-default-image", protocol::kAutoImage},
};

// The refusal of any change to a managed service: its key, its profile.
inline constexpr std::string_view kManagedServiceUnchangeable = "默认渠道不可修改。";

// The list of "video", "text" or "image"; none for any other category.
inline const ServiceCategoryList* service_category_list(std::string_view category) {
  for (const auto& list : kServiceCategoryLists) {
    if (list.category == category) return &list;
  }
  return nullptr;
}

}  // namespace velmora
