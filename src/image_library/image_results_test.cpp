/*
 * Tests how image results are decoded, checked, priced and downloaded. The plain tests call the
 * functions directly with small generated pictures, while the download tests queue scripted
 * answers on a loopback server and let a real client fetch them. Answers are served in the order
 * they were queued, so the queue has to match the chain of fetches a download makes. Most outcomes
 * are folded into one string by `outcome` and compared as text.
 */
#include "image_library/image_results.h"

#include <gtest/gtest.h>

#include "imaging/base64.h"
#include "imaging/image_codec.h"
#include "support/image_fixtures.h"
#include "support/loopback_http_server.h"

namespace velmora {
namespace {

using testing::LoopbackHttpServer;
using testing::pattern_image;
using testing::ScriptedResponse;

// The download tests compare against these bytes exactly, which also shows that a result is handed
// on without being encoded again.
const std::string kPng = *encode_png(pattern_image(8, 6));

// Gives "the PNG" for the expected file, the raw bytes with a prefix for other content, and the
// user's message for a failure, so a mismatch shows what came back.
std::string outcome(const Result<std::string>& result) {
  return result ? (*result == kPng ? std::string("the PNG") : "bytes:" + *result) : app_error_text(result.error());
}

TEST(ImageResultsTest, PayloadsDecodeStrictly) {
  const std::string base64 = base64_encode(kPng);
  EXPECT_EQ(outcome(decode_image_payload("data:image/png;base64," + base64)), "the PNG");
  EXPECT_EQ(outcome(decode_image_payload("  " + base64 + "\n")), "the PNG");
  EXPECT_FALSE(decode_image_payload("data:image/png;base64, " + base64));  // nothing after the comma is trimmed
  // A line break inside the Base64 is refused; only white space around the whole text is trimmed.
  const auto broken = decode_image_payload(base64.substr(0, 8) + "\n" + base64.substr(8));
  ASSERT_FALSE(broken);
  EXPECT_TRUE(app_error_text(broken.error()).starts_with("无法解析图片接口返回的 Base64 数据："));
}

TEST(ImageResultsTest, OnlyWholeJpegPngAndWebpAreAccepted) {
  struct Case {
    std::string name, bytes, expected;
  };
  const Case cases[] = {
      {"png", kPng, "png"},
      {"jpeg", *encode_jpeg(pattern_image(8, 8), 80), "jpg"},
      {"webp", testing::lossless_webp(pattern_image(4, 4, ColourType::Rgba)), "webp"},
      {"gif", "GIF89a\x01\x00\x01\x00", "图片接口返回了不支持的文件格式；仅支持 JPEG、PNG 和 WebP。"},
      {"random", "\x13\x37 not an image", "图片接口返回的内容不是可识别的图片文件。"},
      {"html", "<!doctype html><p>login</p>", "图片接口返回的内容不是可识别的图片文件。"},
  };
  for (const Case& c : cases) {
    const auto extension = generated_image_extension(c.bytes);
    EXPECT_EQ(extension ? *extension : app_error_text(extension.error()), c.expected) << c.name;
  }
  // A PNG ends with a 12-byte IEND chunk, so cutting 20 bytes also reaches into the chunk before
  // it. The signature stays intact, so the file is recognised and fails at the full decode.
  const auto truncated = generated_image_extension(kPng.substr(0, kPng.size() - 20));
  ASSERT_FALSE(truncated);
  EXPECT_TRUE(app_error_text(truncated.error()).starts_with("图片接口返回的文件已损坏：")) << app_error_text(truncated.error());
}

TEST(ImageResultsTest, AnEchoedInputIsTheSamePictureAScaledCopyIsNot) {
  const Image output = pattern_image(8, 6);
  EXPECT_TRUE(decoded_image_matches_input(output, kPng));
  // The two files may differ in colour type; what is compared is the decoded RGBA pixels.
  EXPECT_TRUE(decoded_image_matches_input(output, *encode_png(pattern_image(8, 6, ColourType::Rgba))));
  EXPECT_FALSE(decoded_image_matches_input(output, *encode_png(pattern_image(16, 12))));
  // Swapped sides give the same number of pixels, so this case depends on width and height being
  // compared.
  EXPECT_FALSE(decoded_image_matches_input(output, *encode_png(pattern_image(6, 8))));
  EXPECT_FALSE(decoded_image_matches_input(output, "not an image"));
}

TEST(ImageResultsTest, CostsComeFromTheFirstSourceThatApplies) {
  struct Case {
    std::string answer;
    std::optional<std::string> currency;
    double amount;
  };
  // In the second case -1 points is unusable, so the usage text is read instead, as 1234.5 with
  // the default CNY. In the fourth, an estimate is not an actual cost and nothing else is present,
  // so no currency is set.
  const Case cases[] = {
      {R"({"velmora_points":{"amount":0}})", "POINTS", 0},
      {R"({"velmora_points":{"amount":-1},"usage":{"cost_rmb":"￥1,234.50"}})", "CNY", 1234.5},
      {R"({"velmora_cost":{"source":"provider_actual","amount":"2.5","currency":" USD "}})", "USD", 2.5},
      {R"({"velmora_cost":{"source":"estimate","amount":2,"currency":"USD"}})", std::nullopt, 0},
      {R"({"usage":{"cost_rmb":3,"cost_currency":"EUR"}})", "EUR", 3},
      {R"({"data":{}})", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const auto image = GeneratedImage::from_payload("x", *parse_json(c.answer), "t-1");
    EXPECT_EQ(image.cost_currency, c.currency) << c.answer;
    // Without a currency the amount has no meaning, so it is compared only when one is expected.
    if (c.currency) {
      EXPECT_EQ(image.cost_amount, c.amount) << c.answer;
    }
    EXPECT_EQ(image.remote_id, "t-1");
  }
}

// The loopback server plays the host that a result address points to; the client is a real one, so
// redirects and size limits are exercised as well.
class ImageDownloadTest : public ::testing::Test {
 protected:
  Result<std::string> download(std::string_view url) { return download_image_result(ResultFetch{*client_}, url); }
  static ScriptedResponse json(const std::string& body) {
    return ScriptedResponse{200, {{"Content-Type", "application/json"}}, body};
  }

  std::unique_ptr<HttpClient> client_ = HttpClient::create().value();
  LoopbackHttpServer elsewhere_;
};

TEST_F(ImageDownloadTest, EachAnswerShapeGivesTheImage) {
  const std::string base64 = base64_encode(kPng);
  // A data URL is decoded on the spot, so nothing is queued for it; the leading space checks that
  // the address is trimmed first.
  EXPECT_EQ(outcome(download(" data:image/png;base64," + base64)), "the PNG");
  elsewhere_.enqueue({200, {{"Content-Type", "application/json"}}, kPng});  // the body is tried as an image first
  EXPECT_EQ(outcome(download(elsewhere_.url("/a.png"))), "the PNG");
  elsewhere_.enqueue(json(R"({"data":[{"b64_json":")" + base64 + R"("}]})"));
  EXPECT_EQ(outcome(download(elsewhere_.url("/b"))), "the PNG");
  // The download goes from /b to /c to /d, and the image arrives with the third fetch, the last
  // one allowed.
  elsewhere_.enqueue(json(R"({"data":[{"url":")" + elsewhere_.url("/c") + R"("}]})"));
  elsewhere_.enqueue(json(R"({"result":{"image_url":")" + elsewhere_.url("/d") + R"("}})"));
  elsewhere_.enqueue({200, {{"Content-Type", "image/png"}}, kPng});
  EXPECT_EQ(outcome(download(elsewhere_.url("/b"))), "the PNG");  // two levels of indirection
  // Neither an image nor JSON, so this body reaches the final attempt, which reads it as Base64
  // text.
  elsewhere_.enqueue({200, {{"Content-Type", "text/plain"}}, base64});
  EXPECT_EQ(outcome(download(elsewhere_.url("/e"))), "the PNG");
}

TEST_F(ImageDownloadTest, RefusalsName) {
  const std::string pointer = R"({"data":[{"url":")" + elsewhere_.url("/next") + R"("}]})";
  // Three answers are enough: the first two are followed, and the third ends in the refusal
  // because it names yet another address.
  for (int i = 0; i < 3; ++i) elsewhere_.enqueue(json(pointer));
  EXPECT_EQ(outcome(download(elsewhere_.url("/first"))), "图片结果地址嵌套层级过深，无法解析。");
  // The type is sent with "UTF-8" but expected as "utf-8" in the message, because the header is
  // lowercased before it is kept.
  elsewhere_.enqueue({200, {{"Content-Type", "text/html; charset=UTF-8"}}, "<html>sign in</html>"});
  EXPECT_EQ(outcome(download(elsewhere_.url("/html"))),
            "图片结果地址返回的内容不是图片文件（Content-Type: text/html; charset=utf-8）。");
  elsewhere_.enqueue({200, {}, "\x01\x02"});
  EXPECT_EQ(outcome(download(elsewhere_.url("/bare"))), "图片结果地址返回的内容不是图片文件（Content-Type: 未知）。");
  elsewhere_.enqueue({404, {}, "gone"});
  EXPECT_EQ(outcome(download(elsewhere_.url("/gone"))), "下载通用图片接口结果失败：HTTP 404");
  // The scheme is checked before a request is built, so these two need no scripted answer.
  EXPECT_EQ(outcome(download("file:///etc/passwd")), "图片结果地址不是 HTTP(S) 地址，已拒绝下载。");
  EXPECT_EQ(outcome(download("ftp://example.test/a.png")), "图片结果地址不是 HTTP(S) 地址，已拒绝下载。");
}

TEST_F(ImageDownloadTest, ResultFetchesCarryNoKeyAndMayFollowARedirect) {
  elsewhere_.enqueue({302, {{"Location", elsewhere_.url("/moved.png")}}, ""});
  elsewhere_.enqueue({200, {{"Content-Type", "image/png"}}, kPng});
  EXPECT_EQ(outcome(download(elsewhere_.url("/result"))), "the PNG");
  // The redirect and its target are two requests on the server but a single fetch for the download
  // loop; neither may carry an authorization header.
  ASSERT_EQ(elsewhere_.requests().size(), 2u);
  for (const auto& request : elsewhere_.requests()) EXPECT_FALSE(request.header("authorization")) << request.target;
}

TEST_F(ImageDownloadTest, AnOversizedBodyIsRefusedByItsAnnouncedLength) {
  // Lowers the cap to 1024 bytes, so a 4096-byte body is enough to exceed it. The refusal comes
  // from the client's `send`, hence the Network kind.
  ResultFetch small{*client_, 1024};
  elsewhere_.enqueue({200, {{"Content-Type", "image/png"}}, std::string(4096, 'x')});
  const auto announced = download_image_result(small, elsewhere_.url("/big"));
  ASSERT_FALSE(announced);
  EXPECT_EQ(announced.error().kind(), AppError::Kind::Network);
}

}  // namespace
}  // namespace velmora
