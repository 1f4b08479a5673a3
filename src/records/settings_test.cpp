/*
 * Pins down how settings and the smaller records inside them are read from JSON and written back.
 * Many tests start from a text with the required keys alone, change one member and check either
 * the value read or the words of the failure. Golden files fix the full text and the key order, so
 * a change to the settings table shows up here. Object form is matched by key and array form by
 * position, which is why left-out values are tried separately in each.
 */
#include "records/settings.h"

#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/record_cases.h"
#include "support/settings_text.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ReadCase;
using testing::expect_read_outcomes;
using testing::kRequiredOnly;
using testing::read_testdata;
using testing::required_only_with;

// A key that is not there is ignored by erase, so a misspelt one would leave the text whole and
// the expected failure would not come.
std::string required_only_without(std::initializer_list<const char*> keys) {
  Json object = *parse_json(kRequiredOnly);
  for (const char* key : keys) object.erase(key);
  return write_json(object);
}

// The values of an object form, in order: the same record's array form.
Json as_array(const Json& object) {
  // Keys are dropped and position alone says which field a value belongs to, so the object must
  // hold every key in table order. One key left out would shift all values after it by one place.
  Json array = Json::array();
  for (const auto& [key, value] : object.items()) array.push_back(value);
  return array;
}

// A failed read is reported with its error text but does not end the test: the caller goes on with
// a default-built record, so later checks may fail as a consequence of the first.
AppSettings read_ok(const std::string& text) {
  auto settings = parse_record<AppSettings>(text);
  EXPECT_TRUE(settings) << (settings ? "" : app_error_text(settings.error()));
  return settings ? *settings : AppSettings{};
}

TEST(SettingsRecord, GoldenTextRoundTripsByteForByte) {
  const std::string golden = read_testdata(__FILE__, "settings_full.json");
  const AppSettings settings = read_ok(golden);
  EXPECT_EQ(write_settings_json(settings), golden);
  ASSERT_TRUE(settings.defaultProviderModelPools);
  EXPECT_TRUE(settings.defaultProviderModelPools->empty());
  EXPECT_EQ(settings.modelLibrary[1].pointsCost, 0.5);
  EXPECT_FALSE(settings.modelLibrary[0].protocol);
  using namespace std::string_literals;
  // The s suffix builds the string with its full length. As a plain char pointer the expected text
  // would end at the embedded NUL, and the word after it would not be compared.
  EXPECT_EQ(settings.detailPagePromptTemplate, "line 1\nline 2\t\"quoted\" back\\slash \x1f\0 end"s);
}

TEST(SettingsRecord, WritesTheGoldenKeyListInOrder) {
  const Json keys = *parse_json(read_testdata(__FILE__, "settings_keys.json"));
  ASSERT_EQ(keys.size(), 58u);

  AppSettings settings = read_ok(kRequiredOnly);
  // The required keys alone leave the pools absent, and absent pools are not written. An empty
  // list makes the key appear, so all 58 keys can be compared.
  settings.defaultProviderModelPools.emplace();
  Json written = encode_json(settings);
  std::vector<std::string> written_keys;
  for (const auto& [key, value] : written.items()) written_keys.push_back(key);
  EXPECT_EQ(Json(written_keys), keys);

  // Absent pools are left out altogether, never written as null.
  settings.defaultProviderModelPools.reset();
  written = encode_json(settings);
  EXPECT_EQ(written.size(), 57u);
  EXPECT_FALSE(written.contains("defaultProviderModelPools"));
}

TEST(SettingsRecord, MissingKeysTakeTheRecordsOwnDefaults) {
  const AppSettings s = read_ok(kRequiredOnly);
  EXPECT_EQ(s.providerMode, "default");
  EXPECT_EQ(s.videoAiModel, "seedance-2.0-standard-multi");
  EXPECT_EQ(s.canvasAutoSaveIntervalSeconds, 60u);
  EXPECT_EQ(s.accentColor, "#3998f5");
  EXPECT_EQ(s.uploadOptimization, "smart");
  EXPECT_EQ(s.videoApiServices, default_video_api_services());
  EXPECT_EQ(s.promptApiServices, default_prompt_api_services());
  EXPECT_EQ(s.imageApiServices, default_image_api_services());
  EXPECT_EQ(s.imageReversePromptTemplate, default_image_reverse_prompt_template());
  // Unlike the built-in record: no active ids, and the migrations count as not yet run.
  EXPECT_EQ(s.activeVideoApiServiceId, "");
  EXPECT_EQ(s.activePromptApiServiceId, "");
  EXPECT_EQ(s.activeImageApiServiceId, "");
  EXPECT_FALSE(s.promptAiModelMigrated);
  EXPECT_EQ(s.promptAiModelRevision, 0);
  EXPECT_FALSE(s.storyboardPromptInitialized);
  EXPECT_FALSE(s.defaultProviderModelPools);

  const std::string written = write_settings_json(s);
  // A whole double keeps its fraction when written, 1.0 and not 1, and the two scales stay next to
  // each other.
  EXPECT_THAT(written, HasSubstr(R"("fontScale":1.1,"menuScale":1.0,)"));
  EXPECT_EQ(parse_json(written)->size(), 57u);
}

// With logRetentionDays and theme both gone, the failure names theme, so the reader reports the
// first gap in its own table and not the first key the test took out.
TEST(SettingsRecord, ObjectFormAcceptsAndRefuses) {
  // Each row pairs a text with the failure words to look for. Integer fields are tried at their
  // edges: 255 fits u8 and 256 does not, 65536 is one past u16, 4294967296 one past u32. An
  // integer is taken for a float field, but 3.0 is refused for an integer field. Null is not the
  // same as missing: a list or bool refuses it, while the optional pools read it as absent. The
  // repeated key is spliced in as text because a parsed object cannot hold one key twice.
  expect_read_outcomes<AppSettings>({
      {"required keys only", kRequiredOnly, ""},
      {"missing apiBaseUrl", required_only_without({"apiBaseUrl"}), "missing field `apiBaseUrl`"},
      {"first missing in table order", required_only_without({"logRetentionDays", "theme"}), "missing field `theme`"},
      {"unknown key with any value", required_only_with("somethingElse", R"({"x":[1,null]})"), ""},
      {"repeated key", std::string(kRequiredOnly).substr(0, std::string(kRequiredOnly).size() - 1) +
                           R"(,"theme":"dark"})", "duplicate field `theme`"},
      {"keys are case-sensitive", required_only_without({"theme"}).substr(1).insert(0, R"({"Theme":"dark",)"),
       "missing field `theme`"},
      {"null string", required_only_with("theme", "null"), "invalid type: null"},
      {"null list", required_only_with("videoApiServices", "null"), "expected a sequence"},
      {"null bool", required_only_with("providerChannelsMigrated", "null"), "expected a boolean"},
      {"null pools is absent", required_only_with("defaultProviderModelPools", "null"), ""},
      {"u8 at its top", required_only_with("concurrency", "255"), ""},
      {"u8 above range", required_only_with("concurrency", "256"), "expected u8"},
      {"u8 negative", required_only_with("concurrency", "-1"), "expected u8"},
      {"u8 as float", required_only_with("concurrency", "3.0"), "expected u8"},
      {"u16 above range", required_only_with("logRetentionDays", "65536"), "expected u16"},
      {"u32 above range", required_only_with("canvasAutoSaveIntervalSeconds", "4294967296"), "expected u32"},
      {"revision as fraction", required_only_with("promptAiModelRevision", "1.5"), "expected u8"},
      {"float from integer", required_only_with("fontScale", "1"), ""},
      {"float from string", required_only_with("fontScale", R"("1.1")"), "expected f64"},
      {"bool from number", required_only_with("notifyOnComplete", "1"), "expected a boolean"},
      {"list as object", required_only_with("promptOptimizationTemplates", R"({"a":{"id":"a","name":"b","content":"c"}})"),
       "expected a sequence"},
      {"list element of the wrong kind", required_only_with("storyboardPromptTemplates", R"(["text"])"),
       "expected struct StoryboardPromptTemplate"},
      {"string in place of the record", R"("settings")", "expected struct AppSettings"},
      {"number in place of the record", "5", "expected struct AppSettings"},
  });
}

TEST(SettingsRecord, ArrayFormAcceptsATrailingDefaultOnly) {
  const Json full = *parse_json(read_testdata(__FILE__, "settings_full.json"));
  const AppSettings from_object = *read_record<AppSettings>(full);
  Json array = as_array(full);
  ASSERT_EQ(array.size(), 58u);
  EXPECT_EQ(*read_record<AppSettings>(array), from_object);

  Json without_last = array;
  // The last value, imageAiKeyConfigured, may be left out and then reads as false, so 57 values
  // are enough.
  without_last.erase(without_last.size() - 1);
  const auto short_read = read_record<AppSettings>(without_last);
  ASSERT_TRUE(short_read);
  EXPECT_FALSE(short_read->imageAiKeyConfigured);

  // Gives one string for both outcomes, so a read that should have been refused shows up as "read"
  // in the failed comparison.
  const auto refusal = [](Json values) {
    auto settings = read_record<AppSettings>(values);
    return settings ? std::string("read") : settings.error();
  };
  Json fifty_six = without_last;
  fifty_six.erase(fifty_six.size() - 1);
  EXPECT_EQ(refusal(fifty_six), "invalid length 56, expected struct AppSettings with 58 elements");
  EXPECT_EQ(refusal(Json::array({"default", false})),
            "invalid length 3, expected struct AppSettings with 58 elements");
  Json fifty_nine = array;
  // Extra values are refused instead of ignored, unlike unknown keys in object form.
  fifty_nine.push_back(true);
  EXPECT_THAT(refusal(fifty_nine), HasSubstr("invalid length 59"));
}

// Missing and null both read as no value and compare equal, so null is not written back. An empty
// list is a value and is written as [], which keeps an emptied list from turning into an absent
// one on the next save.
TEST(SettingsRecord, PoolsAbsentNullOrEmptyAreKeptApart) {
  const AppSettings absent = read_ok(kRequiredOnly);
  const AppSettings null_pools = read_ok(required_only_with("defaultProviderModelPools", "null"));
  const AppSettings empty_pools = read_ok(required_only_with("defaultProviderModelPools", "[]"));
  EXPECT_EQ(absent, null_pools);
  EXPECT_THAT(write_settings_json(null_pools), ::testing::Not(HasSubstr("defaultProviderModelPools")));
  EXPECT_THAT(write_settings_json(empty_pools), HasSubstr(R"("modelPools":[],"defaultProviderModelPools":[],"outputDirectory")"));
}

TEST(SettingsRecord, UnknownKeysAreGoneAfterTheNextWrite) {
  const AppSettings s = read_ok(required_only_with("retiredSetting", "true"));
  EXPECT_THAT(write_settings_json(s), ::testing::Not(HasSubstr("retiredSetting")));
}

TEST(TemplateRecords, PresetReadingRules) {
  // In array form inputMode comes first, so a missing one needs a null to hold its place, while an
  // object can drop the key. Four values are the least and eight the most: the last four, from
  // targetNode on, have defaults. Null suits inputMode, yet targetNode and userModified refuse it
  // although they may be missing.
  expect_read_outcomes<ImagePromptPreset>({
      {"object without optional keys", R"({"id":"a","name":"b","prompt":"c"})", ""},
      {"missing prompt", R"({"id":"a","name":"b"})", "missing field `prompt`"},
      {"array of the four leading values", R"([null,"a","b","c"])", ""},
      {"array of three", R"([null,"a","b"])", "invalid length 3"},
      {"array of eight", R"([null,"a","b","c","imageEdit","code",1,true])", ""},
      {"array of nine", R"([null,"a","b","c","imageEdit","code",1,true,0])", "invalid length 9"},
      {"revision at its top", R"({"id":"a","name":"b","prompt":"c","managedRevision":4294967295})", ""},
      {"revision above range", R"({"id":"a","name":"b","prompt":"c","managedRevision":4294967296})", "expected u32"},
      {"userModified null", R"({"id":"a","name":"b","prompt":"c","userModified":null})", "expected a boolean"},
      {"targetNode null", R"({"id":"a","name":"b","prompt":"c","targetNode":null})", "expected a string"},
      {"repeated key", R"({"id":"a","name":"b","prompt":"c","id":"d"})", "duplicate field `id`"},
  });

  const auto preset = parse_record<ImagePromptPreset>(R"({"inputMode":null,"id":"a","name":"b","prompt":"c"})");
  ASSERT_TRUE(preset);
  EXPECT_FALSE(preset->inputMode);
  EXPECT_EQ(preset->targetNode, "imageInput");
  // The reader keeps any target text; tidying it is the normalisation's job.
  EXPECT_EQ(parse_record<ImagePromptPreset>(R"({"id":"a","name":"b","prompt":"c","targetNode":"ImageEdit"})")->targetNode,
            "ImageEdit");
  // Absent optional values are written as null here, unlike the settings pools, whose key
  // disappears.
  EXPECT_EQ(write_record(*preset),
            R"({"inputMode":null,"id":"a","name":"b","prompt":"c","targetNode":"imageInput","managedCode":null,)"
            R"("managedRevision":null,"userModified":false})");
}

TEST(TemplateRecords, TextTemplateReadingRules) {
  // Three keys are required and four more may follow, so eight values are one too many. The
  // nullable managedCode takes null, but userModified, a plain bool, does not.
  const std::vector<ReadCase> cases = {
      {"three keys", R"({"id":"a","name":"b","content":"c"})", ""},
      {"missing content", R"({"id":"a","name":"b"})", "missing field `content`"},
      {"array with builtin", R"(["a","b","c",true])", ""},
      {"array of two", R"(["a","b"])", "invalid length 2"},
      {"array of eight", R"(["a","b","c",true,null,null,false,1])", "invalid length 8"},
      {"revision as fraction", R"({"id":"a","name":"b","content":"c","managedRevision":3.5})", "expected u32"},
      {"revision negative", R"({"id":"a","name":"b","content":"c","managedRevision":-1})", "expected u32"},
      {"managedCode null", R"({"id":"a","name":"b","content":"c","managedCode":null})", ""},
      {"userModified null", R"({"id":"a","name":"b","content":"c","userModified":null})", "expected a boolean"},
      {"number in place of the record", "1", "expected struct PromptOptimizationTemplate"},
  };
  expect_read_outcomes<PromptOptimizationTemplate>(cases);

  const auto from_array = parse_record<StoryboardPromptTemplate>(R"(["a","b","c",true])");
  ASSERT_TRUE(from_array);
  EXPECT_TRUE(from_array->builtin);
  EXPECT_FALSE(from_array->managedCode);
  EXPECT_FALSE(from_array->userModified);
  EXPECT_EQ(parse_record<StoryboardPromptTemplate>("1").error().kind(), AppError::Kind::DataFormat);
  EXPECT_THAT(app_error_text(parse_record<StoryboardPromptTemplate>("1").error()),
              HasSubstr("struct StoryboardPromptTemplate"));
}

TEST(ServiceRecords, ReadingRules) {
  expect_read_outcomes<ApiServiceProfile>({
      {"without flags", R"({"id":"a","name":"b","baseUrl":"c","protocol":"openai-chat"})", ""},
      {"without protocol", R"({"id":"a","name":"b","baseUrl":"c"})", "missing field `protocol`"},
      {"array of four", R"(["a","b","c","openai-chat"])", ""},
      {"array of three", R"(["a","b","c"])", "invalid length 3"},
      {"null flag", R"({"id":"a","name":"b","baseUrl":"c","protocol":"d","builtin":null})", "expected a boolean"},
      {"repeated key", R"({"id":"a","name":"b","baseUrl":"c","protocol":"d","name":"e"})", "duplicate field `name`"},
  });
  // Left without its closing brace so that each row can add members and close it. It also serves
  // as the start of the expected written text below.
  const std::string record_head = R"({"id":"r","serviceKind":"chat","serviceId":"s","modelId":"m","name":"n","category":"text")";
  // Capabilities may be missing from an object, but in an array they sit seventh, before the
  // required source in eighth place. Seven values therefore stop short of source and are refused,
  // and an empty list has to hold the place.
  expect_read_outcomes<AiModelRecord>({
      {"without capabilities", record_head + R"(,"source":"manual"})", ""},
      {"without source", record_head + "}", "missing field `source`"},
      {"null protocol and cost", record_head + R"(,"source":"manual","protocol":null,"pointsCost":null})", ""},
      {"integer cost", record_head + R"(,"source":"manual","pointsCost":2})", ""},
      {"cost as text", record_head + R"(,"source":"manual","pointsCost":"2"})", "expected f64"},
      {"array of eight", R"(["r","chat","s","m","n","text",[],"manual"])", ""},
      {"array of seven", R"(["r","chat","s","m","n","text",[]])", "invalid length 7"},
      {"null capabilities", record_head + R"(,"source":"manual","capabilities":null})", "expected a sequence"},
      {"null explicit flag", record_head + R"(,"source":"manual","protocolExplicit":null})", "expected a boolean"},
  });
  expect_read_outcomes<AiModelPool>({
      {"feature only", R"({"featureId":"video.generate"})", ""},
      {"without feature", R"({"modelIds":[]})", "missing field `featureId`"},
      {"array of one", R"(["video.generate"])", ""},
      {"number in the id list", R"({"featureId":"f","modelIds":[1]})", "expected a string"},
  });

  const auto pool = parse_record<AiModelPool>(R"({"featureId":"video.generate"})");
  EXPECT_THAT(pool->modelIds, ElementsAre());
  EXPECT_EQ(pool->defaultModelId, "");
  const auto record = parse_record<AiModelRecord>(record_head + R"(,"source":"manual"})");
  EXPECT_THAT(record->capabilities, ElementsAre());

  AiModelRecord written = *record;
  // JSON has no NaN, so the cost is written as null, which reads back as no cost.
  written.pointsCost = std::nan("");
  EXPECT_EQ(write_record(written),
            record_head + R"(,"capabilities":[],"source":"manual","protocol":null,"protocolExplicit":false,"pointsCost":null})");
}

}  // namespace
}  // namespace velmora
