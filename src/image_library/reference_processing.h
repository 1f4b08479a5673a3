#pragma once

// Turning one image reference into a new, edited image through an image model: a plain edit, a layer editor AI
// action on a region, an expansion from a frame, or an expansion whose layout the page built. Every kind ends
// as a new file in "AI 图片处理", a reference that remembers what it was made from, and a work in the library.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "image_library/canvas_image_generation.h"
#include "image_library/expansion_layout.h"
#include "image_library/layer_ai.h"
#include "records/media_reference.h"

namespace velmora {

struct ReferenceProcessingRequest {
  MediaReference reference;
  std::optional<std::vector<MediaReference>> references;
  std::string prompt;
  std::string size;
  std::string resolution;
  std::optional<std::string> model;
  std::optional<std::string> modelRecordId;
  std::optional<ImageExpansionOptions> expansion;
  std::optional<std::string> archivePrompt;
  std::optional<LayerAiAction> layerAiAction;
  std::optional<bool> outpaintContext;
};

// Expansions (from a frame or from the page's layout) start a new history; edits continue the old one.
enum class EditedImageKind { Edit, Expansion };

// At most this many earlier versions travel with an edited image.
inline constexpr std::size_t kMaxEditHistory = 10;

// The history of an image edited from `reference`: its own history, then `reference` itself, the oldest
// entry dropped once when ten were there already.
std::vector<ImageEditSnapshot> edited_image_history(const MediaReference& reference);

// Writes `bytes` as "<stem>-<AI扩图|AI编辑>-<UTC second>-<8 hex>.<ext>" in "<output>/AI 图片处理".
Result<MediaReference> save_edited_reference_image(const MediaReference& reference, const std::string& bytes,
                                                   const std::filesystem::path& output_directory,
                                                   EditedImageKind kind);

Result<MediaReference> process_reference_image(const ImageGenerationServices& services,
                                               const ReferenceProcessingRequest& request);

}  // namespace velmora
