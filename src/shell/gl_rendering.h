#pragma once

// Whether the machine's OpenGL is drawn by the processor. WebKit's GPU painting on Mesa's software rasterisers
// (llvmpipe, softpipe, swrast: every virtual machine and CI runner without a graphics card) crashes the page
// process from time to time, so the page view paints its layers with the CPU there.

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

enum class GlRendering { Hardware, Software };

// From the GL_RENDERER string; a machine without any usable GL counts as software, since WebKit then cannot
// accelerate anything either.
GlRendering gl_rendering_of(std::optional<std::string_view> renderer);

// The GL_RENDERER of an OpenGL ES context made on the default EGL display (the display WebKit draws through),
// or nothing when no context can be made.
std::optional<std::string> probe_gl_renderer();

}  // namespace velmora
