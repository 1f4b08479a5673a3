/*
 * Checks how a protocol is chosen for a model: by its id, by its stored record and by the relay
 * host. Two tests run over JSON tables from the test data, and the others spell out single rules
 * and their limits in place. The record table applies the relay correction after the choice, the
 * order in which the two functions are meant to be combined. Relay addresses are built from the
 * build constant, so the tests hold for whatever host is configured.
 */
#include "services/protocols.h"

#include <gtest/gtest.h>

#include "build_config.h"
#include "services/service_profiles.h"
#include "support/record_cases.h"

namespace velmora {
namespace {

// The shared table of model ids and the protocol each gives; the page's inference is checked against it too.
TEST(InferredModelProtocol, FollowsTheSharedTable) {
  const Json cases = *parse_json(testing::read_testdata(__FILE__, "protocol_inference.json"));
  // An empty table would pass the loop without checking a single row.
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const std::string category = c["category"], model = c["modelId"], service = c["serviceProtocol"];
    // The row's input is printed on failure, because all rows share this one line.
    EXPECT_EQ(inferred_model_protocol(category, model, service), c["protocol"].get<std::string>())
        << category << " / " << model << " / " << service;
  }
}

TEST(ProtocolCategory, KnowsTheEighteenIdentifiersExactly) {
  std::size_t count = 0;
  for (std::string_view category : {category::kVideo, category::kText, category::kImage}) {
    // Goes from category to identifiers and back again, so an identifier listed under one category
    // but assigned to another is caught.
    for (std::string_view id : protocols_of_category(category)) {
      EXPECT_EQ(protocol_category(id), category) << id;
      ++count;
    }
  }
  // Catches an identifier added or dropped, which the loop alone would accept.
  EXPECT_EQ(count, 18u);
  // Identifiers are matched exactly; neither case nor blanks are evened out.
  EXPECT_FALSE(protocol_category("OpenAI-Chat"));
  EXPECT_FALSE(protocol_category(" openai-chat"));
  // The category is called "text", so "chat" is unknown and gives an empty list, not an error.
  EXPECT_TRUE(protocols_of_category("chat").empty());
}

TEST(ImageModelId, KeepsTheLastSegmentLowerCased) {
  EXPECT_EQ(image_model_id("  openai/GPT-Image-2 "), "gpt-image-2");
  EXPECT_EQ(image_model_id("models/gemini-2.5-flash-image"), "gemini-2.5-flash-image");
  // Nothing follows the last slash, so the id is empty and no family prefix can match it.
  EXPECT_EQ(image_model_id("vendor/"), "");
  EXPECT_EQ(image_model_id("Seedream-4"), "seedream-4");
}

// Fills only the fields the protocol choice looks at. Passing std::nullopt stands for a record
// with no stored protocol, which is not the same as an automatic one.
AiModelRecord image_record(std::string model_id, std::optional<std::string> protocol, bool is_explicit) {
  AiModelRecord record;
  record.modelId = std::move(model_id);
  record.protocol = std::move(protocol);
  record.protocolExplicit = is_explicit;
  return record;
}

TEST(ProtocolForModelRecord, CorrectsOnlyImplicitStoredGeminiImage) {
  struct Case {
    std::string category;
    AiModelRecord record;
    std::string service_protocol;
    std::string expected;
  };
  // The first two rows differ only in the explicit flag, which alone protects a stored
  // gemini-image on nano-banana. The "felo-search" row shows a stored protocol outside the image
  // category giving way to the model id. With "auto-image" stored, the service's concrete
  // seedance-image wins over what "gpt-image-1" would suggest. In the last row the stored protocol
  // wins over the "veo" in the id.
  const std::vector<Case> cases = {
      {"image", image_record("nano-banana", "gemini-image", false), "auto-image", "openai-image"},
      {"image", image_record("nano-banana", "gemini-image", true), "auto-image", "gemini-image"},
      {"image", image_record("vendor/Imagen-4-nano-banana", "gemini-image", false), "auto-image", "gemini-image"},
      {"image", image_record("my-model", "gemini-image", false), "openai-image", "gemini-image"},
      {"image", image_record("gpt-image-1", "felo-search", false), "auto-image", "openai-image"},
      {"image", image_record("gpt-image-1", "auto-image", false), "seedance-image", "seedance-image"},
      {"image", image_record("gpt-image-1", std::nullopt, false), "auto-image", "openai-image"},
      {"image", image_record("whatever", "vizuvo-image", false), "openai-image", "vizuvo-image"},
      {"text", image_record("claude-3", "gemini-image", false), "auto-chat", "anthropic-messages"},
      {"video", image_record("veo-3", "seedance-video", false), "auto-video", "seedance-video"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(protocol_for_model_record(c.category, c.service_protocol, c.record), c.expected)
        << c.category << " / " << c.record.modelId << " / " << c.record.protocol.value_or("none");
  }
}

// The protocol a library record is called with, as model resolution picks it (the relay correction applies to
// image records the user did not pin). The page's own choice is checked against the same table.
TEST(ProtocolForModelRecord, FollowsTheSharedTable) {
  const Json cases = *parse_json(testing::read_testdata(__FILE__, "protocol_records.json"));
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    std::string base_url = c["baseUrl"];
    // The table cannot name the host, which is a build setting, so it writes {relay}. That mark is
    // 7 characters long, and only its first occurrence is replaced.
    if (const auto at = base_url.find("{relay}"); at != std::string::npos) {
      base_url.replace(at, 7, build::kExternalRelayHost);
    }
    const std::string category = c["category"], service = c["serviceProtocol"];
    AiModelRecord record = image_record(c["modelId"], std::nullopt, c["protocolExplicit"].get<bool>());
    // A null in the table leaves the record without a stored protocol.
    if (!c["recordProtocol"].is_null()) record.protocol = c["recordProtocol"].get<std::string>();
    std::string protocol = protocol_for_model_record(category, service, record);
    // The correction looks only at the host and the model id and would overrule a protocol chosen
    // by hand, so the caller has to check the flag.
    if (category == category::kImage && !record.protocolExplicit) {
      protocol = correct_relay_image_protocol(base_url, record.modelId, protocol);
    }
    EXPECT_EQ(protocol, c["protocol"].get<std::string>()) << category << " / " << record.modelId << " / " << base_url;
  }
}

TEST(RelayHosts, ExternalRelayHostTest) {
  const std::string host = build::kExternalRelayHost;
  std::string upper = host;
  // The cast to unsigned char is needed because std::toupper is undefined for negative char
  // values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(is_external_relay_host("https://" + host + "/v1"));
  // Covers blanks, capitals, a subdomain and a port at once.
  EXPECT_TRUE(is_external_relay_host("  https://API." + upper + ":8443/v1  "));
  EXPECT_TRUE(is_external_relay_host("https://user@" + host));
  // The relay's name must be the end of the host; here it is only the beginning.
  EXPECT_FALSE(is_external_relay_host("https://" + host + ".evil.com/v1"));
  // Ends in the same letters but has no dot before them, so it is a different host and not a
  // subdomain.
  EXPECT_FALSE(is_external_relay_host("https://not" + host + "/v1"));
  // In a proper URL only the host counts, so a mention in the path is ignored.
  EXPECT_FALSE(is_external_relay_host("https://other.example/" + host));
  // Without a scheme the text is no URL; any mention of the host then counts.
  EXPECT_TRUE(is_external_relay_host(host + "/v1"));
  EXPECT_TRUE(is_external_relay_host("api." + host + ":443"));
  EXPECT_FALSE(is_external_relay_host("relay"));
}

TEST(RelayHosts, PlatformRelayIsAPathSegment) {
  EXPECT_TRUE(is_velmora_platform_relay("https://platform.example/velmora-api"));
  EXPECT_TRUE(is_velmora_platform_relay(" https://platform.example/v1/VELMORA-API/_feature/image.generate "));
  // Query, fragment and host are not searched, and a longer segment such as "velmora-apis" is no
  // match.
  EXPECT_FALSE(is_velmora_platform_relay("https://platform.example/v1?via=velmora-api"));
  EXPECT_FALSE(is_velmora_platform_relay("https://platform.example/v1#velmora-api"));
  EXPECT_FALSE(is_velmora_platform_relay("https://velmora-api.example/v1"));
  EXPECT_FALSE(is_velmora_platform_relay("https://platform.example/velmora-apis"));
  // Without a scheme the text does not parse and the answer is no. There is no fallback to a plain
  // text search as in is_external_relay_host.
  EXPECT_FALSE(is_velmora_platform_relay("platform.example/velmora-api"));
}

TEST(RelayHosts, CorrectsImageProtocolOnlyOnTheExternalRelay) {
  const std::string relay = "https://" + std::string(build::kExternalRelayHost) + "/v1";
  EXPECT_EQ(correct_relay_image_protocol(relay, "vendor/Gemini-3-pro-image", "openai-image"), "gemini-image");
  EXPECT_EQ(correct_relay_image_protocol(relay, "imagen-4", "seedance-image"), "gemini-image");
  EXPECT_EQ(correct_relay_image_protocol(relay, "gpt-image-1", "gemini-image"), "openai-image");
  // The rule wants "gpt-image-" with its dash, so the shorter id keeps what was passed in.
  EXPECT_EQ(correct_relay_image_protocol(relay, "gpt-image", "gemini-image"), "gemini-image");
  EXPECT_EQ(correct_relay_image_protocol(relay, "dall-e-3", "seedance-image"), "openai-image");
  EXPECT_EQ(correct_relay_image_protocol(relay, "pro-nano-banana", "gemini-image"), "openai-image");
  // No relay rule names this family, so even on the relay the protocol stays as it is.
  EXPECT_EQ(correct_relay_image_protocol(relay, "seedream-4", "seedance-image"), "seedance-image");
  // The same model as above becomes openai-image on the relay; on any other host nothing is
  // corrected.
  EXPECT_EQ(correct_relay_image_protocol("https://other.example/v1", "gpt-image-1", "gemini-image"), "gemini-image");
}

}  // namespace
}  // namespace velmora
