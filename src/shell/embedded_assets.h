#pragma once

// The page and the bridge script as they are compiled into the program (the source is generated at build time).

#include <span>
#include <string_view>

namespace velmora {

struct EmbeddedAsset {
  std::string_view path;                 // absolute path below the page's origin, e.g. "/assets/index-1a2b.js"
  std::span<const unsigned char> gzip;   // the file's bytes, gzip-compressed
};

std::span<const EmbeddedAsset> embedded_page_assets();

// The script that gives the page its `window.__velmora` bridge object.
std::string_view embedded_bridge_script();

}  // namespace velmora
