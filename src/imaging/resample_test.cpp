#include "imaging/resample.h"

#include <gtest/gtest.h>

#include "imaging/composite.h"
#include "support/image_fixtures.h"

namespace velmora {
namespace {

Image grey_grid(std::uint32_t width, std::uint32_t height, std::initializer_list<std::uint8_t> values) {
  Image image = filled_image(width, height, 0, ColourType::Rgba);
  std::size_t at = 0;
  for (std::uint8_t value : values) {
    image.rgba[at] = image.rgba[at + 1] = image.rgba[at + 2] = value;
    image.rgba[at + 3] = 255;
    at += 4;
  }
  return image;
}

std::vector<std::uint8_t> reds(const Image& image) {
  std::vector<std::uint8_t> values;
  for (std::size_t at = 0; at < image.rgba.size(); at += 4) values.push_back(image.rgba[at]);
  return values;
}

TEST(Resample, FitIntoKeepsTheAspectRatioWithRoundedSides) {
  struct Case {
    PixelSize size, box, fitted;
  };
  for (const Case& c : {Case{{5000, 2500}, {2048, 2048}, {2048, 1024}},
                        Case{{6000, 4000}, {2048, 2048}, {2048, 1365}},
                        Case{{4097, 3}, {4096, 4096}, {4096, 3}},
                        Case{{10000, 1}, {2048, 2048}, {2048, 1}},       // never below one pixel
                        Case{{4000, 3000}, {1414, 1060}, {1413, 1060}},   // the smaller ratio wins
                        Case{{3, 2}, {1, 1}, {1, 1}}}) {
    EXPECT_EQ(fit_into(c.size, c.box), c.fitted) << c.size.width << "x" << c.size.height;
  }
}

TEST(Resample, AreaAverageGivesEachSourcePixelToOneTarget) {
  // 4 × 4 into 2 × 2: four equal blocks.
  const Image even = grey_grid(4, 4, {0, 10, 20, 30,  //
                                      40, 50, 60, 70,  //
                                      80, 90, 100, 110,  //
                                      120, 130, 140, 151});
  EXPECT_EQ(reds(area_average(even, {2, 2})), (std::vector<std::uint8_t>{25, 45, 105, 125}));  // 125.25 rounds down
  // 5 × 3 into 2 × 2: columns {0,1} and {2,3,4}, rows {0} and {1,2}.
  const Image uneven = grey_grid(5, 3, {10, 20, 30, 40, 50,  //
                                        1, 2, 3, 4, 5,  //
                                        7, 8, 9, 10, 11});
  // (10+20)/2 = 15; (30+40+50)/3 = 40; (1+2+7+8)/4 = 4.5 → 5; (3+4+5+9+10+11)/6 = 7.
  EXPECT_EQ(reds(area_average(uneven, {2, 2})), (std::vector<std::uint8_t>{15, 40, 5, 7}));
  // Alpha is averaged like the colours and the colour type kept.
  Image half_clear = filled_image(2, 1, 0xFFFFFFFF, ColourType::Rgba);
  half_clear.rgba[7] = 0;
  const Image one = area_average(half_clear, {1, 1});
  EXPECT_EQ(one.rgba[3], 128);
  EXPECT_EQ(one.colour, ColourType::Rgba);
}

TEST(Resample, Lanczos3KeepsFlatColoursAndSizes) {
  const Image flat = filled_image(40, 30, 0x336699FF, ColourType::Rgb);
  for (PixelSize size : {PixelSize{17, 13}, PixelSize{40, 30}, PixelSize{81, 3}}) {
    const Image resized = lanczos3(flat, size);
    EXPECT_EQ(resized.width, size.width);
    EXPECT_EQ(resized.height, size.height);
    EXPECT_EQ(resized.rgba, filled_image(size.width, size.height, 0x336699FF, ColourType::Rgb).rgba);
  }
  // The same size changes nothing.
  const Image pattern = testing::pattern_image(9, 7);
  EXPECT_EQ(lanczos3(pattern, {9, 7}).rgba, pattern.rgba);
}

TEST(Resample, Lanczos3MatchesHandComputedWeights) {
  // Growing [0, 255] to four pixels: the target centres fall at 0.25, 0.75, 1.25 and 1.75 source pixels, so the
  // two sources lie at distances (0.25, 1.25) and (0.25, 0.75) from them. L(0.25) = 0.890067, L(0.75) = 0.270190,
  // L(1.25) = -0.132871; normalised, the second source weighs -0.175480 and 0.232868: 255 × these is -44.7
  // (clamped to 0) and 59.4, and the other two pixels mirror them.
  EXPECT_EQ(reds(lanczos3(grey_grid(2, 1, {0, 255}), {4, 1})), (std::vector<std::uint8_t>{0, 59, 196, 255}));
  // Halving [0, 0, 255, 255]: the window widens by two, the four sources sit at -0.25, 0.25, 0.75 and 1.25
  // (scaled), so the first target is 255 × (0.270190 - 0.132871) / 1.917453 = 18.3.
  EXPECT_EQ(reds(lanczos3(grey_grid(4, 1, {0, 0, 255, 255}), {2, 1})), (std::vector<std::uint8_t>{18, 237}));
  // Columns and rows alike: the transposed step gives the same values down a column.
  EXPECT_EQ(reds(lanczos3(grey_grid(1, 2, {0, 255}), {1, 4})), (std::vector<std::uint8_t>{0, 59, 196, 255}));
  // Alpha is filtered on its own, not premultiplied: a clear black pixel beside an opaque white one gives the
  // same step in the colours and in alpha.
  Image clear_step = grey_grid(2, 1, {0, 255});
  clear_step.rgba[3] = 0;
  const Image grown = lanczos3(clear_step, {4, 1});
  EXPECT_EQ(reds(grown), (std::vector<std::uint8_t>{0, 59, 196, 255}));
  EXPECT_EQ(grown.rgba[7], 59);
}

TEST(Composite, SourceOverBlendsByAlphaAndClipsAtTheEdges) {
  Image canvas = filled_image(3, 1, 0xF0F0F0FF, ColourType::Rgba);
  Image layer = filled_image(2, 1, 0xFF000080, ColourType::Rgba);  // half-transparent red
  layer.rgba[7] = 255;                                            // second pixel opaque
  draw_over(canvas, layer, 2, 0);                                 // only the first layer pixel lands
  EXPECT_EQ(canvas.rgba[8], 0xF8);   // 255·0.502 + 240·0.498 = 247.5
  EXPECT_EQ(canvas.rgba[9], 0x78);   // 240·0.498 = 119.53
  EXPECT_EQ(canvas.rgba[11], 0xFF);
  Image clear = filled_image(1, 1, 0x00000000, ColourType::Rgba);
  draw_over(clear, filled_image(1, 1, 0x00FF0040, ColourType::Rgba), 0, 0);
  EXPECT_EQ(clear.rgba, (std::vector<std::uint8_t>{0, 255, 0, 0x40}));  // over nothing, the layer's own colour
}

}  // namespace
}  // namespace velmora
