#pragma once

// A storyboard: one script and the images upstream of the node turned into 1 to 10 frames, each a request of
// its own to the storyboard's image model, all running at once. A frame that fails leaves the others standing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/record.h"
#include "image_library/canvas_image_generation.h"
#include "records/media_reference.h"

namespace velmora {

struct StoryboardRequest {
  std::vector<MediaReference> references;
  std::string prompt;
  std::uint8_t count = 0;
  std::string size;
  std::string resolution;
  std::optional<std::string> model;
  std::optional<std::string> modelRecordId;
};

struct StoryboardImagesResult {
  std::vector<MediaReference> images;  // the frames that succeeded, in frame order
  std::vector<std::string> failures;   // "第 k 张：<reason>", in frame order

  friend bool operator==(const StoryboardImagesResult&, const StoryboardImagesResult&) = default;
};

template <>
struct RecordSchema<StoryboardImagesResult> {
  using R = StoryboardImagesResult;
  static constexpr std::string_view name = "StoryboardImagesResult";
  static inline const auto fields = std::make_tuple(required("images", &R::images), required("failures", &R::failures));
};

inline constexpr std::uint8_t kMaxStoryboardFrames = 10;

// The script with the sentence that asks for frame `frame`.
std::string storyboard_frame_prompt(std::string_view script, std::uint32_t frame);

// The outcomes of frames 1, 2, ... in that order; fails with the first failure line when no frame succeeded.
Result<StoryboardImagesResult> collect_storyboard_results(std::vector<Result<MediaReference>> outcomes);

Result<StoryboardImagesResult> generate_storyboard_images(const ImageGenerationServices& services,
                                                          const StoryboardRequest& request);

}  // namespace velmora
