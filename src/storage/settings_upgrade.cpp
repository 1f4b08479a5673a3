/*
 * Turns the stored settings text into a record, filling in absent service lists first. The filling
 * works on the parsed JSON object, where an absent key still differs from a null or empty one, and
 * read_settings_value then decodes the completed object.
 */
#include "storage/settings_upgrade.h"

#include "core/text.h"
#include "storage/service_list_shape.h"

namespace velmora {
namespace {

struct ServiceListUpgrade {
  std::string_view list_key;
  std::string_view legacy_base_url_key;
  std::vector<ApiServiceProfile> (*builtin_profiles)();
};

constexpr ServiceListUpgrade kUpgrades[] = {
    {"videoApiServices", "apiBaseUrl", &default_video_api_services},
    {"promptApiServices", "openAiBaseUrl", &default_prompt_api_services},
    {"imageApiServices", "imageAiBaseUrl", &default_image_api_services},
};

void insert_missing_service_lists(Json& object) {
  for (const auto& upgrade : kUpgrades) {
    // A list that is there in any form, null included, is left to the record reader.
    if (object.contains(upgrade.list_key)) continue;
    // front() needs a built-in list with at least one profile. Everything except baseUrl stays as
    // built in.
    ApiServiceProfile profile = upgrade.builtin_profiles().front();
    const auto legacy = object.find(upgrade.legacy_base_url_key);
    if (legacy != object.end() && legacy->is_string() && !is_blank(legacy->get_ref<const std::string&>())) {
      profile.baseUrl = trimmed_base_url(legacy->get_ref<const std::string&>());
    }
    object[std::string(upgrade.list_key)] = Json::array({encode_json(profile)});
  }
}

}  // namespace

Result<AppSettings> parse_stored_settings(std::string_view text) {
  Json value = VL_TRY(parse_json(text));
  // Other JSON kinds pass through unchanged, so the record reader words their refusal.
  if (value.is_object()) insert_missing_service_lists(value);
  auto settings = read_settings_value(value);
  if (!settings) return fail(AppError::DataFormat(std::move(settings).error()));
  return std::move(*settings);
}

}  // namespace velmora
