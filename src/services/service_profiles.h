#pragma once

// The records that say which model services the user can reach and which model serves which feature, and the
// rules that keep service ids and service lists in shape. The records live inside the settings record; the
// settings-level rules take the settings by reference.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/record.h"

namespace velmora {

struct AppSettings;

// One configured endpoint. Its key lives in the keychain under the service id, never here.
struct ApiServiceProfile {
  std::string id;
  std::string name;
  std::string baseUrl;
  std::string protocol;
  bool builtin = false;
  bool keyConfigured = false;

  friend bool operator==(const ApiServiceProfile&, const ApiServiceProfile&) = default;
};

// One model of the model library, bound to one profile.
struct AiModelRecord {
  std::string id;
  std::string serviceKind;
  std::string serviceId;
  std::string modelId;
  std::string name;
  std::string category;
  std::vector<std::string> capabilities;
  std::string source;
  std::optional<std::string> protocol;
  bool protocolExplicit = false;
  std::optional<double> pointsCost;

  friend bool operator==(const AiModelRecord&, const AiModelRecord&) = default;
};

// For one feature, the library records offered and the one used by default.
struct AiModelPool {
  std::string featureId;
  std::vector<std::string> modelIds;
  std::string defaultModelId;

  friend bool operator==(const AiModelPool&, const AiModelPool&) = default;
};

template <>
struct RecordSchema<ApiServiceProfile> {
  static constexpr std::string_view name = "ApiServiceProfile";
  static inline const auto fields = std::make_tuple(
      required("id", &ApiServiceProfile::id), required("name", &ApiServiceProfile::name),
      required("baseUrl", &ApiServiceProfile::baseUrl), required("protocol", &ApiServiceProfile::protocol),
      defaulted("builtin", &ApiServiceProfile::builtin), defaulted("keyConfigured", &ApiServiceProfile::keyConfigured));
};

template <>
struct RecordSchema<AiModelRecord> {
  static constexpr std::string_view name = "AiModelRecord";
  static inline const auto fields = std::make_tuple(
      required("id", &AiModelRecord::id), required("serviceKind", &AiModelRecord::serviceKind),
      required("serviceId", &AiModelRecord::serviceId), required("modelId", &AiModelRecord::modelId),
      required("name", &AiModelRecord::name), required("category", &AiModelRecord::category),
      defaulted("capabilities", &AiModelRecord::capabilities), required("source", &AiModelRecord::source),
      defaulted("protocol", &AiModelRecord::protocol), defaulted("protocolExplicit", &AiModelRecord::protocolExplicit),
      defaulted("pointsCost", &AiModelRecord::pointsCost));
};

template <>
struct RecordSchema<AiModelPool> {
  static constexpr std::string_view name = "AiModelPool";
  static inline const auto fields =
      std::make_tuple(required("featureId", &AiModelPool::featureId), defaulted("modelIds", &AiModelPool::modelIds),
                      defaulted("defaultModelId", &AiModelPool::defaultModelId));
};

// ---- service ids ----

// Ids of the maker's managed channel start with this; they never have a keychain entry of their own.
inline constexpr std::string_view kManagedServiceIdPrefix = "velmora-default-";

// The one rule for a service id coming from anywhere: trimmed, non-empty, at most 256 characters, no control
// characters. Letter case is kept; ids compare byte for byte.
Result<std::string> normalize_service_id(std::string_view id);

// Each id normalised in order, repeats dropped (the first stays), at most 100 distinct ids.
Result<std::vector<std::string>> normalized_unique_service_ids(const std::vector<std::string>& ids);

// The identity of one saved service as the ledger keeps it.
struct ApiServiceCredentialTarget {
  std::string category;  // "video", "text" or "image"
  std::string baseUrl;   // trimmed, without trailing "/"
  std::string protocol;  // trimmed

  friend bool operator==(const ApiServiceCredentialTarget&, const ApiServiceCredentialTarget&) = default;
};

using ApiServiceLedger = std::map<std::string, ApiServiceCredentialTarget>;

// Every stored profile id as stored: video list, then text, then image.
std::vector<std::string> all_api_service_ids(const AppSettings& settings);

// True when the id is one of the stored profile ids or the ledger remembers it.
bool is_known_api_service_id(const AppSettings& settings, const ApiServiceLedger& ledger, std::string_view id);

// The identity of every stored profile keyed by its normalised id; an id used twice across the three lists is
// refused.
Result<ApiServiceLedger> api_service_credential_targets(const AppSettings& settings);

// ---- normalisation ----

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
