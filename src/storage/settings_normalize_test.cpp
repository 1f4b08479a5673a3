/*
 * Checks the normal form of the settings, mostly by the route a real read takes. read_stored adds
 * members to a minimal stored row, writes it as JSON and passes it to settings_from_stored_text,
 * so parsing, upgrading and normalising all run before a test looks at the result. The base URL
 * and model cases call their single step directly instead, because they need exact migration
 * marks. The last test runs the whole normalisation twice to show that it settles after one pass.
 */
#include "storage/settings_normalize.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "storage/settings_defaults.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Written out here instead of calling default_prompt_ai_model(), so a changed default model makes
// these tests fail.
constexpr std::string_view kCurrentTextModel = "bytedance/doubao-seed-2.1-pro";

// A stored row of the required keys with the given members added, read as `read_settings` reads it.
AppSettings read_stored(const Json& members) {
  // The three key flags are stored as true on purpose, so that a test can see them cleared.
  Json stored = *parse_json(
      R"({"apiBaseUrl":"https://a.example","outputDirectory":"/out","concurrency":3,"theme":"system",)"
      R"("minimizeOnActiveTask":true,"notifyOnComplete":true,"logRetentionDays":30,)"
      R"("seedanceKeyConfigured":true,"openAiKeyConfigured":true,"imageAiKeyConfigured":true})");
  // A member with a key already in the row replaces the stored value; other keys are added.
  for (const auto& [key, value] : members.items()) stored[key] = value;
  StoredSettings read = settings_from_stored_text(write_json(stored));
  // The streamed message is evaluated only when the check fails, which is exactly when a reason
  // exists to be dereferenced.
  EXPECT_FALSE(read.unreadable_reason) << *read.unreadable_reason;
  // The move is explicit because returning a member of a local object would otherwise copy it.
  return std::move(read.settings);
}

// Works for any list whose entries have an id, so templates and presets share it.
std::vector<std::string> ids_of(const auto& templates) {
  std::vector<std::string> ids;
  for (const auto& t : templates) ids.push_back(t.id);
  return ids;
}

Json text_template(const std::string& id, const std::string& name, const std::string& content) {
  // Only the three members that decide whether an entry is kept are given; the reader fills in the
  // others.
  return Json{{"id", id}, {"name", name}, {"content", content}};
}

TEST(StoredSettings, NoRowOrAnUnreadableRowGivesTheDefaults) {
  // The expected value is normalised too, because settings_from_stored_text also normalises the
  // built-in record it falls back to.
  AppSettings expected = default_settings();
  normalize_settings(expected, SettingsNormalization::ForRead);

  const StoredSettings none = settings_from_stored_text(std::nullopt);
  EXPECT_EQ(none.settings, expected);
  EXPECT_EQ(none.settings.outputDirectory, default_output_directory());
  EXPECT_FALSE(none.unreadable_reason);

  // "{}" is valid JSON but lacks required keys. The settings come out the same as with no row, so
  // only the reason tells a caller that stored text was there.
  const StoredSettings unreadable = settings_from_stored_text("{}");
  EXPECT_EQ(unreadable.settings, expected);
  ASSERT_TRUE(unreadable.unreadable_reason);
  EXPECT_THAT(*unreadable.unreadable_reason, HasSubstr("missing field `apiBaseUrl`"));

  // This text breaks off in the middle and fails as JSON, before any field is looked at.
  EXPECT_TRUE(settings_from_stored_text("{\"apiBaseUrl\":").unreadable_reason);
}

TEST(NormalizeSettings, OutputFolderIsFilledOnReadOnly) {
  // A folder of spaces and a tab counts as blank and is filled in. A folder with any other
  // character keeps its outer spaces, because this field is tested for blankness but not trimmed.
  EXPECT_EQ(read_stored({{"outputDirectory", " \t "}}).outputDirectory, default_output_directory());
  EXPECT_EQ(read_stored({{"outputDirectory", " /kept as is "}}).outputDirectory, " /kept as is ");

  // The record starts with a filled folder and is blanked by hand, so the spaces that remain show
  // that saving neither fills nor trims it.
  AppSettings saved = read_stored({});
  saved.outputDirectory = "  ";
  normalize_settings(saved, SettingsNormalization::ForSave);
  EXPECT_EQ(saved.outputDirectory, "  ");
}

TEST(NormalizeSettings, PlainFields) {
  // The pairs sit on and beside both limits: 10 and 3600 stay, 5 rises to 10 and 3601 falls to
  // 3600. The last value is the largest a 32-bit unsigned field can hold.
  for (const auto& [stored, expected] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {0, 10}, {5, 10}, {10, 10}, {11, 11}, {3600, 3600}, {3601, 3600}, {4294967295u, 3600}}) {
    EXPECT_EQ(read_stored({{"canvasAutoSaveIntervalSeconds", stored}}).canvasAutoSaveIntervalSeconds, expected)
        << stored;
  }
  // The comparison is exact, so "Fast" and " fast" are replaced rather than repaired. "smart"
  // comes out unchanged because it is the default that replaces anything other than "original" and
  // "fast".
  for (const auto& [stored, expected] : std::vector<std::pair<std::string, std::string>>{
           {"fast", "fast"}, {"original", "original"}, {"smart", "smart"}, {"Fast", "smart"}, {" fast", "smart"},
           {"best", "smart"}, {"", "smart"}}) {
    EXPECT_EQ(read_stored({{"uploadOptimization", stored}}).uploadOptimization, expected) << stored;
  }

  const AppSettings s = read_stored({{"historyDirectory", " /data/history\n"}, {"cornerRadius", 12},
                                     {"videoAiModel", " \u3000 "}});
  EXPECT_EQ(s.historyDirectory, "/data/history");
  EXPECT_EQ(s.cornerRadius, 0);
  EXPECT_EQ(s.videoAiModel, "seedance-2.0-standard-multi");
  // read_stored wrote these flags as true, so false proves that normalising cleared them.
  EXPECT_FALSE(s.seedanceKeyConfigured);
  EXPECT_FALSE(s.openAiKeyConfigured);
  EXPECT_FALSE(s.imageAiKeyConfigured);
  EXPECT_EQ(read_stored({{"videoAiModel", " wan-3.0-r2v "}}).videoAiModel, "wan-3.0-r2v");
}

TEST(NormalizePromptAiSettings, BaseUrlAndModel) {
  // The first five values after the name go into the record; the last two are the base URL and
  // model expected afterwards.
  struct Case {
    const char* name;
    std::string stored_base_url;
    std::string stored_model;
    bool migrated;
    std::uint8_t revision;
    std::string base_url;
    std::string model;
  };
  const std::string relay = relay_base_url();
  const std::string current(kCurrentTextModel);
  const std::vector<Case> cases = {
      {"blank base", "  ", "m", true, 2, relay, "m"},
      {"slashes removed", " https://chat.example/v1/// ", " m ", true, 2, "https://chat.example/v1", "m"},
      {"public OpenAI without model", "https://api.openai.com/v1/", " ", true, 2, relay, current},
      {"public OpenAI with model", "https://api.openai.com/v1/", " gpt-5 ", true, 2, "https://api.openai.com/v1",
       "gpt-5"},
      {"public OpenAI in other case", "https://API.openai.com/v1", "", true, 2, "https://API.openai.com/v1", current},
      {"retired before the first migration", relay, "kimi-k3", false, 2, relay, current},
      {"chosen again after the migration", relay, "kimi-k3", true, 0, relay, "kimi-k3"},
      {"retired below revision 2", relay, "bytedance/doubao-seed-2.0-pro", true, 1, relay, current},
      {"chosen again at revision 2", relay, "bytedance/doubao-seed-2.0-pro", true, 2, relay,
       "bytedance/doubao-seed-2.0-pro"},
      {"case matters", relay, "Kimi-K3", false, 0, relay, "Kimi-K3"},
  };
  for (const auto& c : cases) {
    // A new record for each case keeps the marks set by one run out of the next.
    AppSettings s = default_settings();
    s.openAiBaseUrl = c.stored_base_url;
    s.openAiModel = c.stored_model;
    s.promptAiModelMigrated = c.migrated;
    s.promptAiModelRevision = c.revision;
    // Only this step runs, so the service lists cannot write the address of their active profile
    // over the base URL being checked.
    normalize_prompt_ai_settings(s);
    EXPECT_EQ(s.openAiBaseUrl, c.base_url) << c.name;
    EXPECT_EQ(s.openAiModel, c.model) << c.name;
    // Both marks are set even when nothing was replaced; that is what lets a user pick a retired
    // model later and keep it.
    EXPECT_TRUE(s.promptAiModelMigrated) << c.name;
    EXPECT_EQ(s.promptAiModelRevision, 2) << c.name;
  }
}

TEST(NormalizePromptAiSettings, DependentModelsAndInstructions) {
  // The text model is settled first, so blank dependent models receive the trimmed "my-model" and
  // not " my-model ". The speech model does not follow it and has a default of its own.
  const AppSettings s = read_stored({{"openAiModel", " my-model "},
                                     {"videoReverseSpeechModel", " "},
                                     {"videoReverseVisualModel", ""},
                                     {"videoReverseRewriteModel", " rewrite-model "},
                                     {"imageReverseModel", "\n"},
                                     {"videoReverseVisualPromptTemplate", "  看画面  "},
                                     {"videoReverseRewritePromptTemplate", " "},
                                     {"imageReversePromptTemplate", " \u3000"}});
  EXPECT_EQ(s.videoReverseSpeechModel, "whisper-1");
  EXPECT_EQ(s.videoReverseVisualModel, "my-model");
  EXPECT_EQ(s.videoReverseRewriteModel, "rewrite-model");
  EXPECT_EQ(s.imageReverseModel, "my-model");
  EXPECT_EQ(s.videoReverseVisualPromptTemplate, "看画面");
  // The two video instructions are only trimmed and may stay empty, whereas a blank image
  // instruction is filled with the built-in text.
  EXPECT_EQ(s.videoReverseRewritePromptTemplate, "");
  EXPECT_EQ(s.imageReversePromptTemplate, default_image_reverse_prompt_template());
}

TEST(NormalizeSettings, ServiceListsSeeTheNormalisedTextBaseUrl) {
  // The public OpenAI address without a model has just become the relay; the text list, left with no usable
  // profile, falls back to the built-in profile at that address.
  const AppSettings s = read_stored({{"openAiBaseUrl", "https://api.openai.com/v1"},
                                     {"openAiModel", ""},
                                     {"promptApiServices", Json::array({Json{{"id", "x"},
                                                                             {"name", "x"},
                                                                             {"baseUrl", "https://x.example"},
                                                                             {"protocol", "seedance-video"}}})}});
  // Profile "x" has every field filled, but its protocol does not belong to the text category, so
  // it is dropped and the list would be empty without the fallback.
  ASSERT_EQ(s.promptApiServices.size(), 1u);
  EXPECT_EQ(s.promptApiServices[0].id, "seedance-chat-default");
  // This fails if the service lists are handled before the text settings: the fallback would then
  // take the public address that is still stored.
  EXPECT_EQ(s.promptApiServices[0].baseUrl, relay_base_url());
  EXPECT_EQ(s.activePromptApiServiceId, "seedance-chat-default");
  EXPECT_EQ(s.openAiBaseUrl, relay_base_url());

  // An older row without a text list: the upgrade has already made the list from the stored address, and the
  // legacy field follows the active profile again.
  const AppSettings older = read_stored({{"openAiBaseUrl", "https://api.openai.com/v1"}, {"openAiModel", ""}});
  EXPECT_EQ(older.promptApiServices.at(0).baseUrl, "https://api.openai.com/v1");
  // The text step first turns this field into the relay, and the last pass over the service lists
  // then copies the address of the active profile back into it.
  EXPECT_EQ(older.openAiBaseUrl, "https://api.openai.com/v1");
  EXPECT_EQ(older.openAiModel, kCurrentTextModel);
}

TEST(NormalizePromptOptimizationSettings, ListRules) {
  // The row has no template list, so the old text is trimmed and becomes its only entry.
  const AppSettings migrated = read_stored({{"promptOptimizationTemplate", "  旧模板  "}});
  ASSERT_EQ(migrated.promptOptimizationTemplates.size(), 1u);
  // The whole entry is compared, so the fields that the migration leaves alone must keep their
  // initial values too.
  EXPECT_EQ(migrated.promptOptimizationTemplates[0],
            (PromptOptimizationTemplate{"migrated-prompt-template", "原自定义模板", "旧模板", false, std::nullopt,
                                        std::nullopt, false}));
  EXPECT_EQ(migrated.defaultPromptOptimizationTemplateId, "migrated-prompt-template");
  EXPECT_EQ(migrated.promptOptimizationTemplate, "旧模板");

  // With neither a list nor an old text, the stored id "x" names nothing and is cleared.
  const AppSettings empty = read_stored({{"defaultPromptOptimizationTemplateId", "x"}});
  EXPECT_TRUE(empty.promptOptimizationTemplates.empty());
  EXPECT_EQ(empty.defaultPromptOptimizationTemplateId, "");
  EXPECT_EQ(empty.promptOptimizationTemplate, "");

  // Builds 33 entries. The one with a blank name and the second "a" are dropped, which leaves "a"
  // and t0 to t29, 31 in all.
  Json many = Json::array();
  many.push_back(text_template("blank-name", "  ", "c"));
  many.push_back(text_template(" a ", " A ", " first "));
  many.push_back(text_template("a", "again", "second"));
  for (int i = 0; i < 30; ++i) many.push_back(text_template("t" + std::to_string(i), "n", "c"));
  const AppSettings limited = read_stored({{"promptOptimizationTemplates", many},
                                           {"defaultPromptOptimizationTemplateId", "gone"},
                                           {"promptOptimizationTemplate", "stale"}});
  // The cut to 30 comes after the cleaning and removes just t29, so index 29 holds t28. Cutting
  // first would leave only 28 entries: "a" and t0 to t26.
  ASSERT_EQ(limited.promptOptimizationTemplates.size(), 30u);
  EXPECT_EQ(limited.promptOptimizationTemplates[0].content, "first");
  EXPECT_EQ(limited.promptOptimizationTemplates[0].name, "A");
  EXPECT_EQ(limited.promptOptimizationTemplates[29].id, "t28");
  // "gone" names no entry, so the first one becomes the default, and its content replaces the
  // stored "stale" text.
  EXPECT_EQ(limited.defaultPromptOptimizationTemplateId, "a");
  EXPECT_EQ(limited.promptOptimizationTemplate, "first");

  const AppSettings kept_default = read_stored(
      {{"promptOptimizationTemplates", Json::array({text_template("a", "A", "ca"), text_template("b", "B", "cb")})},
       {"defaultPromptOptimizationTemplateId", "b"}});
  EXPECT_EQ(kept_default.defaultPromptOptimizationTemplateId, "b");
  // The single text follows the chosen default "b", not the first entry.
  EXPECT_EQ(kept_default.promptOptimizationTemplate, "cb");

  // A list whose entries all drop does not take the older text.
  const AppSettings all_dropped = read_stored({{"promptOptimizationTemplates", Json::array({text_template("", "n", "c")})},
                                               {"promptOptimizationTemplate", "legacy"}});
  // The choice to migrate is made before the cleaning, when the list still had an entry. The text
  // "legacy" is therefore not taken over, and the empty result clears it.
  EXPECT_TRUE(all_dropped.promptOptimizationTemplates.empty());
  EXPECT_EQ(all_dropped.defaultPromptOptimizationTemplateId, "");
  EXPECT_EQ(all_dropped.promptOptimizationTemplate, "");

  // The image prompt list is kept as read.
  const AppSettings image_list = read_stored(
      {{"imagePromptOptimizationTemplates", Json::array({text_template(" ", " ", " "), text_template(" ", " ", " ")})},
       {"defaultImagePromptOptimizationTemplateId", "none"}});
  // Both entries are blank and share an id, yet they stay, and so does a default id that names
  // neither: no normalising step touches this list.
  EXPECT_EQ(image_list.imagePromptOptimizationTemplates.size(), 2u);
  EXPECT_EQ(image_list.defaultImagePromptOptimizationTemplateId, "none");
}

TEST(NormalizeStoryboardPromptTemplates, ListRules) {
  // The only entry has a blank name and is dropped. The old text then fills the list, because here
  // emptiness is tested after the cleaning.
  const AppSettings migrated = read_stored(
      {{"storyboardPromptTemplates", Json::array({text_template("a", " ", "c")})}, {"storyboardPrompt", " 旧分镜 "}});
  EXPECT_THAT(ids_of(migrated.storyboardPromptTemplates), ElementsAre("migrated-storyboard-template"));
  EXPECT_EQ(migrated.storyboardPromptTemplates[0].name, "原自定义分镜模板");
  // The migration does not set this id itself; it comes from the rule that an id naming no entry
  // falls back to the first.
  EXPECT_EQ(migrated.defaultStoryboardPromptTemplateId, "migrated-storyboard-template");
  EXPECT_EQ(migrated.storyboardPrompt, "旧分镜");
  EXPECT_TRUE(migrated.storyboardPromptInitialized);

  // Makes 41 entries, s0 to s39 and a second s1. Only the repeat goes, and the remaining 40 show
  // that this list has no limit of 30.
  Json many = Json::array();
  for (int i = 0; i < 40; ++i) many.push_back(text_template("s" + std::to_string(i), "n", "c" + std::to_string(i)));
  many.push_back(text_template("s1", "again", "dropped"));
  const AppSettings unlimited = read_stored({{"storyboardPromptTemplates", many},
                                             {"defaultStoryboardPromptTemplateId", "s7"},
                                             {"storyboardPrompt", "legacy"}});
  EXPECT_EQ(unlimited.storyboardPromptTemplates.size(), 40u);
  EXPECT_EQ(unlimited.defaultStoryboardPromptTemplateId, "s7");
  // The stored "legacy" is overwritten with the content of s7, as the list was not empty.
  EXPECT_EQ(unlimited.storyboardPrompt, "c7");

  // A text of one space is blank once trimmed, so no entry is made from it.
  const AppSettings empty = read_stored({{"defaultStoryboardPromptTemplateId", "x"}, {"storyboardPrompt", " "}});
  EXPECT_TRUE(empty.storyboardPromptTemplates.empty());
  EXPECT_EQ(empty.defaultStoryboardPromptTemplateId, "");
  EXPECT_EQ(empty.storyboardPrompt, "");
  // The flag is set even when there was nothing to migrate.
  EXPECT_TRUE(empty.storyboardPromptInitialized);
}

TEST(NormalizeImagePromptPresets, TrimsDropsAndKeepsRepeats) {
  // The entries cover a target in the wrong case, a repeated id, a blank prompt with no target,
  // and a target with outer spaces.
  const Json presets = Json::array({
      Json{{"id", " p "}, {"name", " 扩图 "}, {"prompt", " 扩 "}, {"targetNode", "ImageEdit"}, {"inputMode", "all"}},
      Json{{"id", "p"}, {"name", "again"}, {"prompt", "x"}, {"targetNode", "imageEdit"}},
      Json{{"id", "q"}, {"name", "q"}, {"prompt", " "}},
      Json{{"id", "r"}, {"name", "r"}, {"prompt", "r"}, {"targetNode", " imageInput "}},
  });
  const AppSettings s = read_stored({{"imagePromptPresets", presets}});
  // "q" goes because its prompt is blank. The second "p" stays, because presets are filtered for
  // blank fields only and not for repeated ids as templates are.
  ASSERT_THAT(ids_of(s.imagePromptPresets), ElementsAre("p", "p", "r"));
  EXPECT_EQ(s.imagePromptPresets[0].name, "扩图");
  // The target is compared exactly and not trimmed, so "ImageEdit" does not count as "imageEdit"
  // and becomes "imageInput".
  EXPECT_EQ(s.imagePromptPresets[0].targetNode, "imageInput");
  // The input mode is passed through as stored.
  EXPECT_EQ(s.imagePromptPresets[0].inputMode, "all");
  EXPECT_EQ(s.imagePromptPresets[1].targetNode, "imageEdit");
  EXPECT_EQ(s.imagePromptPresets[2].targetNode, "imageInput");
}

TEST(NormalizeSettings, IsStableOnItsOwnResult) {
  // These inputs make the first pass do real work: both old texts become list entries, and the
  // interval of 1 rises to 10.
  AppSettings once = read_stored({{"promptOptimizationTemplate", " legacy "}, {"storyboardPrompt", " board "},
                                  {"openAiModel", "kimi-k3"}, {"canvasAutoSaveIntervalSeconds", 1}});
  AppSettings twice = once;
  // The second pass starts from the finished record without parsing it again. It finds filled
  // lists and a value within the limits, so it must not migrate or change anything.
  normalize_settings(twice, SettingsNormalization::ForRead);
  // Compares the whole record, so a step that keeps altering its own output fails here whichever
  // field it touches.
  EXPECT_EQ(twice, once);
}

}  // namespace
}  // namespace velmora
