#pragma once

// Older versions stored one base URL per kind of service and no service lists. Before the stored text is
// decoded, each missing list is made from the built-in profile of its kind pointed at the stored base URL; the
// rest of the old forms is brought up to date by the normalisation that follows every read.

#include <string_view>

#include "core/error.h"
#include "records/settings.h"

namespace velmora {

// The stored text of the settings row as a record, not yet normalised. Any failure is DataFormat.
Result<AppSettings> parse_stored_settings(std::string_view text);

}  // namespace velmora
