#pragma once

// Serving the embedded page: which file a request path names, its MIME type, and its bytes decompressed.
// Knows nothing of WebKit so it can be tested alone.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.h"
#include "shell/embedded_assets.h"

namespace velmora {

struct PageFile {
  std::string mime_type;
  std::string bytes;
};

// The MIME type that goes with a file name's extension (text types carry charset=utf-8).
std::string_view mime_type_for(std::string_view path);

// Inflates a gzip stream; refuses a stream that is damaged, truncated or followed by other bytes.
Result<std::string> gunzip(std::span<const unsigned char> compressed);

class PageAssets {
 public:
  explicit PageAssets(std::span<const EmbeddedAsset> assets = embedded_page_assets()) : assets_(assets) {}

  // The file for a request path; "/" is the page itself. Matching is exact: there is no file system behind
  // this, so no path can reach anything but the embedded files. Absent for every other path.
  std::optional<PageFile> find(std::string_view request_path) const;

 private:
  std::span<const EmbeddedAsset> assets_;
};

}  // namespace velmora
