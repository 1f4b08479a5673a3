/*
 * Turns a parsed model-list answer into ids: locate the array, take an id from each element,
 * filter, then sort. The helpers return pointers into the caller's answer, so no id is copied
 * before it is trimmed.
 */
#include "services/discovered_models.h"

#include <algorithm>
#include <unordered_set>

#include "core/json_pointer.h"
#include "core/text.h"

namespace velmora {
namespace {

const Json* model_list(const Json& answer) {
  if (answer.is_array()) return &answer;
  if (!answer.is_object()) return nullptr;
  // The first array found ends the search even when it is empty: {"data":[],"models":["a"]} gives
  // no ids. An object under "data" is passed over here and searched by the pointers below.
  for (const char* member : {"data", "models"}) {
    const auto found = answer.find(member);
    if (found != answer.end() && found->is_array()) return &*found;
  }
  for (std::string_view pointer : {"/data/models", "/data/items", "/result/models", "/result/data"}) {
    const Json* found = json_pointer_value(answer, pointer);
    if (found != nullptr && found->is_array()) return found;
  }
  return nullptr;
}

// The id of one element: the string itself, or the first of an object's id members that holds a string.
const std::string* element_id(const Json& element) {
  if (element.is_string()) return &element.get_ref<const std::string&>();
  if (!element.is_object()) return nullptr;
  // The type alone decides: {"id":7,"name":"x"} gives "x", but a blank "id" string is taken, and
  // the caller then drops the element whatever "model" holds.
  for (const char* member : {"id", "model", "modelId", "name"}) {
    const auto found = element.find(member);
    if (found != element.end() && found->is_string()) return &found->get_ref<const std::string&>();
  }
  return nullptr;
}

}  // namespace

bool model_id_case_blind_less(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // Compared as unsigned because a signed char would put non-ASCII bytes before the ASCII ones.
    return static_cast<unsigned char>(to_ascii_lowercase(x)) < static_cast<unsigned char>(to_ascii_lowercase(y));
  });
}

bool model_id_order(const std::string& a, const std::string& b) {
  if (model_id_case_blind_less(a, b)) return true;
  if (model_id_case_blind_less(b, a)) return false;
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

std::vector<std::string> discovered_model_ids(const Json& answer) {
  std::vector<std::string> ids;
  const Json* list = model_list(answer);
  if (list == nullptr) return ids;
  std::unordered_set<std::string> taken;
  for (const Json& element : *list) {
    if (ids.size() == kMaxDiscoveredModelIds) break;
    const std::string* raw = element_id(element);
    if (raw == nullptr) continue;
    std::string id(trim(*raw));
    // The insert stands last so that it runs just for ids that passed the other tests; a false
    // `second` marks a repeat.
    if (id.empty() || code_point_count(id) > kMaxDiscoveredModelIdLength || !taken.insert(id).second) continue;
    ids.push_back(std::move(id));
  }
  std::sort(ids.begin(), ids.end(), model_id_order);
  return ids;
}

}  // namespace velmora
