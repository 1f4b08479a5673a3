/*
 * Rebuilds a value recursively with each object's members sorted; arrays keep their element order
 * and scalars are copied.
 */
#include "core/json_order.h"

#include <algorithm>
#include <string>
#include <vector>

namespace velmora {

Json with_sorted_keys(const Json& value) {
  if (value.is_array()) {
    Json sorted = Json::array();
    for (const Json& element : value) sorted.push_back(with_sorted_keys(element));
    return sorted;
  }
  if (!value.is_object()) return value;
  std::vector<const std::string*> keys;
  for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(&it.key());
  // Sorting pointers avoids copying the keys; they stay valid because `value` is not changed.
  std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
  Json sorted = Json::object();
  for (const std::string* key : keys) sorted[*key] = with_sorted_keys(value.at(*key));
  return sorted;
}

}  // namespace velmora
