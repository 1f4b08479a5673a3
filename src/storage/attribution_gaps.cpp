#include "storage/attribution_gaps.h"

#include "core/text.h"

namespace velmora {
namespace {

// The code points `is_blank` trims, as an SQL list. Blank text is empty or starts with one of them.
std::string white_space_code_points() {
  std::string list;
  for (char32_t c = 0; c <= 0x3000; ++c) {
    if (!is_white_space(c)) continue;
    if (!list.empty()) list += ", ";
    list += std::to_string(static_cast<unsigned>(c));
  }
  return list;
}

// A member that is missing, null, empty or starts with white space. A member that is no string at all does not
// read as the record, so whether it counts does not matter.
std::string may_be_blank(std::string_view key) {
  return "coalesce(unicode(json_extract(json, '$." + std::string(key) + "')) IN (" + white_space_code_points() +
         "), 1)";
}

}  // namespace

const std::string& may_lack_service_attribution_sql() {
  // CASE keeps the JSON functions away from rows they would fail on: SQLite refuses BLOBs and malformed text
  // with an error, which inside an index would fail the write of the row.
  static const std::string condition = "CASE WHEN typeof(json) <> 'text' THEN 0 WHEN NOT json_valid(json) THEN 1 ELSE " +
                                       may_be_blank("apiServiceId") + " OR " + may_be_blank("apiBaseUrl") + " END";
  return condition;
}

}  // namespace velmora
