#pragma once

// The model ids in a service's model-list answer. Services answer in many shapes (a bare list, "data",
// "models", lists a level deeper; ids as strings or as objects under several names); this finds the list and
// returns a clean, bounded, sorted set of ids.

#include <string>
#include <vector>

#include "core/json.h"

namespace velmora {

inline constexpr std::size_t kMaxDiscoveredModelIds = 500;
inline constexpr std::size_t kMaxDiscoveredModelIdLength = 256;  // code points

// At most the first 500 usable ids (trimmed, non-empty, at most 256 code points, no repeats) in answer order,
// then sorted by `model_id_order`. Never fails: an answer without a list gives none.
std::vector<std::string> discovered_model_ids(const Json& answer);

// The order users read model lists in: ASCII letters compared without case, byte by byte; ids equal that way
// are ordered by their exact bytes, so "A" comes before "a".
bool model_id_order(const std::string& a, const std::string& b);

// The same comparison without the tie-break on case; for merges that keep the order of finding.
bool model_id_case_blind_less(const std::string& a, const std::string& b);

}  // namespace velmora
