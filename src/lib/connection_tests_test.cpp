/*
 * Plays scripted answers from a local fake service through the video, text and image connection
 * tests, then checks the verdict, the one request sent and the header that carried the key. The
 * fixture saves a set of service profiles with a key for each; its helpers look up a profile's
 * saved address and call the function under test with it, and tables of cases go through these
 * helpers one by one. The tests after the tables cover refusals that must leave the request log
 * empty, a missing key, an unreachable server, a redirect and the managed service. Some of them
 * save their own services first, so the fixture's profiles are only the starting state.
 */
#include "lib/connection_tests.h"

#include <gtest/gtest.h>

#include <span>

#include "storage/stored_settings.h"
#include "support/model_services_fixture.h"

namespace velmora {
namespace {

using testing::FakeModelServices;
using testing::kFakeServiceKey;
using testing::ScriptedResponse;

ScriptedResponse answer(int status, std::string body) { return ScriptedResponse{status, {}, std::move(body)}; }

// One row of a probe table: what to ask for, what the fake answers, and the request and verdict
// expected. The views point at string literals, so a row can be copied freely.
struct ProbeCase {
  std::string_view id;
  std::string_view protocol;
  std::string_view model;  // text and image only
  // Without a value the fake gives its own answer: 404 for the video task probe, 200 for a model
  // list.
  std::optional<ScriptedResponse> scripted;
  // Serves twice: as the route the scripted answer is set on and as the path the request must
  // have.
  std::string_view probed_path;
  // Compared with "authorization" literally to decide on the Bearer prefix, so the spelling here
  // matters.
  std::string_view key_header;  // lower case
  bool success;
  std::uint16_t status;
  std::string_view message;
};

// ASSERT_TRUE leaves only this helper when the test function returned an error, which keeps the
// lines below from reading a verdict that does not exist; the caller goes on with its own checks.
void expect_verdict(const Result<ConnectionTestResult>& result, const ProbeCase& c) {
  ASSERT_TRUE(result) << c.id << " " << app_error_text(result.error());
  EXPECT_EQ(result->success, c.success) << c.id << " " << result->message;
  EXPECT_EQ(result->statusCode, c.status) << c.id;
  EXPECT_EQ(result->message, c.message) << c.id;
}

class ConnectionTest : public testing::ModelServicesTest {
 protected:
  ConnectionTest() {
    // The saved addresses differ in shape on purpose of the path checks: "sd" ends in a slash,
    // "chat" does not, and "json" names a full endpoint, /v1/images/generations, yet its probe is
    // expected at /v1/models.
    save_services({on_fake("sd", "seedance-video", "/v1/"), on_fake("auto", "auto-video"),
                   on_fake("veo", "gemini-veo"), on_fake("viz", "vizuvo-video")},
                  {on_fake("chat", "openai-chat", "/v1"), on_fake("auto-chat", "auto-chat"),
                   on_fake("gem", "gemini-generate-content"), on_fake("resp", "openai-responses"),
                   on_fake("felo", "felo-search")},
                  {on_fake("oai", "openai-image"), on_fake("json", "seedance-json-image", "/v1/images/generations"),
                   on_fake("gimg", "gemini-image"), on_fake("auto-img", "auto-image"), on_fake("task", "seedance-image")});
    // Must list each profile saved above; one left out would be refused for want of a key instead
    // of being probed.
    for (std::string_view id : {"sd", "auto", "veo", "viz", "chat", "auto-chat", "gem", "resp", "felo", "oai", "json",
                                "gimg", "auto-img", "task"}) {
      store_key(id);
    }
  }

  // Reads the address back from the saved settings, because a test is refused when the address it
  // is given differs from the saved one. The ids are distinct across the three lists, so the first
  // match is the right one.
  std::string base(std::string_view id) {
    const auto settings = read_settings_locked(state().databases).value();
    for (const auto* list : {&settings.videoApiServices, &settings.promptApiServices, &settings.imageApiServices}) {
      for (const auto& profile : *list) {
        if (profile.id == id) return profile.baseUrl;
      }
    }
    // An unknown id gives an empty address, not a test failure, so a mistyped id shows up only in
    // the verdict.
    return "";
  }

  // The account is a parameter here so that one case can pass a user other than the signed-in one.
  Result<ConnectionTestResult> video(std::string_view id, std::string_view protocol,
                                     std::string_view account = testing::kSignedInUser) {
    return test_seedance_connection(access(), id, base(id), protocol, account);
  }
  Result<ConnectionTestResult> text(std::string_view id, std::string_view model, std::string_view protocol) {
    return test_open_ai_connection(access(), id, base(id), model, protocol, testing::kSignedInUser);
  }
  Result<ConnectionTestResult> image(std::string_view id, std::string_view model, std::string_view protocol) {
    return test_image_ai_connection(access(), id, base(id), model, protocol, testing::kSignedInUser);
  }

  // Runs each case against the fake scripted for it: the verdict, and the one request the test sent with the
  // key in its protocol's header only.
  template <class Run>
  void check_probes(std::string_view method, std::span<const ProbeCase> cases, Run run) {
    for (const auto& c : cases) {
      // Several cases probe the same path, so an answer scripted for one must not be left over for
      // the next.
      fake_.reset();
      if (c.scripted) fake_.set_route(method, c.probed_path, *c.scripted);
      // Counted after the reset and compared as a difference, so the check does not depend on
      // whether the reset empties the log.
      const std::size_t before = fake_.requests().size();
      expect_verdict(run(c), c);
      const auto log = fake_.requests();
      // Also guards log.back() below. A failure here returns from the helper, so the remaining
      // cases do not run.
      ASSERT_EQ(log.size(), before + 1) << c.id << ": each test sends exactly one request";
      EXPECT_EQ(log.back().method, method);
      EXPECT_EQ(log.back().path(), c.probed_path) << c.id;
      const std::string key(kFakeServiceKey);
      // Only the authorization header carries the "Bearer " prefix; x-api-key and x-goog-api-key
      // hold the bare key.
      expect_key_only_in({log.back()}, c.key_header, c.key_header == "authorization" ? "Bearer " + key : key);
    }
  }
};

TEST_F(ConnectionTest, VideoProbesAndTheirVerdicts) {
  // On the task probe 400 and 404 count as success: the key was let through and only the made-up
  // task was turned down. On the Gemini model list the same 404 is a failure, because that path
  // should exist. A 200 with an HTML page still passes, so the video verdict does not depend on
  // the body being JSON.
  const ProbeCase cases[] = {
      {"sd", "seedance-video", "", std::nullopt, "/v1/videos/vl_connection_test", "authorization", true, 404,
       "已成功连接视频接口，该服务的 API Key 通过鉴权。"},
      {"auto", "auto-video", "", answer(400, "{}"), "/v1/videos/vl_connection_test", "authorization", true, 400,
       "已成功连接视频接口，该服务的 API Key 通过鉴权。"},
      {"veo", "gemini-veo", "", std::nullopt, "/v1beta/models", "x-goog-api-key", true, 200,
       "已成功连接Gemini Veo 接口，该服务的 API Key 通过鉴权。"},
      {"veo", "gemini-veo", "", answer(404, R"({"error":{"message":"nope"}})"), "/v1beta/models", "x-goog-api-key",
       false, 404, "404：nope"},
      {"viz", "vizuvo-video", "", std::nullopt, "/v1/models", "authorization", true, 200,
       "已成功连接VizuVO 视频接口，该服务的 API Key 通过鉴权。"},
      {"sd", "seedance-video", "", answer(401, R"({"error":{"message":"bad key"}})"), "/v1/videos/vl_connection_test",
       "authorization", false, 401, "视频服务可以访问，但该服务的 API Key 无效、已过期或没有接口权限。"},
      {"sd", "seedance-video", "", answer(500, ""), "/v1/videos/vl_connection_test", "authorization", false, 500,
       "500：生成服务暂时不可用。服务返回了未知错误"},
      {"sd", "seedance-video", "", answer(200, "<html>gateway</html>"), "/v1/videos/vl_connection_test",
       "authorization", true, 200, "已成功连接视频接口，该服务的 API Key 通过鉴权。"},
  };
  // The video test takes no model, so that column stays empty in the table above.
  check_probes("GET", cases, [&](const ProbeCase& c) { return video(c.id, c.protocol); });
}

TEST_F(ConnectionTest, TextProbesAndTheirVerdicts) {
  // A 200 alone is not enough for text: the reply must hold text where the protocol puts it, so
  // "not json" and {} fail with status 200. The service's own message is found under
  // error.message, message or a plain error string, and is appended for 402 and 404 but left out
  // for 403. For Felo the answer must be a string that is not blank, so three spaces and the
  // number 7 both fail.
  const ProbeCase cases[] = {
      {"chat", "openai-chat", " gpt-4o-mini ", std::nullopt, "/v1/chat/completions", "authorization", true, 200,
       "AI 优化接口连接正常，模型“gpt-4o-mini”已成功响应。"},
      {"auto-chat", "auto-chat", "claude-3-5-haiku", std::nullopt, "/v1/messages", "x-api-key", true, 200,
       "AI 优化接口连接正常，模型“claude-3-5-haiku”已成功响应。"},
      {"gem", "gemini-generate-content", "gemini-2.5-flash", std::nullopt,
       "/v1beta/models/gemini-2.5-flash:generateContent", "x-goog-api-key", true, 200,
       "AI 优化接口连接正常，模型“gemini-2.5-flash”已成功响应。"},
      {"resp", "openai-responses", "gpt-4o-mini", std::nullopt, "/v1/responses", "authorization", true, 200,
       "AI 优化接口连接正常，模型“gpt-4o-mini”已成功响应。"},
      {"chat", "openai-chat", "m", answer(200, "not json"), "/v1/chat/completions", "authorization", false, 200,
       "接口已响应，但缺少 choices[0].message.content，请检查模型是否支持所选协议。"},
      {"resp", "openai-responses", "m", answer(200, "{}"), "/v1/responses", "authorization", false, 200,
       "接口已响应，但缺少 output_text 或 output[].content[].text，请检查模型是否支持所选协议。"},
      {"chat", "openai-chat", "m", answer(402, R"({"error":{"message":"余额为零"}})"), "/v1/chat/completions",
       "authorization", false, 402, "提示词服务可以访问，但账户余额不足。余额为零"},
      {"chat", "openai-chat", "m", answer(404, R"({"message":"no model"})"), "/v1/chat/completions", "authorization",
       false, 404, "未找到文本对话接口或模型，请检查服务地址和模型名称。no model"},
      {"chat", "openai-chat", "m", answer(429, "{}"), "/v1/chat/completions", "authorization", false, 429,
       "提示词服务可以访问，但当前请求过于频繁。服务未返回详细错误信息"},
      {"chat", "openai-chat", "m", answer(403, R"({"error":{"message":"x"}})"), "/v1/chat/completions",
       "authorization", false, 403, "提示词服务可以访问，但 API Key 无效、已过期或没有模型权限。"},
      {"chat", "openai-chat", "m", answer(500, ""), "/v1/chat/completions", "authorization", false, 500,
       "提示词服务返回 HTTP 500：服务未返回详细错误信息"},
      {"felo", " felo-search ", "", std::nullopt, "/v2/chat", "authorization", true, 200, "Felo 联网搜索接口连接正常。"},
      {"felo", "felo-search", "x", answer(200, R"({"answer":"   "})"), "/v2/chat", "authorization", false, 200,
       "接口已响应，但没有返回有效搜索结果。"},
      {"felo", "felo-search", "", answer(200, R"({"answer":7})"), "/v2/chat", "authorization", false, 200,
       "接口已响应，但没有返回有效搜索结果。"},
      {"felo", "felo-search", "", answer(403, R"({"error":"denied"})"), "/v2/chat", "authorization", false, 403,
       "Felo 搜索服务返回 HTTP 403：denied"},
  };
  // Felo goes through the same function as the chat protocols, and its rows pass with an empty
  // model as well as with "x".
  check_probes("POST", cases, [&](const ProbeCase& c) { return text(c.id, c.model, c.protocol); });
}

TEST_F(ConnectionTest, TextProbeIsOneSmallTurnAtTemperatureZero) {
  ASSERT_TRUE(text("chat", "gpt-4o-mini", "openai-chat"));
  // Parsed and written again before the comparison, so spacing does not matter, while a changed or
  // additional field still fails.
  const Json body = parse_json(fake_.requests().back().body).value();
  EXPECT_EQ(write_json(body), R"({"model":"gpt-4o-mini","stream":false,"temperature":0.0,"max_tokens":8,)"
                              R"("messages":[{"role":"user","content":"仅回复 OK"}]})");
  // An empty model is accepted here, though the chat protocols refuse a blank one.
  ASSERT_TRUE(text("felo", "", "felo-search"));
  EXPECT_EQ(fake_.requests().back().body, R"({"query":"仅返回 OK，用于测试联网搜索接口。"})");
}

TEST_F(ConnectionTest, ImageProbesAndTheirVerdicts) {
  // The model is never part of the probed path, so the message says it is saved, not that it
  // answered. Only "seedance-image" asks for the made-up task, where 404 is success; on /v1/models
  // a 404 is a failure.
  const ProbeCase cases[] = {
      {"oai", "openai-image", " gpt-image-1 ", std::nullopt, "/v1/models", "authorization", true, 200,
       "OpenAI Images 接口连接正常，已保存模型“gpt-image-1”。"},
      {"json", "seedance-json-image", "m", std::nullopt, "/v1/models", "authorization", true, 200,
       "Seedance Images JSON 接口连接正常，已保存模型“m”。"},
      {"gimg", "gemini-image", "gemini-2.5-flash-image", std::nullopt, "/v1beta/models", "x-goog-api-key", true, 200,
       "Gemini 图片接口连接正常，已保存模型“gemini-2.5-flash-image”。"},
      {"auto-img", "auto-image", "seedream-4.0", std::nullopt, "/v1/models", "authorization", true, 200,
       "OpenAI Images 接口连接正常，已保存模型“seedream-4.0”。"},
      {"task", "seedance-image", "m", std::nullopt, "/v1/image/generations/vl_connection_test", "authorization", true,
       404, "Seedance 图像处理接口连接正常，已保存模型“m”。"},
      {"oai", "openai-image", "m", answer(404, R"({"error":{"message":"gone"}})"), "/v1/models", "authorization",
       false, 404, "图像服务返回 HTTP 404：gone"},
      {"oai", "openai-image", "m", answer(429, R"({"message":"quota"})"), "/v1/models", "authorization", false, 429,
       "图像服务可以访问，但当前请求受限、余额不足或配额已用完。quota"},
      {"oai", "openai-image", "m", answer(401, "{}"), "/v1/models", "authorization", false, 401,
       "图像服务可以访问，但 API Key 无效、已过期或没有模型权限。"},
  };
  check_probes("GET", cases, [&](const ProbeCase& c) { return image(c.id, c.model, c.protocol); });
}

TEST_F(ConnectionTest, RefusalsBeforeAnyRequestOrKeyRead) {
  // A second running fake, so that a probe sent to an address other than the saved one would be
  // recorded and seen.
  FakeModelServices other_host;
  struct Case {
    // Held as a function so that each call runs inside the loop, next to the check of its own
    // message.
    std::function<Result<ConnectionTestResult>()> run;
    std::string_view message;
  };
  // Protocol names are matched by exact case, so "Seedance-Video" is unknown. "gemini-veo" is a
  // known protocol but not the one saved for "sd". "chat" is a saved service, but among the text
  // services, so the video test does not find it.
  const Case cases[] = {
      {[&] { return video("sd", "seedance-image"); }, "不支持的视频接口协议。"},
      {[&] { return video("sd", "Seedance-Video"); }, "不支持的视频接口协议。"},
      {[&] { return text("chat", "m", "openai-image"); }, "不支持的对话接口协议。"},
      {[&] { return test_open_ai_connection(access(), "chat", "  ", "m", "openai-chat", "u-1"); }, "请填写兼容服务地址。"},
      {[&] { return text("chat", " ", "openai-chat"); }, "请填写模型名称。"},
      {[&] { return test_image_ai_connection(access(), "oai", "", "m", "openai-image", "u-1"); }, "请填写图像服务地址。"},
      {[&] { return image("oai", "", "openai-image"); }, "请填写图像模型名称。"},
      {[&] { return image("oai", "m", "dall-e"); }, "不支持的图片接口协议。"},
      {[&] { return video("sd", "seedance-video", "u-2"); }, "登录账号已发生变化，此操作已取消；请在当前账号下重试。"},
      {[&] { return video("sd", "gemini-veo"); }, "API 服务协议与已保存配置不一致，已拒绝发送密钥。"},
      {[&] { return test_seedance_connection(access(), "sd", other_host.url("/v1"), "seedance-video", "u-1"); },
       "API 服务地址与已保存配置不一致，已拒绝发送密钥。"},
      {[&] { return test_seedance_connection(access(), "nope", base("sd"), "seedance-video", "u-1"); },
       "指定的 API 服务不在已保存配置中。"},
      {[&] { return test_seedance_connection(access(), "chat", base("chat"), "seedance-video", "u-1"); },
       "指定的 API 服务不在已保存配置中。"},
  };
  for (const auto& c : cases) {
    const auto result = c.run();
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(app_error_text(result.error()), c.message);
  }
  // Checked once after the loop, which covers all the cases above: a single request from one of
  // them would fail here.
  EXPECT_TRUE(fake_.requests().empty());
  EXPECT_TRUE(other_host.requests().empty());
}

TEST_F(ConnectionTest, SavedAddressSpelledWithATrailingSlashPasses) {
  // The address guard must take an additional trailing slash as the same address.
  ASSERT_TRUE(test_seedance_connection(access(), "sd", base("sd") + "/", "seedance-video", "u-1"));
  EXPECT_EQ(fake_.requests().size(), 1u);
}

TEST_F(ConnectionTest, MissingKeyAndUnreachableServiceFailTheCommand) {
  // Protocol and address are valid and no key is stored for this id, so the key is the one thing
  // that can stop the test.
  save_services({on_fake("nokey", "seedance-video")}, {}, {});
  auto missing = video("nokey", "seedance-video");
  ASSERT_FALSE(missing);
  EXPECT_EQ(app_error_text(missing.error()), "API 服务“nokey”尚未配置 API Key，请前往设置页面。");
  EXPECT_TRUE(fake_.requests().empty());

  std::string gone_url;
  {
    // Lives only for this block: once it is destroyed nothing listens on its port, yet the address
    // stays well formed.
    FakeModelServices gone;
    gone_url = gone.url("/v1");
  }
  // Saved with the very address probed below, so the address guard passes and the failure comes
  // from sending.
  save_services({testing::service_profile("gone", gone_url, "seedance-video")}, {}, {});
  store_key("gone");
  const auto unreachable = test_seedance_connection(access(), "gone", gone_url, "seedance-video", "u-1");
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error().kind(), AppError::Kind::Network);
  // Only the prefix is compared, since the rest depends on the network error.
  EXPECT_TRUE(app_error_text(unreachable.error()).starts_with("网络请求失败："));
}

TEST_F(ConnectionTest, ARedirectIsAnAnswerAndTheKeyDoesNotFollowIt) {
  FakeModelServices elsewhere;
  fake_.set_route("GET", "/v1/videos/vl_connection_test",
                  ScriptedResponse{302, {{"Location", elsewhere.url("/v1/videos/vl_connection_test")}}, ""});
  const auto result = video("sd", "seedance-video");
  ASSERT_TRUE(result);
  // Unlike 400 and 404, a redirect does not pass the task probe.
  EXPECT_FALSE(result->success);
  EXPECT_EQ(result->statusCode, 302);
  EXPECT_EQ(result->message, "302：服务返回了未知错误");
  // An empty log at the redirect's target shows that neither the request nor the key went on to
  // it.
  EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(ConnectionTest, ManagedServiceIsTestedWithTheSessionAccessTokenOnThePlatformOnly) {
  save_services({testing::managed_profile("velmora-default-video", fake_.base_url(), "auto-video")}, {}, {});
  // No key is stored for this profile; the fake has to accept the session token in its place.
  fake_.set_accepted_keys({std::string(testing::kSessionAccessToken)});
  // At this point the fake is not the platform the user is signed in to, so the token must stay
  // unsent.
  const auto elsewhere = video("velmora-default-video", "auto-video");
  ASSERT_FALSE(elsewhere) << "the signed-in platform is another host";
  EXPECT_EQ(app_error_text(elsewhere.error()), "默认渠道地址与当前登录的平台不一致，已拒绝发送登录凭据。");
  EXPECT_TRUE(fake_.requests().empty());

  // Makes the fake's address the platform's, after which the very same call passes.
  sign_in_on_platform(fake_.base_url());
  const auto result = video("velmora-default-video", "auto-video");
  ASSERT_TRUE(result) << app_error_text(result.error());
  EXPECT_TRUE(result->success);
  expect_key_only_in(fake_.requests(), "authorization", "Bearer " + std::string(testing::kSessionAccessToken));
}

}  // namespace
}  // namespace velmora
