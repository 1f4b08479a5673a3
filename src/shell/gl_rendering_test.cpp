#include "shell/gl_rendering.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(GlRendering, SoftwareRasterisersAreKnownByTheirRendererName) {
  const std::pair<std::optional<std::string_view>, GlRendering> cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", GlRendering::Software},
      {"softpipe", GlRendering::Software},
      {"Software Rasterizer", GlRendering::Software},
      {"Mesa DRI swrast", GlRendering::Software},
      {std::nullopt, GlRendering::Software},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", GlRendering::Hardware},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", GlRendering::Hardware},
  };
  for (const auto& [renderer, expected] : cases) {
    EXPECT_EQ(gl_rendering_of(renderer), expected) << renderer.value_or("(none)");
  }
}

// The tests run on a private X server, whose GL is always drawn by the processor: the probe must see that.
TEST(GlRendering, TheTestDisplayIsDrawnInSoftware) {
  EXPECT_EQ(gl_rendering_of(probe_gl_renderer()), GlRendering::Software);
}

}  // namespace
}  // namespace velmora
