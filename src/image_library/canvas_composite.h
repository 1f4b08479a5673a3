#pragma once

// A PNG the page composed itself (a layer editor's flattened image, mask or sketch) kept as a local file in
// "图层合成", so later commands can take it as an ordinary image reference. Nothing is archived.

#include <cstddef>
#include <string_view>

#include "core/error.h"
#include "records/media_reference.h"
#include "storage/database_state.h"

namespace velmora {

// `cleaned_name` is the page's wished name already made safe as a file name.
Result<MediaReference> save_canvas_composite_image(DatabaseState& databases, std::string_view data_url,
                                                   std::string_view cleaned_name);

// The same for a composite that arrived as its own bytes rather than as a data URL: the same checks of size and
// format, the same file and answer.
Result<MediaReference> save_canvas_composite_bytes(DatabaseState& databases, std::string_view bytes,
                                                   std::string_view cleaned_name);

// The largest composite taken, in bytes.
inline constexpr std::size_t kMaxCompositeBytes = 32u * 1024u * 1024u;

// The refusals of a composite, whichever way it arrived.
inline constexpr std::string_view kCompositeNotPngText = "合成结果必须是 PNG 图片。";
inline constexpr std::string_view kCompositeSizeText = "合成图片为空或超过 32MB。";
inline constexpr std::string_view kCompositeFormatText = "合成图片数据格式无效。";

}  // namespace velmora
