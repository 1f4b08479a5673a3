/*
 * Compares three maps keyed by service id (the stored rows, the targets of the previous settings
 * and those of the next) and either refuses a save or returns the full map to store. A save reads
 * the rows, prepares the new map, then writes it; preparing touches no database, so a refusal
 * there leaves the table as it was. The check of managed profiles works on the two settings alone
 * and needs no ledger.
 */
#include "services/identity_ledger.h"

#include <algorithm>

#include "core/text.h"
#include "services/model_resolution.h"
#include "services/service_lists.h"

namespace velmora {
namespace {

std::string with_service_id(std::string_view before, std::string_view id, std::string_view after) {
  return std::string(before) + std::string(id) + std::string(after);
}

// Rows of earlier versions may carry blanks or a trailing "/" that today's writer leaves off.
bool same_identity(const ApiServiceCredentialTarget& row, const ApiServiceCredentialTarget& target) {
  return row.category == target.category && trimmed_base_url(row.baseUrl) == target.baseUrl &&
         trim(row.protocol) == target.protocol;
}

// Points into the caller's vector, so the result holds only while that vector is unchanged; null
// when no id is equal.
const ApiServiceProfile* find_profile(const std::vector<ApiServiceProfile>& profiles, std::string_view id) {
  const auto found = std::ranges::find(profiles, id, &ApiServiceProfile::id);
  return found == profiles.end() ? nullptr : &*found;
}

}  // namespace

Result<ApiServiceLedger> read_api_service_identity_ledger(Database& local) {
  ApiServiceLedger ledger;
  auto rows = VL_TRY(local.prepare("SELECT service_id, category, base_url, protocol FROM api_service_identities"));
  VL_TRY_STATUS(rows.for_each_row([&](const Row& row) -> Status {
    std::string id = VL_TRY(row.get<std::string>(0));
    ledger.insert_or_assign(std::move(id), ApiServiceCredentialTarget{.category = VL_TRY(row.get<std::string>(1)),
                                                                      .baseUrl = VL_TRY(row.get<std::string>(2)),
                                                                      .protocol = VL_TRY(row.get<std::string>(3))});
    return {};
  }));
  return ledger;
}

Status write_api_service_identity_ledger(Database& local, const ApiServiceLedger& rows) {
  auto upsert = VL_TRY(local.prepare(
      "INSERT INTO api_service_identities (service_id, category, base_url, protocol) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT(service_id) DO UPDATE SET category = excluded.category, base_url = excluded.base_url, "
      "protocol = excluded.protocol"));
  for (const auto& [id, target] : rows) {
    VL_TRY_STATUS(upsert.bind_all(id, target.category, target.baseUrl, target.protocol));
    VL_TRY_STATUS(upsert.run());
    // One prepared statement serves every row, and SQLite refuses new bindings on it until it is
    // reset.
    VL_TRY_STATUS(upsert.reset());
  }
  return {};
}

Result<ApiServiceLedger> prepare_api_service_identity_ledger(const ApiServiceLedger& ledger,
                                                             const AppSettings& previous, const AppSettings& next) {
  const auto previous_targets = VL_TRY(api_service_credential_targets(previous));
  const auto next_targets = VL_TRY(api_service_credential_targets(next));
  // Starting from a full copy is what keeps the rows of deleted services in the result.
  ApiServiceLedger rows = ledger;

  for (const auto& [id, target] : previous_targets) {
    const auto row = ledger.find(id);
    if (row == ledger.end()) {
      rows.emplace(id, target);
    } else if (!same_identity(row->second, target)) {
      return fail_message(with_service_id("API 服务“", id, "”的端点身份与已保存记录冲突，已拒绝保存。"));
    }
  }

  for (const auto& [id, target] : next_targets) {
    // An id in the previous settings may change its address and protocol. Its row was matched or
    // added above, so only the category is left to check.
    if (const auto kept = previous_targets.find(id); kept != previous_targets.end()) {
      if (kept->second.category != target.category) {
        return fail_message(with_service_id("API 服务“", id, "”的服务类型不可修改；请新增服务配置。"));
      }
    } else if (const auto row = ledger.find(id); row != ledger.end() && !same_identity(row->second, target)) {
      return fail_message(
          with_service_id("API 服务“", id, "”已被删除，不能使用该 ID 创建不同的地址、协议或服务类型。"));
    }
    // Replaces a matching row too, so one stored with a trailing "/" is rewritten in normalised
    // form.
    rows.insert_or_assign(id, target);
  }
  return rows;
}

Status validate_managed_default_profiles(const AppSettings& previous, const AppSettings& next,
                                         const std::optional<std::string>& managed_base_url) {
  for (const auto& list : kServiceCategoryLists) {
    const ApiServiceProfile* before = find_profile(previous.*list.profiles, list.managed_id);
    if (before && !find_profile(next.*list.profiles, list.managed_id)) return fail_message("默认渠道不可删除。");

    for (const auto& profile : next.*list.profiles) {
      if (!is_managed_service_id(profile.id)) continue;
      // The address already saved wins over the current platform address. For a new profile
      // without a platform address this stays empty, which makes `exact` false.
      const std::optional<std::string> fixed_base_url =
          before ? std::optional<std::string>(before->baseUrl) : managed_base_url;
      const bool exact = profile.id == list.managed_id && profile.name == "默认" &&
                         profile.protocol == list.managed_protocol && profile.builtin && fixed_base_url &&
                         profile.baseUrl == *fixed_base_url;
      if (!exact) return fail_message(std::string(kManagedServiceUnchangeable));
    }
  }
  return {};
}

}  // namespace velmora
