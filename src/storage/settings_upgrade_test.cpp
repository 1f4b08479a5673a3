/*
 * Checks how stored settings text without service lists is completed and decoded. The tests start
 * from one JSON object of an older shape, alter single keys, write it back to text and pass that
 * to parse_stored_settings, so parsing, list insertion and the record reader run together. They
 * cover lists built from the old base URLs, lists that already exist, and text that is refused.
 */
#include "storage/settings_upgrade.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using ::testing::HasSubstr;

// Stored settings of an older version: the required keys, no service lists.
Json older_settings() {
  return *parse_json(
      R"({"apiBaseUrl":"https://video.example/ / ","outputDirectory":"/out","concurrency":2,"theme":"dark",)"
      R"("minimizeOnActiveTask":true,"notifyOnComplete":false,"logRetentionDays":7,)"
      R"("seedanceKeyConfigured":true,"openAiKeyConfigured":false})");
}

// Goes through text because the parser takes no JSON value. A failure is recorded with its error
// text, and a default record is returned so that the calling test can run on.
AppSettings upgraded(const Json& stored) {
  auto settings = parse_stored_settings(write_json(stored));
  EXPECT_TRUE(settings) << (settings ? "" : app_error_text(settings.error()));
  return settings ? *settings : AppSettings{};
}

TEST(ParseStoredSettings, BuildsMissingListsFromTheLegacyBaseUrls) {
  Json stored = older_settings();
  stored["apiBaseUrl"] = "https://video.example/  ";
  stored["openAiBaseUrl"] = "  https://chat.example/v1//";
  const AppSettings s = upgraded(stored);

  // Comparing the whole profile shows that baseUrl is the one field the upgrade changes, and that
  // the list holds exactly one entry.
  ApiServiceProfile video = default_video_api_services().front();
  video.baseUrl = "https://video.example";
  EXPECT_EQ(s.videoApiServices, std::vector{video});
  EXPECT_EQ(s.promptApiServices.at(0).baseUrl, "https://chat.example/v1");
  EXPECT_EQ(s.promptApiServices.at(0).id, "seedance-chat-default");
  // older_settings has no imageAiBaseUrl, so this list is the built-in profile with its own
  // address.
  EXPECT_EQ(s.imageApiServices, default_image_api_services());
  // The legacy keys stay ordinary keys of the record.
  EXPECT_EQ(s.apiBaseUrl, "https://video.example/  ");
  // Not normalised yet: the stored flag is still as stored.
  EXPECT_TRUE(s.seedanceKeyConfigured);
}

TEST(ParseStoredSettings, LegacyValuesThatGiveNoUsableAddress) {
  struct Case {
    const char* name;
    Json legacy;
    std::string expected_base_url;
  };
  const std::vector<Case> cases = {
      {"number", Json(5), relay_base_url()},
      {"blank string", Json(" \u3000 "), relay_base_url()},
      {"only slashes", Json("///"), ""},
  };
  for (const auto& c : cases) {
    Json stored = older_settings();
    stored["apiBaseUrl"] = c.legacy;
    auto settings = parse_stored_settings(write_json(stored));
    // The number case fails as a whole record, so there is no list to inspect, only the error.
    if (c.legacy.is_string()) {
      ASSERT_TRUE(settings) << c.name;
      EXPECT_EQ(settings->videoApiServices.at(0).baseUrl, c.expected_base_url) << c.name;
    } else {
      // A number is no address for the list, and the record itself refuses it as `apiBaseUrl`.
      ASSERT_FALSE(settings) << c.name;
      EXPECT_THAT(app_error_text(settings.error()), HasSubstr("expected a string"));
    }
  }
}

TEST(ParseStoredSettings, ListsThatArePresentAreLeftToTheReader) {
  Json stored = older_settings();
  // An empty array counts as present, so no built-in profile is added and the list stays empty.
  stored["videoApiServices"] = Json::array();
  stored["promptApiServices"] = Json::array({encode_json(default_prompt_api_services().front())});
  stored["promptApiServices"][0]["name"] = "kept";
  const AppSettings s = upgraded(stored);
  EXPECT_TRUE(s.videoApiServices.empty());
  EXPECT_EQ(s.promptApiServices.at(0).name, "kept");
  EXPECT_EQ(s.imageApiServices, default_image_api_services());

  // The key exists with a null value, so the insertion skips it and the reader refuses null where
  // it wants a sequence.
  stored["videoApiServices"] = nullptr;
  EXPECT_THAT(app_error_text(parse_stored_settings(write_json(stored)).error()), HasSubstr("expected a sequence"));
}

TEST(ParseStoredSettings, RefusesWhatDoesNotReadAsSettings) {
  struct Case {
    const char* text;
    const char* refusal;
  };
  const std::vector<Case> cases = {
      {"[]", "invalid length 3"},
      {"null", "struct AppSettings"},
      {"5", "struct AppSettings"},
      {"{}", "missing field `apiBaseUrl`"},
      {R"({"apiBaseUrl":"x"} {})", ""},
      {"not json", ""},
  };
  for (const auto& c : cases) {
    const auto settings = parse_stored_settings(c.text);
    ASSERT_FALSE(settings) << c.text;
    EXPECT_EQ(settings.error().kind(), AppError::Kind::DataFormat) << c.text;
    EXPECT_THAT(app_error_text(settings.error()), HasSubstr(c.refusal)) << c.text;
  }
  // Inserting the lists does not make up for a missing required key.
  Json stored = older_settings();
  stored.erase("theme");
  EXPECT_THAT(app_error_text(parse_stored_settings(write_json(stored)).error()), HasSubstr("missing field `theme`"));
}

}  // namespace
}  // namespace velmora
