/*
 * Paints a predictable PNG from the pictures, prompt and size of a request, so a test can tell
 * from the pixels what was sent. The first picture that decodes is the canvas and is scaled to the
 * target size before any painting. A second picture of the same size then acts as a mask for the
 * edit colour, while a lone picture is redrawn in the colours its prompt names. With no usable
 * picture the result is a flat field of the edit colour.
 */
#include "fakes/model_services/fake_painted_picture.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "imaging/image_codec.h"

namespace velmora::testing {
namespace {

std::optional<std::uint32_t> number(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is not a digit, so the end check rejects "12px".
  // Zero is refused so that no side of a size or ratio can be zero.
  if (error != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> split_pair(std::string_view text, char separator) {
  // Splits at the first separator; in "1x2x3" the second part is "2x3", which number rejects.
  const auto at = text.find(separator);
  if (at == std::string_view::npos) return std::nullopt;
  const auto first = number(text.substr(0, at));
  const auto second = number(text.substr(at + 1));
  if (!first || !second) return std::nullopt;
  return std::pair{*first, *second};
}

// Nearest-neighbour scaling: the flat regions a test looks at keep their exact colours.
Image scaled(const Image& image, FakePictureSize size) {
  Image out = filled_image(size.width, size.height, 0, ColourType::Rgba);
  for (std::uint32_t y = 0; y < size.height; ++y) {
    // The product is formed in 64 bits because two 32-bit sides could overflow. Rounding down
    // keeps the source index in range: scaling 2 pixels to 4 reads 0, 0, 1, 1.
    const std::uint32_t sy = static_cast<std::uint32_t>(std::uint64_t{y} * image.height / size.height);
    for (std::uint32_t x = 0; x < size.width; ++x) {
      const std::uint32_t sx = static_cast<std::uint32_t>(std::uint64_t{x} * image.width / size.width);
      std::copy_n(image.rgba.begin() + static_cast<std::ptrdiff_t>(image.offset(sx, sy)), 4,
                  out.rgba.begin() + static_cast<std::ptrdiff_t>(out.offset(x, y)));
    }
  }
  return out;
}

void paint_edit_colour(std::uint8_t* pixel) {
  std::copy_n(kFakeEditColour, 3, pixel);
  // Makes the pixel opaque even where the canvas was transparent.
  pixel[3] = 255;
}

// The "#RRGGBB" colours a prompt names, each once, in order.
std::vector<std::array<std::uint8_t, 3>> named_colours(std::string_view prompt) {
  std::vector<std::array<std::uint8_t, 3>> colours;
  for (auto hash = prompt.find('#'); hash != std::string_view::npos; hash = prompt.find('#', hash + 1)) {
    // A colour needs six characters after the '#'; any later '#' has even fewer left, so the
    // search can end.
    if (hash + 7 > prompt.size()) break;
    std::uint32_t value = 0;
    const char* first = prompt.data() + hash + 1;
    const auto [end, error] = std::from_chars(first, first + 6, value, 16);
    // Fewer than six hex digits, as in "#12G456", skips this '#' and goes on to the next.
    if (error != std::errc() || end != first + 6) continue;
    const std::array<std::uint8_t, 3> colour{static_cast<std::uint8_t>(value >> 16),
                                             static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    if (std::ranges::find(colours, colour) == colours.end()) colours.push_back(colour);
  }
  return colours;
}

// Needs at least one colour, since the nearest one is dereferenced unchecked.
void repaint_in_nearest(Image& image, const std::vector<std::array<std::uint8_t, 3>>& colours) {
  for (std::size_t at = 0; at < image.rgba.size(); at += 4) {
    std::uint8_t* pixel = image.rgba.data() + at;
    // Nearly clear pixels become fully clear and the rest fully opaque, so no partial transparency
    // remains.
    if (pixel[3] <= 15) {
      pixel[3] = 0;
      continue;
    }
    const auto distance = [&](const std::array<std::uint8_t, 3>& colour) {
      int sum = 0;
      for (int c = 0; c < 3; ++c) sum += (pixel[c] - colour[c]) * (pixel[c] - colour[c]);
      return sum;
    };
    // Squared RGB distance: for pixel (200, 30, 30), red FF0000 scores 4825 and blue 0000FF 91525,
    // so red wins. On a tie the colour named first is taken.
    const auto nearest = std::ranges::min_element(colours, {}, distance);
    std::copy_n(nearest->begin(), 3, pixel);
    pixel[3] = 255;
  }
}

}  // namespace

std::optional<FakePictureSize> fake_size_from_pixels(std::string_view text) {
  const auto sides = split_pair(text, 'x');
  if (!sides) return std::nullopt;
  return FakePictureSize{sides->first, sides->second};
}

std::optional<FakePictureSize> fake_size_from_ratio(std::string_view ratio, std::string_view image_size) {
  const auto sides = split_pair(ratio, ':');
  if (!sides) return std::nullopt;
  // The longer side gets this length: "16:9" at "2K" scales by 2048 / 16 = 128 to 2048 x 1152.
  // Other size words mean 1024.
  const double longer = image_size == "4K" ? 4096 : image_size == "2K" ? 2048 : 1024;
  const auto [a, b] = *sides;
  const double scale = longer / std::max(a, b);
  return FakePictureSize{static_cast<std::uint32_t>(std::lround(a * scale)),
                         static_cast<std::uint32_t>(std::lround(b * scale))};
}

std::string fake_painted_picture(const std::vector<std::string>& sent, std::string_view prompt,
                                 std::optional<FakePictureSize> size) {
  std::vector<Image> pictures;
  for (const std::string& bytes : sent) {
    // Undecodable bytes are dropped and later pictures move up, so the second one sent may become
    // the canvas.
    if (auto decoded = decode_image(bytes, DecodeLimits{}, Orientation::Apply)) pictures.push_back(std::move(*decoded));
  }
  if (pictures.empty()) {
    const FakePictureSize flat = size.value_or(FakePictureSize{1024, 1024});
    Image image = filled_image(flat.width, flat.height, 0, ColourType::Rgb);
    for (std::size_t at = 0; at < image.rgba.size(); at += 4) paint_edit_colour(image.rgba.data() + at);
    return *encode_png(image);
  }
  const Image& canvas = pictures.front();
  const FakePictureSize target = size.value_or(FakePictureSize{canvas.width, canvas.height});
  Image answer = scaled(canvas, target);
  answer.colour = ColourType::Rgba;
  // Compares the sizes as decoded, before scaling; both then go through the same mapping, so mask
  // and canvas pixels line up. A second picture of another size leaves the canvas merely scaled.
  if (pictures.size() >= 2 && pictures[1].width == canvas.width && pictures[1].height == canvas.height) {
    const Image mask = scaled(pictures[1], target);
    for (std::size_t at = 0; at < answer.rgba.size(); at += 4) {
      // Only the mask's red channel and alpha are read, so black or transparent areas keep the
      // canvas.
      if (mask.rgba[at] >= 128 && mask.rgba[at + 3] >= 128) paint_edit_colour(answer.rgba.data() + at);
    }
  } else if (pictures.size() == 1) {
    if (const auto colours = named_colours(prompt); !colours.empty()) repaint_in_nearest(answer, colours);
  }
  return *encode_png(answer);
}

}  // namespace velmora::testing
