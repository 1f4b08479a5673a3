/*
 * Turns a request path into an embedded file's bytes and MIME type. A lookup compares the whole
 * path with each asset's, then decompresses the matching gzip copy afresh on each call, so the
 * caller owns the bytes and nothing is cached. The type comes from the stored path's extension, so
 * a request for "/" is typed as HTML.
 */
#include "shell/page_assets.h"

#include <zlib.h>

#include <array>
#include <utility>

namespace velmora {
namespace {

// The size must equal the number of rows: a spare row would hold an empty extension, which every
// path ends with.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kMimeTypes{{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".webp", "image/webp"},
    {".gif", "image/gif"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".ttf", "font/ttf"},
    {".wasm", "application/wasm"},
}};

}  // namespace

std::string_view mime_type_for(std::string_view path) {
  for (const auto& [extension, type] : kMimeTypes) {
    if (path.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

Result<std::string> gunzip(std::span<const unsigned char> compressed) {
  z_stream stream{};
  // 16 + MAX_WBITS: expect the gzip wrapper, not a bare zlib stream.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return fail_message("cannot start decompression");
  stream.next_in = const_cast<unsigned char*>(compressed.data());
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  std::array<unsigned char, 64 * 1024> chunk;
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = chunk.data();
    stream.avail_out = chunk.size();
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - stream.avail_out);
    // Input used up with room left in chunk means no more output is pending. A full chunk may hide
    // pending output, so that case takes another turn.
    if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
      status = Z_BUF_ERROR;  // input ended before the stream did
    }
  }
  const bool whole = status == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  if (!whole) return fail_message("damaged compressed asset");
  return out;
}

std::optional<PageFile> PageAssets::find(std::string_view request_path) const {
  if (request_path.empty() || request_path == "/") request_path = "/index.html";
  for (const auto& asset : assets_) {
    if (asset.path != request_path) continue;
    auto bytes = gunzip(asset.gzip);
    // A damaged asset looks the same to the caller as an absent one.
    if (!bytes) return std::nullopt;
    return PageFile{std::string(mime_type_for(asset.path)), std::move(*bytes)};
  }
  return std::nullopt;
}

}  // namespace velmora
