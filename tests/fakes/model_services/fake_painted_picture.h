#pragma once

// What an image model paints for an edit, as the fake answers when asked to answer "as asked": a picture of the
// size the request names (or of the sent picture's size when it names none) that visibly went through an edit.
//
// - The first sent picture is the canvas, scaled to the answer's size.
// - A second sent picture of the first one's size is a region mask: where it is light, the canvas is painted in
//   the flat edit colour, as an erase or an outward fill would replace it.
// - A lone picture sent with a prompt that names "#RRGGBB" colours is repainted pixel by pixel in the nearest
//   named colour, as a model asked for a flat colour map does; transparent pixels stay transparent.
// - Nothing sent: a flat picture in the edit colour.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::testing {

// The colour the fake paints into an edited region: bright enough to be seen in a screenshot.
inline constexpr std::uint8_t kFakeEditColour[3] = {0, 200, 80};

struct FakePictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// "1536x1024" as a size; none for "auto", ratios and anything else.
std::optional<FakePictureSize> fake_size_from_pixels(std::string_view text);
// "16:9" at "1K"/"2K"/"4K" (the longer side 1,024, 2,048 or 4,096; 1,024 when not given) with the exact ratio;
// none when the text is not a ratio.
std::optional<FakePictureSize> fake_size_from_ratio(std::string_view ratio, std::string_view image_size);

// The PNG the fake answers with; `size` none means the first sent picture's size (1,024 square without one).
// Pictures that do not decode are left out, as a model would ignore them.
std::string fake_painted_picture(const std::vector<std::string>& sent, std::string_view prompt,
                                 std::optional<FakePictureSize> size);

}  // namespace velmora::testing
