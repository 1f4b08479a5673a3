#pragma once

// Model discovery: which model ids a saved service offers, read from its model-list endpoint with its own key,
// once per candidate protocol, merged into one sorted list for the user to pick from. Nothing is stored.

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "services/model_service_access.h"

namespace velmora {

// No model list is read beyond this many bytes.
inline constexpr std::size_t kModelListBodyLimit = 2u * 1024u * 1024u;

// The protocols whose model lists one discovery reads for a given (trimmed) protocol, in order; an automatic
// protocol tries every concrete protocol of its category. Empty for a protocol discovery does not serve.
std::vector<std::string_view> discovery_candidate_protocols(std::string_view protocol);

// Succeeds with every id any candidate found, whatever the others met; fails with the last candidate's error
// only when nothing was found.
Result<std::vector<std::string>> discover_service_models(const ModelServiceAccess& access, std::string_view service_id,
                                                         std::string_view base_url, std::string_view protocol,
                                                         std::string_view expected_account_id);

}  // namespace velmora
