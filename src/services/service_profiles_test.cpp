/*
 * Checks how service ids, single service lists and the service fields of whole settings are
 * brought into shape. The tests go from one id, to a list of ids, to a list of profiles, to the
 * active id and finally to complete settings, where the steps act together. Refusals are compared
 * by their full message, which shows which rule refused and, when several inputs are bad, which
 * was reached first.
 */
#include "services/service_profiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "services/protocols.h"
#include "storage/settings_defaults.h"
#include "records/settings.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;

// The key flag is set to true on purpose: a normalised profile that comes back with false shows
// that the flag was cleared and not merely left alone.
ApiServiceProfile profile(std::string id, std::string name, std::string base_url, std::string protocol) {
  return ApiServiceProfile{.id = std::move(id),
                           .name = std::move(name),
                           .baseUrl = std::move(base_url),
                           .protocol = std::move(protocol),
                           .builtin = false,
                           .keyConfigured = true};
}

std::vector<std::string> ids_of(const std::vector<ApiServiceProfile>& profiles) {
  std::vector<std::string> ids;
  for (const auto& p : profiles) ids.push_back(p.id);
  return ids;
}

TEST(NormalizeServiceId, AcceptsAndRefuses) {
  struct Case {
    std::string input;
    std::string expected;  // the id, or the refusal sentence
  };
  // Each character takes three bytes in UTF-8, so this id is 768 bytes long. It passes only if the
  // limit of 256 counts characters.
  const std::string han_256 = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s += "服";
    return s;
  }();
  // Wide and no-break spaces are trimmed at the ends, yet a no-break space inside an id stays.
  // Tab, U+007F and U+0085 are control characters and refuse the id when they stand inside it.
  const std::vector<Case> cases = {
      {"  my-service \t", "my-service"},
      {"\u3000Mixed Case\u3000", "Mixed Case"},
      {" \u00a0 ", "API 服务 ID 不能为空。"},
      {"", "API 服务 ID 不能为空。"},
      {han_256, han_256},
      {han_256 + "x", "API 服务 ID 无效。"},
      {"a\tb", "API 服务 ID 无效。"},
      {"a\u0085b", "API 服务 ID 无效。"},
      {"a\u007fb", "API 服务 ID 无效。"},
      {"a\u00a0b", "a\u00a0b"},
  };
  for (const auto& c : cases) {
    const auto result = normalize_service_id(c.input);
    EXPECT_EQ(result ? *result : std::string(result.error().message()), c.expected) << c.input;
  }
}

TEST(NormalizedUniqueServiceIds, KeepsFirstOccurrencesUpToOneHundred) {
  EXPECT_THAT(*normalized_unique_service_ids({"a", "a ", "b"}), ElementsAre("a", "b"));
  // Both the blank and the control character are bad; the message for the empty id shows that the
  // list is checked in order and stops at the first failure.
  EXPECT_EQ(normalized_unique_service_ids({"a", " ", "\x01"}).error().message(), "API 服务 ID 不能为空。");

  std::vector<std::string> hundred;
  for (int i = 0; i < 100; ++i) hundred.push_back("id-" + std::to_string(i));
  std::vector<std::string> with_repeats = hundred;
  // Each repeat is trimmed to "id-7", which is already held, so 150 inputs still give 100 distinct
  // ids and stay within the limit.
  for (int i = 0; i < 50; ++i) with_repeats.push_back(" id-7");
  EXPECT_EQ(normalized_unique_service_ids(with_repeats)->size(), 100u);
  hundred.push_back("id-100");
  EXPECT_EQ(normalized_unique_service_ids(hundred).error().message(), "一次查询的 API 服务过多。");
}

// The function-local static owns one copy of the profile for the rest of the run, so the returned
// reference stays valid between calls.
const ApiServiceProfile& builtin_video() {
  static const ApiServiceProfile p = default_video_api_services().front();
  return p;
}

TEST(NormalizeApiServiceProfiles, TrimsFiltersAndLimits) {
  const auto& video = protocols_of_category(category::kVideo);

  // An empty list stays empty even with a legacy URL at hand. The built-in profile steps in only
  // when a list has entries and none is usable.
  EXPECT_TRUE(normalize_api_service_profiles({}, builtin_video(), "https://x", video).empty());

  const auto tidied = normalize_api_service_profiles(
      {profile(" v1 ", " 视频 ", " https://v.example/api// ", " auto-video ")}, builtin_video(), "", video);
  ASSERT_EQ(tidied.size(), 1u);
  EXPECT_EQ(tidied[0], (ApiServiceProfile{"v1", "视频", "https://v.example/api", "auto-video", false, false}));

  // A dropped profile does not reserve its id.
  const auto second_wins = normalize_api_service_profiles(
      {profile("dup", "A", "https://a", "gemini-image"), profile("dup", "B", "https://b", "gemini-veo"),
       profile("dup", "C", "https://c", "gemini-veo")},
      builtin_video(), "", video);
  // "A" goes because an image protocol does not fit the video list, "B" then takes the free id,
  // and "C" is dropped as a repeat of it.
  ASSERT_EQ(second_wins.size(), 1u);
  EXPECT_EQ(second_wins[0].name, "B");

  // One unusable entry is followed by 30 usable ones. Ending with v0 to v19 shows that the limit
  // of 20 counts kept profiles, not the positions in the input.
  std::vector<ApiServiceProfile> thirty;
  thirty.push_back(profile("blank-name", " ", "https://x", "seedance-video"));
  for (int i = 0; i < 30; ++i) thirty.push_back(profile("v" + std::to_string(i), "n", "https://x", "seedance-video"));
  const auto limited = normalize_api_service_profiles(thirty, builtin_video(), "", video);
  ASSERT_EQ(limited.size(), 20u);
  EXPECT_EQ(limited.front().id, "v0");
  EXPECT_EQ(limited.back().id, "v19");
}

TEST(NormalizeApiServiceProfiles, NothingUsableFallsBackToTheBuiltinProfile) {
  const auto& video = protocols_of_category(category::kVideo);
  // The first has a blank name; the second has an address with nothing left once its trailing
  // slashes are removed.
  const std::vector<ApiServiceProfile> unusable = {profile("v", " ", "https://x", "seedance-video"),
                                                   profile("w", "n", "///", "seedance-video")};

  auto from_legacy = normalize_api_service_profiles(unusable, builtin_video(), "  https://legacy.example/// ", video);
  ASSERT_EQ(from_legacy.size(), 1u);
  EXPECT_EQ(from_legacy[0].id, builtin_video().id);
  EXPECT_EQ(from_legacy[0].baseUrl, "https://legacy.example");

  // The legacy address " / " is empty after tidying, so the built-in profile keeps its own URL.
  auto without_legacy = normalize_api_service_profiles(unusable, builtin_video(), " / ", video);
  EXPECT_EQ(without_legacy, std::vector{builtin_video()});
}

TEST(NormalizeActiveApiServiceId, PointsAtAProfileOfTheList) {
  const std::vector<ApiServiceProfile> list = {profile("a", "n", "u", "p"), profile("b", "n", "u", "p")};
  std::string active = " b ";
  normalize_active_api_service_id(active, list);
  EXPECT_EQ(active, "b");
  // An id that the list lacks is replaced by the first entry's id; with an empty list there is
  // nothing to point at and the id is cleared.
  active = "gone";
  normalize_active_api_service_id(active, list);
  EXPECT_EQ(active, "a");
  normalize_active_api_service_id(active, {});
  EXPECT_EQ(active, "");
}

TEST(NormalizeApiServiceSettings, TouchesOnlyTheServiceFields) {
  // Each list takes a different path: video is empty, text is usable with a padded active id, and
  // image holds only a profile with a protocol of another category.
  AppSettings s = default_settings();
  s.videoApiServices = {};
  s.activeVideoApiServiceId = "old";
  s.apiBaseUrl = "https://kept.example";
  s.promptApiServices = {profile("t1", "text", "https://t1.example/", "openai-chat"),
                         profile("t2", "text", "https://t2.example", "auto-chat")};
  s.activePromptApiServiceId = " t2";
  s.openAiBaseUrl = "https://stale.example";
  s.imageApiServices = {profile("i1", "image", "https://i.example", "auto-video")};
  s.imageAiBaseUrl = " https://legacy-image.example/ ";
  s.seedanceKeyConfigured = true;
  // The copy must be taken before normalisation, as it holds the values that have to survive it,
  // the key flag set just above among them.
  AppSettings expected_rest = s;

  normalize_api_service_settings(s);

  EXPECT_TRUE(s.videoApiServices.empty());
  EXPECT_EQ(s.activeVideoApiServiceId, "");
  // With no video service left there is no address to copy, so the old one stays. The text address
  // below does follow its active service "t2".
  EXPECT_EQ(s.apiBaseUrl, "https://kept.example");
  EXPECT_THAT(ids_of(s.promptApiServices), ElementsAre("t1", "t2"));
  EXPECT_FALSE(s.promptApiServices[0].keyConfigured);
  EXPECT_EQ(s.activePromptApiServiceId, "t2");
  EXPECT_EQ(s.openAiBaseUrl, "https://t2.example");
  // A video protocol has no place in the image list; the built-in image profile takes over at the legacy URL.
  EXPECT_THAT(ids_of(s.imageApiServices), ElementsAre("seedance-image-default"));
  EXPECT_EQ(s.activeImageApiServiceId, "seedance-image-default");
  EXPECT_EQ(s.imageAiBaseUrl, "https://legacy-image.example");

  // The service fields that may change are copied from the result into the snapshot, so the final
  // comparison fails on a change to any other compared field. apiBaseUrl is not copied and must
  // therefore still equal its earlier value.
  for (auto member : {&AppSettings::videoApiServices, &AppSettings::promptApiServices, &AppSettings::imageApiServices}) {
    expected_rest.*member = s.*member;
  }
  expected_rest.activeVideoApiServiceId = s.activeVideoApiServiceId;
  expected_rest.activePromptApiServiceId = s.activePromptApiServiceId;
  expected_rest.activeImageApiServiceId = s.activeImageApiServiceId;
  expected_rest.openAiBaseUrl = s.openAiBaseUrl;
  expected_rest.imageAiBaseUrl = s.imageAiBaseUrl;
  EXPECT_EQ(s, expected_rest);
}

TEST(ServiceIds, ListsKnownIdsAndCredentialTargets) {
  AppSettings s = default_settings();
  // The padding is deliberate: listing ids returns " shared " as stored, while the credential
  // targets trim it and key the entry as "shared".
  s.promptApiServices.push_back(profile(" shared ", "t", " https://t.example// ", " openai-chat "));
  EXPECT_THAT(all_api_service_ids(s),
              ElementsAre("seedance-video-default", "seedance-chat-default", " shared ", "seedance-image-default"));

  const auto targets = api_service_credential_targets(s);
  ASSERT_TRUE(targets);
  EXPECT_EQ(targets->at("shared"), (ApiServiceCredentialTarget{"text", "https://t.example", "openai-chat"}));
  EXPECT_EQ(targets->at("seedance-image-default").category, "image");

  const ApiServiceLedger ledger = {{"deleted", ApiServiceCredentialTarget{"video", "https://d", "auto-video"}}};
  EXPECT_TRUE(is_known_api_service_id(s, ledger, "deleted"));
  EXPECT_TRUE(is_known_api_service_id(s, ledger, " shared "));
  // Known ids are compared byte for byte with the stored ones, so the trimmed form is unknown as
  // long as the settings hold the padded form.
  EXPECT_FALSE(is_known_api_service_id(s, ledger, "shared"));

  // The same id in two lists survives normalisation but cannot be saved.
  s.imageApiServices.push_back(profile("shared", "i", "https://i.example", "openai-image"));
  // Repeats are dropped within one list only, so "shared" remains in both the text and the image
  // list until the credential targets refuse it.
  normalize_api_service_settings(s);
  EXPECT_EQ(s.imageApiServices.back().id, "shared");
  EXPECT_EQ(api_service_credential_targets(s).error().message(), "API 服务 ID 必须在视频、文本和图像服务中保持唯一。");

  // The video list is walked first, so its invalid id is reported before the walk reaches the
  // repeated "shared".
  s.videoApiServices.front().id = "\x01";
  EXPECT_EQ(api_service_credential_targets(s).error().message(), "API 服务 ID 无效。");
}

}  // namespace
}  // namespace velmora
