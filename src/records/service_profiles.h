#pragma once

// The records that say which model services the user can reach and which model serves which feature. They live
// inside the settings record; the rules that keep them in shape are in services/service_profiles.h.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/record.h"

namespace velmora {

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

}  // namespace velmora
