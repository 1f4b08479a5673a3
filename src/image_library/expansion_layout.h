#pragma once

// Extending an image outward from a frame the page draws: the frame scaled to what the model takes, the light
// grey layout image with the original placed on it (a private temporary PNG), the prompt that explains the
// layout, the images sent, and the checks of a layout the page has built itself.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/record.h"
#include "imaging/image.h"
#include "records/media_reference.h"

namespace velmora {

// Where the image sits on the enlarged canvas, in pixels of the image. Read as an object or as the four numbers
// in this order.
struct ImageExpansionOptions {
  std::uint32_t canvasWidth = 0;
  std::uint32_t canvasHeight = 0;
  std::uint32_t imageX = 0;
  std::uint32_t imageY = 0;
};

template <>
struct RecordSchema<ImageExpansionOptions> {
  static constexpr std::string_view name = "ImageExpansionOptions";
  static inline const auto fields = std::make_tuple(
      required("canvasWidth", &ImageExpansionOptions::canvasWidth),
      required("canvasHeight", &ImageExpansionOptions::canvasHeight),
      required("imageX", &ImageExpansionOptions::imageX), required("imageY", &ImageExpansionOptions::imageY));
};

// The longest side the model takes for an expansion.
std::uint32_t expansion_max_edge(std::string_view model, std::string_view resolution);

// The frame as sent: canvas W × H with the image of iw × ih at (x, y).
struct ExpansionGeometry {
  std::uint32_t canvas_width = 0;
  std::uint32_t canvas_height = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t image_width = 0;
  std::uint32_t image_height = 0;

  bool image_inside() const;
  friend bool operator==(const ExpansionGeometry&, const ExpansionGeometry&) = default;
};

// The frame scaled down (never up) so that no side of the canvas or the image exceeds `max_edge`; sides
// rounded half away from zero, never below one pixel.
ExpansionGeometry scale_expansion_frame(const ImageExpansionOptions& frame, std::uint32_t image_width,
                                        std::uint32_t image_height, std::uint32_t max_edge);

// Whether the model also receives the unexpanded image after the layout.
enum class ExpansionInputs { LayoutOnly, LayoutAndSource };
ExpansionInputs expansion_inputs(std::string_view model);

std::string expansion_request_prompt(std::string_view prompt, const ExpansionGeometry& geometry,
                                     ExpansionInputs inputs);

// The layout first (the canvas the prompt's coordinates refer to), then the source unless the model takes one image.
std::vector<MediaReference> expansion_upload_references(const MediaReference& source, const MediaReference& layout,
                                                        std::string_view model);

// The stem of a reference's name (its last extension removed), or "参考图片" when there is none or it is not UTF-8.
std::string reference_stem(const MediaReference& reference);

// A file of our own in the system's temporary folder, created new (never an existing name or link), readable
// by this user only, and removed when this object goes, on every way out of the command.
class PrivateTemporaryFile {
 public:
  static Result<PrivateTemporaryFile> create(std::string_view name, std::string_view bytes);
  PrivateTemporaryFile(PrivateTemporaryFile&& other) noexcept;
  PrivateTemporaryFile& operator=(PrivateTemporaryFile&& other) noexcept;
  ~PrivateTemporaryFile();
  const std::filesystem::path& path() const { return path_; }
  // Removes the file now; a failed removal is ignored.
  void remove();

 private:
  explicit PrivateTemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

struct PreparedExpansion {
  MediaReference layout;
  PrivateTemporaryFile file;
  std::string prompt;
  ExpansionGeometry geometry;
  Image placed;  // the image as drawn on the layout (scaled), for a merge over the model's answer
};

Result<PreparedExpansion> prepare_expansion_reference(const MediaReference& source,
                                                      const ImageExpansionOptions& frame, std::string_view model,
                                                      std::string_view resolution, std::string_view prompt);

// A context outpaint's layout image, generation mask and whole source image, checked before they are sent.
Status validate_expansion_context(std::string_view model, std::span<const MediaReference> references);

// The bytes of a reference's file, for a path that comes from the page.
Result<std::string> read_reference_file(const MediaReference& reference);

}  // namespace velmora
