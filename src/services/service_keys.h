#pragma once

// The keys of the user's own model services. Each lives in one keychain entry per platform account and saved
// service, never in a database, the settings or the page. The managed services of the maker's channel have no
// entry: their key is the signed-in session's access token.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/secrets.h"
#include "records/platform_records.h"

namespace velmora {

// The keychain account of one service's key for one platform account: both ids in URL-safe Base64 without
// padding, so no id can make two pairs share a name. The service id is normalised first (its refusals pass on).
Result<std::string> service_secret_entry(std::string_view user_id, std::string_view service_id);

// The kinds of the single key that earlier versions kept, in the order they are read.
inline constexpr std::array<std::string_view, 3> kLegacyKeyKinds = {"seedance", "openai", "imageai"};

// "vl-ai-<user>-<kind>": one account's single key of an earlier version.
std::string legacy_account_key_entry(std::string_view user_id, std::string_view kind);
// "vl-ai-<kind>": the single key that the earliest versions shared between every account of the machine.
std::string legacy_shared_key_entry(std::string_view kind);

// The password of an entry trimmed of white space; a missing entry and a blank one both give none. A password
// that is not UTF-8 is a keychain failure, as any other.
Result<std::optional<std::string>> read_non_empty_password(SecretStore& secrets, std::string_view account);

// The key a request to `service_id` carries. A managed service gets the session's access token. Otherwise the
// service's own entry; failing that, the account's single key of an earlier version, but only for a request to
// the built-in relay that key was issued for (it is then also copied into the service's entry). Nothing found:
// the user is asked to configure a key.
Result<std::string> service_api_key_for_session(SecretStore& secrets, const PlatformSession& session,
                                                std::string_view service_id, std::string_view destination_base_url);

}  // namespace velmora
