#pragma once

// Earlier versions kept one API key instead of one per service: first a key shared by every account of the
// machine, later one per platform account. That key was issued by the built-in relay, so it moves only into
// saved services on the relay's own root, and only into those saved when it moves. This file also answers which
// saved services have a key: the flags the settings carry to the page.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/secrets.h"
#include "records/settings.h"

namespace velmora {

// Whether a key of an earlier version may travel to `base_url`: its API root (the normalised URL without a
// trailing "/v1") must be the built-in relay's.
bool legacy_key_may_reach(std::string_view base_url);

// The account's single key of an earlier version: the first of its own entries (seedance, openai, imageai) with
// a key, else the first shared entry with a key. Shared keys are taken over by the first account that asks: each
// one is copied into that account's entry of the same kind, then the shared entries are deleted.
Result<std::optional<std::string>> legacy_unified_api_key_for_session(SecretStore& secrets, std::string_view user_id);

// The ids of the saved services (video, text, then image; normalised, first place kept, at most 100) that have a
// key for the user: managed services always, the others when their entry holds one. On the way an older single
// key is copied into every saved service on the relay's root whose entry is empty (an existing key is never
// replaced), and then every older entry of the account is deleted, so a service saved later gets no copy.
// Keychain changes made before a failure stay.
Result<std::vector<std::string>> configured_service_ids_for_session(SecretStore& secrets, std::string_view user_id,
                                                                    const AppSettings& saved);

// Sets `keyConfigured` of every profile (managed ones always true) and the three per-category flags.
void apply_api_service_key_configuration(AppSettings& settings, const std::vector<std::string>& configured_ids);

// Both of the above over the settings' own services, for the settings handed to the page.
Status refresh_api_service_key_configuration(AppSettings& settings, SecretStore& secrets, std::string_view user_id);

}  // namespace velmora
