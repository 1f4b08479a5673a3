/*
 * Tests the asset lookup at two levels: against the assets built into the program, where the
 * page's own links decide which files must exist, and against a small table compressed here by
 * gzip(). The same helper feeds gunzip a sound stream and three spoiled copies of it. The first
 * test therefore depends on the embedded page's contents, the others only on data they make
 * themselves.
 */
#include "shell/page_assets.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <regex>
#include <vector>

namespace velmora {
namespace {

std::vector<unsigned char> gzip(std::string_view text) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // One deflate call with Z_FINISH ends the stream only if everything fits, so the buffer starts
  // at deflateBound's worst case and is cut to total_out afterwards.
  std::vector<unsigned char> out(deflateBound(&stream, text.size()) + 32);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

TEST(PageAssets, ThePageAndEveryFileItNamesAreServedWithTheirTypes) {
  PageAssets assets;
  auto page = assets.find("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->mime_type, "text/html; charset=utf-8");
  EXPECT_NE(page->bytes.find("<title>Velmora AI</title>"), std::string::npos);

  // The page names one script and one style sheet; both must be embedded under the names the page uses.
  std::smatch script;
  std::smatch sheet;
  ASSERT_TRUE(std::regex_search(page->bytes, script, std::regex(R"(src="(/assets/[^"]+\.js)\")")));
  ASSERT_TRUE(std::regex_search(page->bytes, sheet, std::regex(R"(href="(/assets/[^"]+\.css)\")")));
  // The matches hold iterators into page->bytes, so page must stay unchanged while they are read.
  auto script_file = assets.find(script[1].str());
  auto sheet_file = assets.find(sheet[1].str());
  ASSERT_TRUE(script_file);
  ASSERT_TRUE(sheet_file);
  EXPECT_EQ(script_file->mime_type, "text/javascript; charset=utf-8");
  EXPECT_EQ(sheet_file->mime_type, "text/css; charset=utf-8");
  EXPECT_FALSE(script_file->bytes.empty());

  // The views loaded on first use are scripts beside the first one, which names them relative to itself.
  const std::regex imported(R"re(import\("\./([^"]+\.js)"\))re");
  int views = 0;
  for (std::sregex_iterator at(script_file->bytes.begin(), script_file->bytes.end(), imported), end; at != end; ++at) {
    auto view = assets.find("/assets/" + (*at)[1].str());
    ASSERT_TRUE(view) << (*at)[1].str();
    EXPECT_EQ(view->mime_type, "text/javascript; charset=utf-8");
    ++views;
  }
  // Without this check, a pattern that matched nothing would skip the loop and the test would
  // still pass.
  EXPECT_GT(views, 0) << "the first script loads no view of its own";
}

TEST(PageAssets, OnlyExactPathsOfEmbeddedFilesAreFound) {
  const std::string html = "<html></html>";
  const auto compressed = gzip(html);
  const EmbeddedAsset table[] = {{"/index.html", compressed}, {"/assets/app.js", compressed}};
  PageAssets assets(table);
  EXPECT_TRUE(assets.find("/index.html"));
  EXPECT_TRUE(assets.find("/assets/app.js"));
  // Nothing is normalised: case, a missing or doubled slash and ".." each make a different string.
  // Only "/" and the empty path are mapped, to "/index.html".
  for (const char* path : {"/nope", "/../index.html", "index.html", "/assets/", "/assets/../index.html",
                           "/INDEX.HTML", "/index.html/", "//index.html"}) {
    EXPECT_FALSE(assets.find(path)) << path;
  }
}

TEST(PageAssets, MimeTypesFollowTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"}, {"/a.js", "text/javascript; charset=utf-8"},
      {"/a.css", "text/css; charset=utf-8"},       {"/logo.svg", "image/svg+xml"},
      {"/f.woff2", "font/woff2"},                  {"/p.png", "image/png"},
      {"/data.bin", "application/octet-stream"},   {"/noextension", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for(path), type) << path;
}

TEST(Gunzip, RestoresTheBytesAndRefusesDamagedStreams) {
  // 200000 bytes fill gunzip's 65536-byte chunk three times and leave 3392, so the output has to
  // be joined from several turns.
  std::string text(200000, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>((i * 7919) % 251);
  auto compressed = gzip(text);
  auto restored = gunzip(compressed);
  ASSERT_TRUE(restored);
  EXPECT_EQ(*restored, text);

  // The input runs out before the stream reaches its end.
  auto truncated = compressed;
  truncated.resize(truncated.size() / 2);
  EXPECT_FALSE(gunzip(truncated));

  // The stream itself ends properly here, but one byte is left over in avail_in.
  auto trailing = compressed;
  trailing.push_back(0x42);
  EXPECT_FALSE(gunzip(trailing));

  // A flipped byte breaks either the decoding or the checksum that closes a gzip stream.
  auto corrupted = compressed;
  corrupted[corrupted.size() / 2] ^= 0xff;
  EXPECT_FALSE(gunzip(corrupted));
}

}  // namespace
}  // namespace velmora
