#pragma once

// Turns any raw record of a legacy library into a `VideoTask`, never failing. A record already in the stored
// form is taken almost as it is; any other is read key by key through fixed lists of the names older versions
// and other exporters used, first present key first, with the coercions each field needs.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "records/video_task.h"

namespace velmora::library_import {

using KeyList = std::initializer_list<std::string_view>;

// The value of the first key of the list present in an object; none for anything else.
const Json* direct(const Json& value, KeyList keys);

// The trimmed text of the first present key, when it is a string that is not blank.
std::optional<std::string> text_at(const Json& value, KeyList keys);

// As text_at, but a blank string is kept as it stands.
std::optional<std::string> path_string(const Json& value, KeyList keys);

// A finite number from a JSON number or from text such as "¥1,234.50".
std::optional<double> number(const Json& value);

// true, false, "1" / "yes" / "true", or a non-zero integer written as one; anything else is false.
bool bool_at(const Json& value, KeyList keys);

// The first direct cost key with a number, else the cost found in the nested objects that carry one.
std::optional<double> cost_at(const Json& value);

std::vector<MediaReference> imported_references(const Json& record);

// `index` is the record's position in its source; it only goes into an id made up for a record without one.
VideoTask normalize_task(const Json& record, std::size_t index);

}  // namespace velmora::library_import
