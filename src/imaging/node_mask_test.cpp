/*
 * Checks the mask and the merge on canvases small enough to work out every pixel by hand. Mask
 * cases compare the grey values row by row, and feather cases pin the limits of both width
 * formulas. The merge tests go through PNG, encoding the generated picture and decoding the
 * answer; since PNG is lossless, exact pixel comparison is possible.
 */
#include "imaging/node_mask.h"

#include <gtest/gtest.h>

#include "imaging/image_codec.h"

namespace velmora {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

// Pixels are given row by row and must not outnumber width × height, or the copy would run past
// the buffer.
Image from_pixels(std::uint32_t width, std::uint32_t height, const std::vector<Pixel>& pixels) {
  Image image = filled_image(width, height, 0, ColourType::Rgba);
  for (std::size_t i = 0; i < pixels.size(); ++i) std::copy(pixels[i].begin(), pixels[i].end(), image.rgba.begin() + i * 4);
  return image;
}

// Reduces a mask to one value per pixel, checking on the way that it is opaque. EXPECT is used
// because ASSERT needs a function returning void.
std::vector<std::uint8_t> greys(const Image& image) {
  std::vector<std::uint8_t> values;
  for (std::size_t at = 0; at < image.rgba.size(); at += 4) {
    EXPECT_EQ(image.rgba[at], image.rgba[at + 1]);
    EXPECT_EQ(image.rgba[at + 3], 255);
    values.push_back(image.rgba[at]);
  }
  return values;
}

TEST(NodeMask, FadesOnlyAlongTheEdgesInsideTheCanvas) {
  struct Case {
    std::string name;
    PixelSize canvas;
    PlacedRect placed;
    std::uint32_t feather;
    std::vector<std::uint8_t> expected;  // row by row
  };
  // In the last case the row distances are 0 1 0 and the column distances 0 1 1 0. The smaller
  // weight wins, so only the two middle pixels leave white.
  const Case cases[] = {
      // Left and right edges inside: distances 0 1 2 1 0; smoothstep of 1/3 and 2/3 gives 189 and 66.
      {"cubic band", {7, 1}, {1, 0, 5, 1}, 3, {255, 255, 189, 66, 189, 255, 255}},
      // Touching the left and top canvas edges: no fade there, the corner pixel is black.
      {"corner", {5, 4}, {0, 0, 4, 3}, 1, {0, 0, 0, 255, 255,  //
                                             0, 0, 0, 255, 255,  //
                                             255, 255, 255, 255, 255,  //
                                             255, 255, 255, 255, 255}},
      // Whole canvas covered: no edge counts, all black.
      {"no edge", {2, 2}, {0, 0, 2, 2}, 4, {0, 0, 0, 0}},
      // A half-way distance (1 of 2) is grey 128.
      {"all four edges", {6, 5}, {1, 1, 4, 3}, 2, {255, 255, 255, 255, 255, 255,  //
                                                   255, 255, 255, 255, 255, 255,  //
                                                   255, 255, 128, 128, 255, 255,  //
                                                   255, 255, 255, 255, 255, 255,  //
                                                   255, 255, 255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    const Image mask = node_mask(c.canvas, c.placed, c.feather);
    EXPECT_EQ(mask.width, c.canvas.width);
    EXPECT_EQ(mask.height, c.canvas.height);
    EXPECT_EQ(greys(mask), c.expected) << c.name;
  }
}

TEST(NodeMask, FeatherWidthsFollowTheShorterSide) {
  struct Case {
    std::uint32_t side, merge, mask;
  };
  // Side 2000 reaches the cap: 50 is cut to 32, and the mask takes 4 × 32 = 128 over 666. Side 0
  // shows the lower limits, 1 and 2.
  for (const Case& c : {Case{640, 16, 64}, Case{20, 1, 6}, Case{0, 1, 2}, Case{2000, 32, 128}, Case{60, 2, 20}}) {
    EXPECT_EQ(merge_feather(c.side), c.merge) << c.side;
    EXPECT_EQ(mask_feather(c.side), c.mask) << c.side;
  }
}

TEST(MergeNode, TheOriginalReturnsExceptInTheBandAlongItsInnerEdges) {
  const Pixel r{10, 20, 30, 255};
  const Pixel clear{0, 0, 0, 0};
  const Pixel orange{200, 100, 50, 255};
  // Canvas 7 × 2, the original 5 × 2 at (1, 0): only the left and right edges count, weights 0 ½ 1 ½ 0.
  const Image generated = from_pixels(7, 2, {r, r, r, r, r, r, r,  //
                                             r, r, clear, r, r, r, r});
  // The second row mixes alphas. A transparent source over a clear pixel stays clear, alpha 128 at
  // full weight is kept as it is, and 7 blended half and half with 10, 20, 30 gives 8.5, 13.5,
  // 18.5, rounded to 9, 14, 19.
  const Image placed = from_pixels(5, 2, {orange, orange, orange, orange, orange,  //
                                          {1, 2, 3, 255}, {50, 60, 70, 0}, {9, 9, 9, 128}, {7, 7, 7, 255}, {5, 5, 5, 255}});
  const auto merged = merge_node(*encode_png(generated), {7, 2}, placed, 1, 0, 2);
  ASSERT_TRUE(merged) << app_error_text(merged.error());
  const Image out = *decode_image(*merged, {}, Orientation::Ignore);
  const Image expected = from_pixels(7, 2, {r, r, {105, 60, 40, 255}, orange, {105, 60, 40, 255}, r, r,  //
                                            r, r, clear, {9, 9, 9, 128}, {9, 14, 19, 255}, r, r});
  EXPECT_EQ(out.rgba, expected.rgba);
}

TEST(MergeNode, AResultOfAnotherShapeIsRefusedAndOneOfTheSameShapeIsFitted) {
  const Image placed = filled_image(4, 4, 0x808080FF, ColourType::Rgba);
  // 7 × 3 against 7 × 2 is a ratio of 2.33 / 3.5 = 0.67, far outside the tolerance.
  const auto refused = merge_node(*encode_png(filled_image(7, 3, 0x000000FF, ColourType::Rgb)), {7, 2}, placed, 0, 0, 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(app_error_text(refused.error()), "蒙版扩图结果比例不符合请求，未覆盖原图。");
  // Undecodable input must come back as an error too, by way of the decode step and not the ratio
  // check.
  EXPECT_FALSE(merge_node("not an image", {7, 2}, placed, 0, 0, 1));

  // 16 × 9 for a 14 × 8 canvas is within 3 %: brought to 14 × 8.
  const auto fitted = merge_node(*encode_png(filled_image(16, 9, 0x112233FF, ColourType::Rgb)), {14, 8}, placed, 5, 2, 1);
  ASSERT_TRUE(fitted);
  const Image out = *decode_image(*fitted, {}, Orientation::Ignore);
  EXPECT_EQ(out.width, 14u);
  EXPECT_EQ(out.height, 8u);
  // The top left corner lies outside the placed picture, so it still shows the generated colour
  // after resizing.
  EXPECT_EQ(out.rgba[0], 0x11);
  // Canvas pixel (7, 4) is pixel (2, 2) of the 4 × 4 original, at distance 1 from its nearest
  // edges. With a feather of 1 that is already full weight.
  EXPECT_EQ(out.rgba[out.offset(7, 4)], 0x80);  // deep inside the original
}

}  // namespace
}  // namespace velmora
