/*
 * Finds out which renderer OpenGL uses and sorts its name into software or hardware. The probe
 * makes a throwaway OpenGL ES 2 context on a one-pixel offscreen surface, reads the renderer name
 * and takes context and surface down again. Its result can go straight into the classification,
 * where an absent name counts as software.
 */
#include "shell/gl_rendering.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <array>

#include "core/text.h"

namespace velmora {

GlRendering gl_rendering_of(std::optional<std::string_view> renderer) {
  if (!renderer) return GlRendering::Software;
  static constexpr std::array<std::string_view, 5> kSoftwareRenderers = {"llvmpipe", "softpipe", "swrast",
                                                                         "software rasterizer", "lavapipe"};
  // Driver names vary in case and carry extra text, so the search is for a lower-case part: "Mesa
  // DRI swrast" becomes "mesa dri swrast" and matches "swrast". New entries in the table must be
  // lower case.
  const std::string lowered = to_ascii_lowercase(*renderer);
  for (const auto name : kSoftwareRenderers) {
    if (lowered.find(name) != std::string::npos) return GlRendering::Software;
  }
  return GlRendering::Hardware;
}

std::optional<std::string> probe_gl_renderer() {
  EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return std::nullopt;
  // The display stays initialised: WebKit may be handed the same one, and terminating it under it would not help.
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return std::nullopt;
  // EGL reads attribute pairs up to EGL_NONE, so the unused slots after it do not matter.
  const std::array<EGLint, 7> config_wanted = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                               EGL_OPENGL_ES2_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  if (!eglChooseConfig(display, config_wanted.data(), &config, 1, &configs) || configs < 1) return std::nullopt;
  const std::array<EGLint, 5> surface_size = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(display, config, surface_size.data());
  if (surface == EGL_NO_SURFACE) return std::nullopt;
  const std::array<EGLint, 3> context_wanted = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_wanted.data());
  std::optional<std::string> renderer;
  if (context != EGL_NO_CONTEXT && eglMakeCurrent(display, surface, surface, context)) {
    // The name is copied while the context still exists, since GL owns the text. A null name
    // leaves the result empty.
    if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) renderer = name;
    // Released first, because EGL puts off destroying a context or surface that is still current.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
  eglDestroySurface(display, surface);
  return renderer;
}

}  // namespace velmora
