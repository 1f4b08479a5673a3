#pragma once

// The rules that keep service ids and service lists in shape. The records themselves are in
// records/service_profiles.h; the settings-level rules take the settings by reference.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/record.h"
#include "records/service_profiles.h"
#include "storage/service_list_shape.h"

namespace velmora {

struct AppSettings;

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

}  // namespace velmora
