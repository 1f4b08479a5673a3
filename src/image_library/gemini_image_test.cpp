/*
 * Checks the Gemini image protocol at both ends: the generation config and diagnostics built for a
 * request, then the error details, request id and image bytes read from an answer, with the
 * vetting of reference images between them. Answers and responses are built in memory as JSON
 * text, Json values or header lists. Results are mostly compared as serialized text or whole error
 * sentences, so a changed key order or wording fails a case just as changed logic does.
 */
#include "image_library/gemini_image.h"

#include <gtest/gtest.h>

#include "build_config.h"
#include "imaging/image_codec.h"
#include "support/image_fixtures.h"

namespace velmora {
namespace {

// The parse result is dereferenced without a check, so an answer passed in must be valid JSON.
std::string error_diagnostics(const std::string& answer, std::optional<std::string_view> header_id) {
  return write_json(gemini_image_error_diagnostics(*parse_json(answer), header_id));
}

TEST(GeminiImageDiagnosticsTest, ProviderErrorsShowOnlyWhatIsSafeToShow) {
  // Six violations go in and three paths come out, in the order of the answer. "tools[0]" is
  // dropped, "modelName" shows that merely starting with "model" is not enough, and "contents[0]
  // x" shows that a good beginning does not excuse the rest of the text.
  const std::string bad_request = R"({"@type":"type.googleapis.com/google.rpc.BadRequest","fieldViolations":[)"
                                  R"({"field":"generationConfig.imageConfig.imageSize"},{"field":"tools[0]"},)"
                                  R"({"field":"contents[0].parts[1].inlineData"},{"field":"model"},)"
                                  R"({"field":"modelName"},{"field":"contents[0] x"}]})";
  struct Case {
    std::string answer;
    // nullopt means the response had no id header, while "" is a header that came without a value.
    // The cases keep them apart: with nullopt the body's request_id is used, with "" it is not.
    std::optional<std::string_view> header_id;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"error":{"status":"INVALID_ARGUMENT","details":[)" + bad_request + "]}}", "req-1",
       R"({"status":"INVALID_ARGUMENT","requestId":"req-1","fields":["generationConfig.imageConfig.imageSize","contents[0].parts[1].inlineData","model"]})"},
      // A status name of the list that is not one of the twelve, and one in lower case, are not shown.
      {R"({"error":{"status":"ABORTED"},"request_id":"body_id"})", std::nullopt,
       R"({"status":null,"requestId":"body_id","fields":[]})"},
      {R"({"error":{"status":"invalid_argument"}})", std::nullopt, R"({"status":null,"requestId":null,"fields":[]})"},
      // A header id that fails the rule is not replaced by the body's.
      {R"({"request_id":"body_id"})", "has space", R"({"status":null,"requestId":null,"fields":[]})"},
      {R"({"request_id":"body_id"})", "", R"({"status":null,"requestId":null,"fields":[]})"},
      {R"({"request_id":")" + std::string(129, 'a') + R"("})", std::nullopt,
       R"({"status":null,"requestId":null,"fields":[]})"},
      {R"({"error":{"details":[{"@type":"other","fieldViolations":[{"field":"model"}]}]}})", std::nullopt,
       R"({"status":null,"requestId":null,"fields":[]})"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_diagnostics(c.answer, c.header_id), c.expected) << c.answer;

  // Ten acceptable paths, contents[0] to contents[9], give eight fields, which pins the cap on the
  // list's length.
  Json many = Json::array();
  for (int i = 0; i < 10; ++i) many.push_back(Json{{"field", "contents[" + std::to_string(i) + "]"}});
  const Json answer{{"error", {{"details", Json::array({Json{{"@type", "type.googleapis.com/google.rpc.BadRequest"},
                                                             {"fieldViolations", many}}})}}}};
  EXPECT_EQ(gemini_image_error_diagnostics(answer, std::nullopt)["fields"].size(), 8u);
}

TEST(GeminiImageRequestTest, TheOutsideRelayGetsOnlyTheImageConfiguration) {
  // The host comes from the build configuration, so the relay case follows whatever host the build
  // names.
  const std::string relay = std::string("https://") + build::kExternalRelayHost + "/v1beta";
  struct Case {
    std::string base_url, model, size, resolution, expected;
  };
  // The first two cases differ only in the base URL, and only responseModalities disappears for
  // the relay. The flash model accepts "8k" because it gets no imageSize at all, and "1024x1024"
  // is refused because an aspect ratio is wanted, not a pixel size.
  const Case cases[] = {
      {"https://g.example", "gemini-3-pro-image", "16:9", "2k",
       R"({"imageConfig":{"aspectRatio":"16:9","imageSize":"2K"},"responseModalities":["TEXT","IMAGE"]})"},
      {relay, "gemini-3-pro-image", "16:9", "2k", R"({"imageConfig":{"aspectRatio":"16:9","imageSize":"2K"}})"},
      {"https://g.example", "gemini-2.5-flash-image", "auto", "8k", R"({"imageConfig":{},"responseModalities":["TEXT","IMAGE"]})"},
      {"https://g.example", "gemini-3-pro-image", "1024x1024", "2k", "Gemini 图片协议不支持画幅“1024x1024”。"},
  };
  for (const Case& c : cases) {
    // The values are positional: base URL, key, model, prompt, size, resolution. "k" and "p" are
    // fillers that must not show up in the config.
    const auto config = gemini_image_generation_config({c.base_url, "k", c.model, "p", c.size, c.resolution});
    EXPECT_EQ(config ? write_json(*config) : app_error_text(config.error()), c.expected) << c.base_url << c.model;
  }
}

TEST(GeminiImageDiagnosticsTest, RequestDiagnosticsNameTheModelWithoutItsPrefix) {
  const Json body = *parse_json(R"({"generationConfig":{"imageConfig":{"aspectRatio":"16:9"}}})");
  // Both the outer spaces and the "models/" prefix are removed. A setting the body lacks, here
  // imageSize, is reported as null instead of being left out.
  EXPECT_EQ(write_json(gemini_image_request_diagnostics(" models/gemini-3-pro-image ", body)),
            R"({"model":"gemini-3-pro-image","aspectRatio":"16:9","imageSize":null})");
}

TEST(GeminiImageDiagnosticsTest, RequestIdHeadersPassOverValuesWithOtherBytes) {
  // The escape ends before "id" because "i" is no hex digit, so the first value holds the control
  // byte 0x01 and is passed over. The tab in the second value is allowed and comes back untrimmed.
  HttpResponse response{.status = 400, .headers = {{"x-request-id", "bad\x01id"}, {"request-id", "\tok-2"}}};
  EXPECT_EQ(gemini_request_id_header(response), "\tok-2");
  // An empty header is still an answer, distinct from the nullopt returned when no id header
  // exists.
  response.headers = {{"x-goog-request-id", ""}};
  EXPECT_EQ(gemini_request_id_header(response), "");
  response.headers = {};
  EXPECT_EQ(gemini_request_id_header(response), std::nullopt);
}

TEST(GeminiImageReferenceTest, OnlyPngJpegAndWebpThatDecodeAreTaken) {
  // The sides differ, so swapped width and height would be noticed in the facts below.
  const std::string png = *encode_png(testing::pattern_image(6, 4));
  struct Case {
    std::string name, bytes;
    std::optional<std::string> problem;
  };
  // The refusals come from three different stages: the GIF signature is recognized but not
  // accepted, the plain text matches no format, and the half PNG still has its signature but fails
  // to decode.
  const Case cases[] = {
      {"png", png, std::nullopt},
      {"gif", std::string("GIF89a") + std::string(20, '\0'), "参考图格式不受支持；请使用 PNG、JPEG 或 WebP。"},
      {"random", "not an image at all", "参考图不是可识别的图片文件，请重新导出为 PNG、JPEG 或 WebP。"},
      {"truncated png", png.substr(0, png.size() / 2), "参考图数据损坏或无法解码，请重新导出后再试。"},
  };
  for (const Case& c : cases) {
    GeminiReferenceFacts facts;
    EXPECT_EQ(gemini_image_reference_problem(c.bytes, facts), c.problem) << c.name;
  }
  GeminiReferenceFacts facts;
  // The function returns the problem, so an empty optional means the image was accepted and the
  // facts were filled in.
  ASSERT_FALSE(gemini_image_reference_problem(png, facts));
  EXPECT_EQ(facts.mime_type, "image/png");
  EXPECT_EQ(facts.bytes, png.size());
  EXPECT_EQ(facts.width, 6u);
  EXPECT_EQ(facts.height, 4u);
}

TEST(GeminiImageAnswerTest, TheFirstPartWithImageDataWins) {
  const auto client = HttpClient::create().value();
  // The text part comes first and carries no data, so it has to be skipped to reach the inlineData
  // part.
  const Json second_part{{"candidates", Json::array({Json{{"content", {{"parts", Json::array({
      Json{{"text", "here it is"}},
      Json{{"inlineData", {{"mimeType", "image/png"}, {"data", "aGVsbG8="}}}},
  })}}}}})}};
  // The first part with data decides even when its bytes are no image: the format check refuses them.
  EXPECT_EQ(app_error_text(gemini_image_bytes(*client, second_part).error()), "图片接口返回的内容不是可识别的图片文件。");
  EXPECT_EQ(app_error_text(gemini_image_bytes(*client, Json{{"candidates", Json::array()}}).error()),
            "Gemini 图片接口已响应，但没有返回图片数据（inlineData、URL 或 Base64）。");
}

}  // namespace
}  // namespace velmora
