#pragma once

// A PNG the page composed itself (a layer editor's flattened image, mask or sketch) kept as a local file in
// "图层合成", so later commands can take it as an ordinary image reference. Nothing is archived.

#include <string_view>

#include "core/error.h"
#include "records/media_reference.h"
#include "storage/database_state.h"

namespace velmora {

// `cleaned_name` is the page's wished name already made safe as a file name.
Result<MediaReference> save_canvas_composite_image(DatabaseState& databases, std::string_view data_url,
                                                   std::string_view cleaned_name);

}  // namespace velmora
