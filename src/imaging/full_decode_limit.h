#pragma once

// A full decode of an outside picture may take up to 512 MiB of pixels (DecodeLimits). Commands that run many
// requests at once (a storyboard's ten frames, several edits started together) must not hold that many of them
// at the same time, so every full decode of the image commands takes one of a few slots shared by the whole
// program, and gives it back once the picture has been reduced to what the command keeps.

#include <cstddef>
#include <string_view>
#include <type_traits>

#include "imaging/image.h"
#include "imaging/image_codec.h"

namespace velmora {

inline constexpr std::ptrdiff_t kConcurrentFullDecodes = 2;

// Waits for a slot and keeps it while alive. A thread that holds one already does not wait for a second: it
// could never get one while all the others wait for it.
class FullDecodeSlot {
 public:
  FullDecodeSlot();
  ~FullDecodeSlot();
  FullDecodeSlot(const FullDecodeSlot&) = delete;
  FullDecodeSlot& operator=(const FullDecodeSlot&) = delete;

 private:
  bool counted_ = false;
};

// Decodes `bytes` as an upload (orientation applied) inside a slot and answers what `keep` makes of the picture;
// the full picture is gone before the slot is given back.
template <class Keep>
auto with_full_decode(std::string_view bytes, Keep&& keep) -> CodecResult<std::invoke_result_t<Keep, Image&&>> {
  FullDecodeSlot slot;
  CodecResult<Image> decoded = decode_upload_image(bytes);
  if (!decoded) return std::unexpected(decoded.error());
  return keep(std::move(*decoded));
}

}  // namespace velmora
