/*
 * Checks the resolution functions on settings built in memory. custom_settings() holds a user's
 * own services and library, and managed_settings() adds managed services, their records and
 * feature pools on top. Tests start from a fresh copy and change the one or two fields they are
 * about, then compare the complete result or the refusal text. Ids, list positions and active
 * services in the two builders are relied on further down, so a change there can alter what a
 * later case proves.
 */
#include "services/model_resolution.h"

#include <gtest/gtest.h>

#include "build_config.h"
#include "records/settings.h"

namespace velmora {
namespace {

// Taken from the build configuration, so the relay tests follow whichever host the build names.
const std::string kRelay = std::string("https://") + build::kExternalRelayHost;

ApiServiceProfile service(std::string id, std::string base_url, std::string protocol) {
  return {.id = id, .name = id, .baseUrl = std::move(base_url), .protocol = std::move(protocol)};
}

AiModelRecord model(std::string id, std::string category, std::string service_id, std::string model_id,
                    std::optional<std::string> protocol = std::nullopt, bool protocol_explicit = false) {
  AiModelRecord record;
  record.id = std::move(id);
  // Has to come before the next line, which moves category away. Records of "text" carry the kind
  // "chat"; for the others kind and category are the same word.
  record.serviceKind = category == "text" ? "chat" : category;
  record.category = std::move(category);
  record.serviceId = std::move(service_id);
  record.modelId = std::move(model_id);
  record.protocol = std::move(protocol);
  record.protocolExplicit = protocol_explicit;
  return record;
}

// A user's own services in every category, with a small model library on them.
AppSettings custom_settings() {
  AppSettings settings;
  settings.providerMode = "custom";
  // The "/v1/" ending is there to show that video calls drop it, while the text service below
  // keeps its "/v1" and loses only the spaces and the final slash.
  settings.videoApiServices = {service("video-a", "https://video.example/v1/", "auto-video"),
                               service("video-b", "https://other.example", "seedance-video")};
  // The second service is active, so a test can tell following the active id from falling back to
  // the first entry.
  settings.activeVideoApiServiceId = "video-b";
  settings.promptApiServices = {service("text-a", " https://text.example/v1/ ", "auto-chat")};
  settings.imageApiServices = {service("image-a", "https://image.example/", "auto-image"),
                               service("image-relay", kRelay + "/v1", "auto-image")};
  // The records come in groups: three that resolve, three that break one rule each (kind, missing
  // service, blank model), and three for the image protocol. The two relay records differ only in
  // the explicit flag.
  settings.modelLibrary = {
      model("rec-video", "video", "video-a", " seedance-2.0-fast "),
      model("rec-veo", "video", "video-a", "veo-3"),
      model("rec-text", "text", "text-a", "claude-sonnet"),
      model("rec-text-as-video", "text", "text-a", "gpt-4o"),
      model("rec-gone", "video", "video-removed", "x"),
      model("rec-blank-model", "video", "video-a", "   "),
      model("rec-relay-gpt", "image", "image-relay", "openai/gpt-image-1", "gemini-image"),
      model("rec-relay-gpt-explicit", "image", "image-relay", "openai/gpt-image-1", "gemini-image", true),
      model("rec-nano", "image", "image-a", "nano-banana-pro", "gemini-image"),
  };
  // Index 3 is "rec-text-as-video", which model() gave the kind "chat". Inserting a record before
  // it would spoil another one instead.
  settings.modelLibrary[3].serviceKind = "video";
  return settings;
}

// The custom settings plus the maker's managed services and the administrator's feature pools.
AppSettings managed_settings() {
  AppSettings settings = custom_settings();
  settings.providerMode = "default";
  // The managed services go in front of the user's own, so index 0 is the managed one. The active
  // video id is still "video-b".
  settings.videoApiServices.insert(
      settings.videoApiServices.begin(),
      service("velmora-default-video", "https://relay.example/velmora-api/", "auto-video"));
  settings.imageApiServices.insert(settings.imageApiServices.begin(),
                                   service("velmora-default-image", "https://relay.example/velmora-api", "auto-image"));
  settings.modelLibrary.push_back(model("m-video", "video", "velmora-default-video", "seedance-2.0-standard"));
  settings.modelLibrary.push_back(model("m-edit", "image", "velmora-default-image", "gpt-image-1"));
  settings.modelLibrary.push_back(model("m-process", "image", "velmora-default-image", "seedream-4"));
  // The first three pools are complete. "image.generate" names a default outside its own list, and
  // "image.expand" one whose service is the user's own; both must be refused.
  settings.defaultProviderModelPools = std::vector<AiModelPool>{
      {.featureId = "video.generate", .modelIds = {"m-video"}, .defaultModelId = "m-video"},
      {.featureId = "image.edit", .modelIds = {"m-edit"}, .defaultModelId = "m-edit"},
      {.featureId = "image.process", .modelIds = {"m-process"}, .defaultModelId = "m-process"},
      {.featureId = "image.generate", .modelIds = {"m-process"}, .defaultModelId = "m-edit"},
      {.featureId = "image.expand", .modelIds = {"rec-nano"}, .defaultModelId = "rec-nano"},
  };
  return settings;
}

// The view points into the argument's string, so the case that owns it must outlive the call.
std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

// A success turns into text as well, so a refusal test that resolves by mistake prints the service
// it got.
std::string message_of(const Result<ResolvedModelService>& result) {
  return result ? "(resolved " + result->serviceId + ")" : std::string(result.error().message());
}

TEST(ResolveBoundModelService, ResolvesRecordsAndActiveServices) {
  const AppSettings settings = custom_settings();
  struct Case {
    std::string name;
    std::string category;
    std::optional<std::string> record_id;
    std::string model_id;
    ResolvedModelService expected;
  };
  // The first row passes a model id that must lose against the record's. The blank-id row is the
  // one that uses its model id, trimmed to "my-model", together with the active "video-b".
  const std::vector<Case> cases = {
      {"video record gets the root without /v1",
       "video",
       " rec-video ",
       "ignored",
       {"video-a", "seedance-2.0-fast", "https://video.example", "seedance-video"}},
      {"record model decides an automatic protocol",
       "video",
       "rec-veo",
       "",
       {"video-a", "veo-3", "https://video.example", "gemini-veo"}},
      {"text keeps /v1",
       "text",
       "rec-text",
       "",
       {"text-a", "claude-sonnet", "https://text.example/v1", "anthropic-messages"}},
      {"blank record id uses the active service",
       "video",
       "  ",
       " my-model ",
       {"video-b", "my-model", "https://other.example", "seedance-video"}},
      {"stored gemini-image of a nano-banana model",
       "image",
       "rec-nano",
       "",
       {"image-a", "nano-banana-pro", "https://image.example", "openai-image"}},
      {"relay corrects an implicit protocol",
       "image",
       "rec-relay-gpt",
       "",
       {"image-relay", "openai/gpt-image-1", kRelay + "/v1", "openai-image"}},
      {"relay keeps an explicit protocol",
       "image",
       "rec-relay-gpt-explicit",
       "",
       {"image-relay", "openai/gpt-image-1", kRelay + "/v1", "gemini-image"}},
  };
  for (const auto& c : cases) {
    const auto resolved = resolve_bound_model_service(settings, c.category, view_of(c.record_id), c.model_id);
    ASSERT_TRUE(resolved) << c.name << ": " << message_of(resolved);
    EXPECT_EQ(*resolved, c.expected) << c.name;
  }
}

TEST(ResolveBoundModelService, ActiveServiceFallsBackToTheFirstAndFollowsTheRelay) {
  AppSettings settings = custom_settings();
  // With no such id the first service, "video-a", is used. Its automatic protocol leaves the
  // choice to the model id, which gives "vizuvo-video"; "video-b" would have been
  // "seedance-video".
  settings.activeVideoApiServiceId = "no-such-service";
  EXPECT_EQ(resolve_bound_model_service(settings, "video", std::nullopt, "vizuvo-v1")->serviceId, "video-a");
  EXPECT_EQ(resolve_bound_model_service(settings, "video", std::nullopt, "vizuvo-v1")->protocol, "vizuvo-video");

  // The model id alone would pick the VizuVO image protocol; the relay serves the gpt-image family itself.
  EXPECT_EQ(resolve_bound_model_service(settings, "image", std::nullopt, "gpt-image-2-vizuvo")->protocol,
            "vizuvo-image");
  // The model stays the same and only the active service changes, so the new protocol is due to
  // the relay's base URL.
  settings.activeImageApiServiceId = "image-relay";
  EXPECT_EQ(resolve_bound_model_service(settings, "image", std::nullopt, "gpt-image-2-vizuvo")->protocol,
            "openai-image");
  // A model that matches no family rule keeps what inference gave, and no emptiness check applies here.
  EXPECT_EQ(resolve_bound_model_service(settings, "image", std::nullopt, "")->protocol, "seedance-image");
}

TEST(ResolveModelService, RefusalsNameTheProblem) {
  const AppSettings custom = custom_settings();
  AppSettings no_text = custom;
  no_text.promptApiServices.clear();
  AppSettings managed_custom = managed_settings();
  // Managed services are present but the channel is custom, which is needed for the refusal of
  // "m-video" below.
  managed_custom.providerMode = "custom";
  const AppSettings managed = managed_settings();
  AppSettings managed_unknown_model = managed_settings();
  // Makes a managed service active, so that a call without a record looks its model up in the
  // library and can miss.
  managed_unknown_model.activeVideoApiServiceId = "velmora-default-video";
  struct Case {
    std::string name;
    // A reference, so the settings objects above must live as long as the cases.
    const AppSettings& settings;
    std::string category;
    std::optional<std::string> record_id;
    std::string model_id;
    std::string message;
  };
  // Rows follow the order of the checks: the record, its category and kind, its service, its
  // completeness, the active service, and finally the channel. Each must stop at its own check, as
  // the messages are compared whole.
  const std::vector<Case> cases = {
      {"unknown record", custom, "video", "rec-missing", "", "所选模型已不在模型库中，请重新选择模型后再试。"},
      {"record of another category", custom, "video", "rec-text", "", "所选模型与当前功能类型不匹配，请重新选择。"},
      {"text record with a video service kind", custom, "text", "rec-text-as-video", "",
       "所选模型与当前功能类型不匹配，请重新选择。"},
      {"service removed", custom, "video", "rec-gone", "", "所选模型绑定的 API 服务已被移除，请重新配置模型池。"},
      {"blank record model", custom, "video", "rec-blank-model", "",
       "所选模型或其 API 服务配置不完整，请前往设置检查。"},
      {"no service", no_text, "text", std::nullopt, "gpt-4o", "当前功能尚未配置 API 服务。"},
      {"managed service without the model", managed_unknown_model, "video", std::nullopt, "unknown-model",
       "管理员尚未配置此默认供应商模型，请稍后再试或在设置中选择自定义服务。"},
      {"managed record in the custom channel", managed_custom, "video", "m-video", "",
       "所选模型不属于右上角当前渠道，请切换渠道或重新选择模型。"},
      {"own record in the managed channel", managed, "video", "rec-video", "",
       "所选模型不属于右上角当前渠道，请切换渠道或重新选择模型。"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(message_of(resolve_model_service(c.settings, c.category, view_of(c.record_id), c.model_id)), c.message)
        << c.name;
  }
  // The counterpart of the last row: the same settings and category accept a managed record.
  EXPECT_TRUE(resolve_model_service(managed, "video", "m-video", ""));
  // Without any managed service there is no channel to check.
  AppSettings plain = custom_settings();
  // "default" means the managed channel, yet the user's own record resolves, because these
  // settings hold no managed service.
  plain.providerMode = "default";
  EXPECT_TRUE(resolve_model_service(plain, "video", "rec-video", ""));
}

TEST(ResolveModelService, ManagedActiveServiceRestartsWithItsLibraryRecord) {
  AppSettings settings = managed_settings();
  settings.activeVideoApiServiceId = "velmora-default-video";
  // The spaces are trimmed before the library is searched, so the id matches "m-video". The
  // expected URL has no "/_feature/" part, since that is added only when resolving by feature.
  const auto resolved = resolve_model_service(settings, "video", std::nullopt, " seedance-2.0-standard ");
  ASSERT_TRUE(resolved) << message_of(resolved);
  EXPECT_EQ(*resolved, (ResolvedModelService{"velmora-default-video", "seedance-2.0-standard",
                                             "https://relay.example/velmora-api", "seedance-video"}));
}

TEST(ResolveFeatureModelService, ManagedChannelUsesTheFeaturePool) {
  const AppSettings settings = managed_settings();
  struct Case {
    std::string name;
    std::string feature;
    std::string category;
    std::optional<std::string> record_id;
    ResolvedModelService expected;
  };
  // In the first row "rec-video" is the user's own record and loses to the pool's default
  // "m-video". The other two share feature and record but differ in the suffix: "image.edit" moves
  // the call to that pool, "text.reverse.image" leaves it with "image.process".
  const std::vector<Case> cases = {
      {"pool default, page choice ignored",
       "video.generate",
       "video",
       "rec-video",
       {"velmora-default-video", "seedance-2.0-standard", "https://relay.example/velmora-api/_feature/video.generate",
        "seedance-video"}},
      {"record suffix picks the pool",
       "image.process",
       "image",
       "m-edit::feature::image.edit",
       {"velmora-default-image", "gpt-image-1", "https://relay.example/velmora-api/_feature/image.edit",
        "openai-image"}},
      {"suffix of another category is ignored",
       "image.process",
       "image",
       "m-edit::feature::text.reverse.image",
       {"velmora-default-image", "seedream-4", "https://relay.example/velmora-api/_feature/image.process",
        "openai-image"}},
  };
  for (const auto& c : cases) {
    // "page-model" is in no library record, so a page's model id that got through would show in
    // the result.
    const auto resolved =
        resolve_feature_model_service(settings, c.feature, c.category, view_of(c.record_id), "page-model");
    ASSERT_TRUE(resolved) << c.name << ": " << message_of(resolved);
    EXPECT_EQ(*resolved, c.expected) << c.name;
  }
}

TEST(ResolveFeatureModelService, ManagedVideoRootEndingInASlashGetsNoDoubledSlash) {
  AppSettings settings = managed_settings();
  // Index 0 is the managed video service. Removing "/v1" leaves a root that still ends in a slash,
  // which must go before "/_feature/" is added.
  settings.videoApiServices[0].baseUrl = "https://relay.example//v1";
  const auto resolved = resolve_feature_model_service(settings, "video.generate", "video", std::nullopt, "");
  ASSERT_TRUE(resolved) << message_of(resolved);
  EXPECT_EQ(resolved->baseUrl, "https://relay.example/_feature/video.generate");
}

TEST(ResolveFeatureModelService, IncompletePoolsAreRefused) {
  const std::string refusal = "管理员尚未配置此功能的默认模型。";
  AppSettings no_pools = managed_settings();
  // Unsets the optional itself, which differs from an empty list of pools but must give the same
  // refusal.
  no_pools.defaultProviderModelPools.reset();
  EXPECT_EQ(message_of(resolve_feature_model_service(no_pools, "video.generate", "video", std::nullopt, "")), refusal);

  const AppSettings settings = managed_settings();
  // No pool for the feature; a default outside its pool; a default on a service that is not managed.
  EXPECT_EQ(message_of(resolve_feature_model_service(settings, "image.storyboard", "image", std::nullopt, "")),
            refusal);
  // This pool lists "m-process" but names "m-edit" as its default. "m-edit" is a managed image
  // record, so the list check alone causes the refusal.
  EXPECT_EQ(message_of(resolve_feature_model_service(settings, "image.generate", "image", std::nullopt, "")), refusal);
  EXPECT_EQ(message_of(resolve_feature_model_service(settings, "image.expand", "image", std::nullopt, "")), refusal);
  // A pool of the feature whose default record is of another category.
  EXPECT_EQ(message_of(resolve_feature_model_service(settings, "video.generate", "image", std::nullopt, "")), refusal);
}

TEST(ResolveFeatureModelService, OnlyTheCustomChannelResolvesTheCallersChoice) {
  // In the custom channel the record decides and the URL gets no feature part, although no pools
  // are set at all.
  const auto resolved = resolve_feature_model_service(custom_settings(), "text.optimize.video", "text", "rec-text", "");
  ASSERT_TRUE(resolved) << message_of(resolved);
  EXPECT_EQ(resolved->baseUrl, "https://text.example/v1");
  // The same kind of call in the managed channel: "rec-video" is on "video-a", but the pool's
  // service is used without an error.
  EXPECT_EQ(message_of(resolve_feature_model_service(managed_settings(), "video.generate", "video", "rec-video", "")),
            "(resolved velmora-default-video)");
}

TEST(FeatureCategory, KnowsTheTwelveFeatures) {
  EXPECT_EQ(feature_definitions().size(), 12u);
  EXPECT_EQ(feature_category("image.edit"), "image");
  EXPECT_EQ(feature_category("text.reverse.video.speech"), "text");
  EXPECT_EQ(feature_category("video.generate"), "video");
  // Only the capital letter differs from a known id, which shows that the lookup is
  // case-sensitive.
  EXPECT_EQ(feature_category("Video.generate"), std::nullopt);
}

}  // namespace
}  // namespace velmora
