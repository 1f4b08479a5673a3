/*
 * Brings service ids and the three service lists of the settings into a comparable form. Id
 * queries and credential targets both pass each id through normalize_service_id, and the first bad
 * id fails the whole call. The two remaining functions work on ids exactly as stored. No state is
 * kept between calls, and the lists are walked in the order of kServiceCategoryLists.
 */
#include "services/service_profiles.h"

#include <algorithm>
#include <set>

#include "core/text.h"
#include "services/service_lists.h"
#include "records/settings.h"

namespace velmora {
namespace {

constexpr std::size_t kMaxServiceIdLength = 256;
constexpr std::size_t kMaxServiceIdsPerQuery = 100;

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

}  // namespace

Result<std::string> normalize_service_id(std::string_view id) {
  const std::string_view trimmed = trim(id);
  if (trimmed.empty()) return fail_message("API 服务 ID 不能为空。");
  std::size_t length = 0;
  for (std::size_t at = 0; at < trimmed.size();) {
    const Utf8Step step = decode_utf8_step(trimmed, at);
    // The test order matters: malformed UTF-8 is refused before its code point is looked at. The
    // length counts code points, not bytes, so 256 three-byte characters (768 bytes) pass and a
    // 257th character fails.
    if (!step.well_formed || is_control(step.code_point) || ++length > kMaxServiceIdLength) {
      return fail_message("API 服务 ID 无效。");
    }
    at += step.length;
  }
  return std::string(trimmed);
}

Result<std::vector<std::string>> normalized_unique_service_ids(const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  std::set<std::string, std::less<>> seen;
  for (const auto& raw : ids) {
    std::string id = VL_TRY(normalize_service_id(raw));
    if (seen.contains(id)) continue;
    // Checked after the repeat test, so a repeat is still accepted once 100 distinct ids are held;
    // only a 101st distinct id is refused.
    if (out.size() == kMaxServiceIdsPerQuery) return fail_message("一次查询的 API 服务过多。");
    seen.insert(id);
    out.push_back(std::move(id));
  }
  return out;
}

std::vector<std::string> all_api_service_ids(const AppSettings& settings) {
  std::vector<std::string> ids;
  for (const auto& list : kServiceCategoryLists) {
    for (const auto& profile : settings.*list.profiles) ids.push_back(profile.id);
  }
  return ids;
}

bool is_known_api_service_id(const AppSettings& settings, const ApiServiceLedger& ledger, std::string_view id) {
  const auto ids = all_api_service_ids(settings);
  return std::ranges::find(ids, id) != ids.end() || ledger.contains(std::string(id));
}

Result<ApiServiceLedger> api_service_credential_targets(const AppSettings& settings) {
  ApiServiceLedger targets;
  for (const auto& list : kServiceCategoryLists) {
    for (const auto& profile : settings.*list.profiles) {
      std::string id = VL_TRY(normalize_service_id(profile.id));
      // Keys are already normalised here, so " shared " in one list and "shared" in another
      // collide, as do two such ids within one list.
      const auto [slot, inserted] = targets.try_emplace(
          std::move(id), ApiServiceCredentialTarget{.category = std::string(list.category),
                                                    .baseUrl = trimmed_base_url(profile.baseUrl),
                                                    .protocol = std::string(trim(profile.protocol))});
      if (!inserted) return fail_message("API 服务 ID 必须在视频、文本和图像服务中保持唯一。");
    }
  }
  return targets;
}

}  // namespace velmora
