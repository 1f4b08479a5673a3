/*
 * Checks how generation parameters and drafts are read from and written to JSON, and how model ids
 * are rebuilt. The reading tests share one string of required members, which they wrap, extend or
 * alter to make each case. The model tests fill in only the model, region and mode, the fields
 * that build_model reads.
 */
#include "video/generation_records.h"

#include <gtest/gtest.h>

#include "support/record_cases.h"

namespace velmora {
namespace {

using testing::expect_read_outcomes;

// Kept without the outer braces and without a trailing comma, so a test can append members or
// place it inside a larger object.
const std::string kRequiredParameters =
    R"("mode":"multi","tier":"standard","region":"domestic","seconds":"5","resolution":"720p","ratio":"16:9",)"
    R"("generateAudio":true,"seed":-1,"returnLastFrame":false)";

// The required parameters with one member set to the given JSON.
std::string parameters_with(const std::string& key, const std::string& value_json) {
  // Both parse results are dereferenced unchecked, so the value must be valid JSON text: a string
  // needs its own quotes, and a bare 5 is a number.
  Json parameters = *parse_json("{" + kRequiredParameters + "}");
  parameters[key] = *parse_json(value_json);
  return write_json(parameters);
}

// Each row holds a name, the JSON and the expected error text, empty where reading succeeds. The
// repeated key is written as text because parameters_with would overwrite the member. In array
// form the fields go by position, thirteen in all, and only the last two may be left off, so
// eleven passes and ten does not. The integer rows sit at the lowest 64-bit value and one above
// the highest.
TEST(GenerationParameters, ReadingRules) {
  expect_read_outcomes<GenerationParameters>({
      {"required keys only", "{" + kRequiredParameters + "}", ""},
      {"optional keys null", "{" + kRequiredParameters + R"(,"model":null,"wanFileUrl":null})", ""},
      {"seconds missing", R"({"mode":"t2v","tier":"fast","region":"global","resolution":"720p","ratio":"1:1",)"
                          R"("generateAudio":false,"seed":1,"returnLastFrame":false})",
       "missing field `seconds`"},
      {"seconds as number", parameters_with("seconds", "5"), "expected a string"},
      {"repeated key", "{" + kRequiredParameters + R"(,"seconds":"6"})", "duplicate field `seconds`"},
      {"required null", parameters_with("tier", "null"), "expected a string"},
      {"seed at the bottom of i64", parameters_with("seed", "-9223372036854775808"), ""},
      {"seed above i64", parameters_with("seed", "9223372036854775808"), "expected i64"},
      {"seed as float", parameters_with("seed", "1.0"), "expected i64"},
      {"array of eleven", R"(["t2v",null,null,"fast","global","5","720p","16:9",false,-1,true])", ""},
      {"array of thirteen", R"(["t2v","m","rec","fast","global","5","720p","16:9",false,7,true,"f","l"])", ""},
      {"array of ten", R"(["t2v",null,null,"fast","global","5","720p","16:9",false,-1])", "invalid length 10"},
      {"array of fourteen", R"(["t2v",null,null,"f","g","5","7","1",false,-1,true,null,null,1])", "invalid length 14"},
  });
}

TEST(GenerationParameters, WritesAbsentOptionsAsNullAndReadsBack) {
  const auto parameters = parse_record<GenerationParameters>("{" + kRequiredParameters + "}");
  ASSERT_TRUE(parameters);
  const std::string written = write_record(*parameters);
  // Compared as text, so the order of the members counts as well as their values; the four absent
  // options must appear as null.
  EXPECT_EQ(written, R"({"mode":"multi","model":null,"modelRecordId":null,"tier":"standard","region":"domestic",)"
                     R"("seconds":"5","resolution":"720p","ratio":"16:9","generateAudio":true,"seed":-1,)"
                     R"("returnLastFrame":false,"wanFileUrl":null,"wanLinkUrl":null})");
  // Reading the written text back must give an equal record, which shows that null and a missing
  // option mean the same.
  EXPECT_EQ(*parse_record<GenerationParameters>(written), *parameters);
}

// In the last row both the reference and the parameters are incomplete. The expected error is the
// reference's missing name, so the first fault in the text is the one reported.
TEST(GenerationDraft, ReadsReferencesAndParameters) {
  const std::string reference = R"({"id":"r","name":"n","path":"/p","kind":"image","size":1})";
  expect_read_outcomes<GenerationDraft>({
      {"object", R"({"title":"","prompt":"@图1 跳舞","references":[)" + reference + R"(],"parameters":{)" +
                     kRequiredParameters + "}}",
       ""},
      {"array", R"(["t","p",[],{)" + kRequiredParameters + "}]", ""},
      {"missing parameters", R"({"title":"","prompt":"","references":[]})", "missing field `parameters`"},
      {"bad reference", R"({"title":"","prompt":"","references":[{"id":"r"}],"parameters":{}})", "missing field `name`"},
  });
}

TEST(BuildModel, RebuildsSeedanceIdsForRegionAndMode) {
  struct Case {
    std::optional<std::string> model;
    std::string fallback;
    std::string region;
    std::string mode;
    std::string expected;
  };
  // Region is compared exactly, so "Global" adds no prefix. The mode "custom" is still written,
  // because only the incoming id is checked against the known modes, while the unknown tier
  // "ultra" leaves its id alone. With no id at all, the default comes back without "global-" even
  // for a global draft.
  const std::vector<Case> cases = {
      {"seedance-2.0-fast-t2v", "", "global", "multi", "seedance-2.0-global-fast-multi"},
      {"seedance-2.0-global-mini-i2v", "", "domestic", "t2v", "seedance-2.0-mini-t2v"},
      {"seedance-2.0-fast-t2v", "", "Global", "t2v", "seedance-2.0-fast-t2v"},
      {"seedance-2.0-standard-multi", "", "domestic", "custom", "seedance-2.0-standard-custom"},
      {"wan-3.0-r2v", "", "global", "multi", "wan-3.0-r2v"},
      {"seedance-2.0-ultra-t2v", "", "global", "multi", "seedance-2.0-ultra-t2v"},
      {"seedance-2.0-global-", "", "global", "multi", "seedance-2.0-global-"},
      {"seedance-2.0-multi", "", "global", "t2v", "seedance-2.0-multi"},
      {"Seedance-2.0-fast-t2v", "", "global", "multi", "Seedance-2.0-fast-t2v"},
      {"  ", "", "domestic", "multi", "seedance-2.0-standard-multi"},
      {std::nullopt, "", "global", "multi", "seedance-2.0-standard-multi"},
      {"  ", " seedance-2.0-fast-multi ", "domestic", "i2v", "seedance-2.0-fast-i2v"},
      {std::nullopt, "veo-3", "domestic", "i2v", "veo-3"},
  };
  for (const auto& c : cases) {
    GenerationParameters parameters;
    parameters.model = c.model;
    parameters.region = c.region;
    parameters.mode = c.mode;
    // The model and the fallback are printed together, since a blank or absent model makes the
    // fallback decide the result.
    EXPECT_EQ(build_model(parameters, c.fallback), c.expected) << c.model.value_or("none") << " / " << c.fallback;
  }
}

TEST(BuildModel, ResolvedModelReplacesTheDraftsOwn) {
  GenerationParameters parameters;
  parameters.model = "seedance-2.0-fast-t2v";
  parameters.region = "global";
  parameters.mode = "i2v";
  // The tier "mini" comes from the resolved id and not from the draft's "fast", while region and
  // mode still come from the draft.
  EXPECT_EQ(build_resolved_video_model(parameters, " seedance-2.0-mini-multi "), "seedance-2.0-global-mini-i2v");
  EXPECT_EQ(build_resolved_video_model(parameters, "veo-3.1"), "veo-3.1");
  // A blank resolved id goes to the default and does not fall back to the draft's own model.
  EXPECT_EQ(build_resolved_video_model(parameters, " "), "seedance-2.0-standard-multi");
}

}  // namespace
}  // namespace velmora
