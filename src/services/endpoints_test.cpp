/*
 * Checks the URL builders against the exact strings they must give, so a doubled slash or version
 * segment fails, and then the headers chosen for each protocol. Tables of base URLs run through
 * one helper where a builder takes nothing but the base; builders with a second argument are
 * called directly. The relay host comes from the build configuration, so the relay cases follow
 * whatever host the build sets.
 */
#include "services/endpoints.h"

#include <gtest/gtest.h>

#include <functional>

#include "build_config.h"

namespace velmora {
namespace {

const std::string kHost = "https://api.example.com";
const std::string kRelay = std::string("https://") + build::kExternalRelayHost;

struct UrlCase {
  std::string base;
  std::string expected;
};

// Takes any builder that maps a base URL to a string. The base is printed in quotes so that an
// empty or blank-padded one can be seen in a failure.
void expect_urls(const std::function<std::string(std::string_view)>& builder, const std::vector<UrlCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(builder(c.base), c.expected) << "base: \"" << c.base << "\"";
}

// Trailing slashes go before the "/v1" test, so "/v1///" still loses its version, while "//v1"
// leaves one slash because nothing is stripped after the cut. "/V1" and "/v1beta" stay, as the
// match is exact and made at the end.
TEST(VideoApiRoot, RemovesOneV1AfterTheTrailingSlashes) {
  expect_urls(video_api_root, {
                                  {kHost, kHost},
                                  {kHost + "/v1/", kHost},
                                  {"  " + kHost + "/v1///  ", kHost},
                                  {kHost + "//v1", kHost + "/"},
                                  {kHost + "/v1/v1", kHost + "/v1"},
                                  {kHost + "/V1", kHost + "/V1"},
                                  {kHost + "/proxy/v1beta", kHost + "/proxy/v1beta"},
                                  {"", ""},
                              });
  // One case is enough here, since image_api_root just forwards to the video rule.
  EXPECT_EQ(image_api_root(kHost + "/v1/"), kHost);
}

// The endpoint under "/api" has no "/v1" and is still kept, because the full path is tested first.
// "/V1" does not count as the version and gets a "/v1" behind it; an empty base gives the bare
// path.
TEST(ChatCompletionsUrl, AcceptsHostV1OrFullEndpoint) {
  expect_urls(chat_completions_url, {
                                        {kHost, kHost + "/v1/chat/completions"},
                                        {kHost + "/v1/", kHost + "/v1/chat/completions"},
                                        {kHost + "/v1/chat/completions/", kHost + "/v1/chat/completions"},
                                        {kHost + "/api/chat/completions", kHost + "/api/chat/completions"},
                                        {kHost + "/V1", kHost + "/V1/v1/chat/completions"},
                                        {"", "/v1/chat/completions"},
                                    });
}

// The host, "/v1" and full-endpoint shapes again: this builder differs from the chat one in its
// path alone.
TEST(AudioTranscriptionsUrl, FollowsTheSameRule) {
  expect_urls(audio_transcriptions_url, {
                                            {kHost, kHost + "/v1/audio/transcriptions"},
                                            {kHost + "/v1", kHost + "/v1/audio/transcriptions"},
                                            {kHost + "/v1/audio/transcriptions/", kHost + "/v1/audio/transcriptions"},
                                        });
}

// Each builder also gets the other one's endpoint and has to swap the path. Without the swap the
// first table's last case would end in "/v1/images/edits/v1/images/generations".
TEST(OpenAiImageUrls, SwapTheOtherImageEndpoint) {
  expect_urls(openai_image_generations_url, {
                                                {kHost, kHost + "/v1/images/generations"},
                                                {kHost + "/v1/", kHost + "/v1/images/generations"},
                                                {kHost + "/v1/images/generations", kHost + "/v1/images/generations"},
                                                {kHost + "/v1/images/edits/", kHost + "/v1/images/generations"},
                                            });
  expect_urls(openai_image_edits_url, {
                                          {kHost, kHost + "/v1/images/edits"},
                                          {kHost + "/v1", kHost + "/v1/images/edits"},
                                          {kHost + "/v1/images/edits", kHost + "/v1/images/edits"},
                                          {kHost + "/v1/images/generations/", kHost + "/v1/images/edits"},
                                      });
}

// "/api" and "/api/v1" are replaced, a bare host is extended and a finished "/v2/chat" is kept.
// The last holds even with "/api" in front of it, because "/api" is removed at the end of the URL
// and nowhere else.
TEST(FeloSearchUrl, ReplacesTheApiEnding) {
  expect_urls(felo_search_url, {
                                   {kHost, kHost + "/v2/chat"},
                                   {kHost + "/api/v1/", kHost + "/v2/chat"},
                                   {kHost + "/api", kHost + "/v2/chat"},
                                   {kHost + "/v2/chat/", kHost + "/v2/chat"},
                                   {kHost + "/api/v2/chat", kHost + "/api/v2/chat"},
                                   {"", "/v2/chat"},
                               });
}

// The generateContent URL is cut at "/models/", the list URL at its closing "/models". "/v1" stays
// on an ordinary host and becomes "/v1beta" on the relay; the relay case with "/models/x" needs
// both steps, first the cut to "/v1" and then the new version.
TEST(GeminiApiRoot, CutsModelPathsAndEnsuresTheVersion) {
  expect_urls(gemini_api_root, {
                                   {kHost, kHost + "/v1beta"},
                                   {kHost + "/v1beta/", kHost + "/v1beta"},
                                   {kHost + "/v1beta/models/gemini-2.5-flash:generateContent", kHost + "/v1beta"},
                                   {kHost + "/v1beta/models", kHost + "/v1beta"},
                                   {kHost + "/v1", kHost + "/v1"},
                                   {kRelay + "/v1", kRelay + "/v1beta"},
                                   {kRelay + "/v1/models/x", kRelay + "/v1beta"},
                                   {"", "/v1beta"},
                               });
}

// Blanks around the model id or operation name, a "models/" prefix and extra leading slashes must
// not reach the URL.
TEST(GeminiUrls, BuildOnTheRoot) {
  EXPECT_EQ(gemini_models_url(kHost + "/"), kHost + "/v1beta/models");
  EXPECT_EQ(gemini_generate_content_url(kHost, " gemini-2.5-flash "),
            kHost + "/v1beta/models/gemini-2.5-flash:generateContent");
  EXPECT_EQ(gemini_generate_content_url(kHost + "/v1beta", "models/gemini-2.5-flash"),
            kHost + "/v1beta/models/gemini-2.5-flash:generateContent");
  EXPECT_EQ(gemini_operation_url(kHost, " //operations/abc "), kHost + "/v1beta/operations/abc");
}

// Protocols are passed as text, so the cases that expect a cut also pin the spelling of the names
// behind the constants. In the "/responses" case the cut leaves a bare host, which then gets
// "/v1/models"; a base that already ends in "/models" just loses its trailing slash.
TEST(ProviderModelsUrl, RemovesTheProtocolsEndpointFirst) {
  struct Case {
    std::string base;
    std::string protocol;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {kHost, "openai-chat", kHost + "/v1/models"},
      {kHost + "/v1/chat/completions", "seedance-chat", kHost + "/v1/models"},
      {kHost + "/v1/messages", "anthropic-messages", kHost + "/v1/models"},
      {kHost + "/responses", "openai-responses", kHost + "/v1/models"},
      {kHost + "/v1/images/edits/", "vizuvo-image", kHost + "/v1/models"},
      {kHost + "/v1/images/generations", "seedance-json-image", kHost + "/v1/models"},
      {kHost + "/v1/models/", "openai-chat", kHost + "/v1/models"},
      // Only the protocol's own endpoint is removed.
      {kHost + "/v1/messages", "openai-chat", kHost + "/v1/messages/v1/models"},
      {kHost + "/v1/chat/completions", "seedance-video", kHost + "/v1/chat/completions/v1/models"},
      {kHost + "/v1beta/models/gemini-x:generateContent", "gemini-generate-content", kHost + "/v1beta/models"},
      {kHost, "gemini-image", kHost + "/v1beta/models"},
      {"", "openai-chat", "/v1/models"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(provider_models_url(c.base, c.protocol), c.expected) << c.base << " " << c.protocol;
}

TEST(ProviderAuthHeaders, FollowTheProtocol) {
  using Headers = std::vector<std::pair<std::string, std::string>>;
  // Headers become pairs so that whole lists can be compared: a surplus header, a missing one or
  // another order all fail.
  const auto headers = [](std::string_view url, std::string_view protocol) {
    Headers out;
    for (auto& h : provider_auth_headers(url, protocol, "sk-1")) out.emplace_back(h.name, h.value);
    return out;
  };
  const Headers bearer = {{"Authorization", "Bearer sk-1"}};
  const Headers google = {{"x-goog-api-key", "sk-1"}};
  // Protocol and key stay the same within each round; the host alone switches the header.
  for (std::string_view gemini : {"gemini-veo", "gemini-image", "gemini-generate-content"}) {
    EXPECT_EQ(headers(kHost + "/v1beta/models", gemini), google) << gemini;
    EXPECT_EQ(headers(kRelay + "/v1beta/models", gemini), bearer) << gemini;
  }
  EXPECT_EQ(headers(kHost, "anthropic-messages"),
            (Headers{{"x-api-key", "sk-1"}, {"anthropic-version", "2023-06-01"}}));
  // The relay exception belongs to Gemini: Anthropic's headers are the same on both hosts.
  EXPECT_EQ(headers(kRelay, "anthropic-messages"),
            (Headers{{"x-api-key", "sk-1"}, {"anthropic-version", "2023-06-01"}}));
  // None of these names has a branch of its own, so they all reach the bearer default.
  for (std::string_view other : {"openai-chat", "seedance-video", "vizuvo-image", "felo-search", "unknown"}) {
    EXPECT_EQ(headers(kHost, other), bearer) << other;
  }
}

}  // namespace
}  // namespace velmora
