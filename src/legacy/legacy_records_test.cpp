/*
 * Pins how normalize_task and number treat the record shapes found in older libraries. A table
 * pairs JSON text with a lambda of expectations, and one loop sends every entry through
 * normalized, which parses the text and hands the result to normalize_task. Three tests share that
 * helper: the table, ids made from a position, and the coercions of progress, numbers and flags.
 * Most records hold just the keys their case is about, so the remaining fields take defaults.
 */
#include "legacy/legacy_records.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/time.h"

namespace velmora::library_import {
namespace {

VideoTask normalized(std::string_view record_text, std::size_t index = 0) {
  auto record = parse_json(record_text);
  EXPECT_TRUE(record) << record_text;
  return normalize_task(*record, index);
}

// What older records of every known shape become: each case names the record and checks the fields it is about.
struct NormalizeCase {
  std::string_view name;
  std::string_view record;
  std::function<void(const VideoTask&)> check;
};

// Where several keys could supply a field, the first one present decides even if its value is
// unusable. In the blank title case `name` is therefore not tried, and the 40-character prompt is
// cut to its first 18 characters.
const NormalizeCase kCases[] = {
    {"a stored row with a cost comes back unchanged but for its status",
     R"({"id":"t1","title":"T","prompt":"p","mode":"i2v","status":"SUCCEEDED","progress":40,"createdAt":"c",
        "updatedAt":"u","model":"m","costAmount":1.5,"costSource":"estimate","favorite":true,"tags":["x"],
        "parameters":{"mode":"i2v","tier":"fast","region":"global","seconds":"5","resolution":"1080p","ratio":"16:9",
                      "generateAudio":true,"seed":7,"returnLastFrame":false},"references":[]})",
     [](const VideoTask& t) {
       // The upper-case "SUCCEEDED" is folded into the one finished status, while progress stays
       // 40: a completed status does not force it to 100.
       EXPECT_EQ(t.status, "completed");
       EXPECT_EQ(t.progress, 40);
       EXPECT_EQ(t.costAmount, 1.5);
       EXPECT_EQ(t.costSource, "estimate");
       EXPECT_EQ(t.parameters.seed, 7);
       EXPECT_EQ(t.parameters.tier, "fast");
     }},
    {"a stored row without costAmount takes the price as the provider's actual cost",
     R"({"id":"t1","title":"T","prompt":"p","mode":"t2v","status":"done","progress":100,"createdAt":"c",
        "updatedAt":"u","model":"m","price":2,"costSource":"estimate","favorite":false,"tags":[],
        "parameters":{"mode":"t2v","tier":"standard","region":"domestic","seconds":"5","resolution":"720p",
                      "ratio":"9:16","generateAudio":false,"seed":-1,"returnLastFrame":false},"references":[]})",
     [](const VideoTask& t) {
       EXPECT_EQ(t.costAmount, 2.0);
       // The row itself says "estimate", but that label does not carry over to an amount taken
       // from `price`.
       EXPECT_EQ(t.costSource, "provider_actual");
       // A negative seed is a legal value and must not be clamped to 0.
       EXPECT_EQ(t.parameters.seed, -1);
     }},
    {"a stored row's web outputPath moves to outputUrl",
     R"({"id":"t1","title":"T","prompt":"p","mode":"t2v","status":"done","progress":100,"createdAt":"c",
        "updatedAt":"u","model":"m","outputPath":"https://cdn/x.mp4","favorite":false,"tags":[],
        "parameters":{"mode":"t2v","tier":"standard","region":"domestic","seconds":"5","resolution":"720p",
                      "ratio":"9:16","generateAudio":false,"seed":0,"returnLastFrame":false},"references":[]})",
     [](const VideoTask& t) {
       EXPECT_EQ(t.outputUrl, "https://cdn/x.mp4");
       EXPECT_EQ(t.outputPath, std::nullopt);
     }},
    {"an older record's web outputPath is dropped",
     R"({"outputPath":"http://cdn/x.mp4"})",
     [](const VideoTask& t) {
       // Unlike the stored row above, this record lacks the stored form's fields, so the address
       // ends up in neither output field.
       EXPECT_EQ(t.outputUrl, std::nullopt);
       EXPECT_EQ(t.outputPath, std::nullopt);
     }},
    {"a bare string gets every default",
     R"("just text")",
     [](const VideoTask& t) {
       EXPECT_TRUE(t.id.starts_with("imported-0-")) << t.id;
       // The prefix is 11 characters, so a made-up id is 11 + 36 = 47 characters long.
       EXPECT_EQ(t.id.size(), std::string("imported-0-").size() + 36);
       EXPECT_EQ(t.title, "未命名作品");
       EXPECT_EQ(t.prompt, "");
       EXPECT_EQ(t.mode, "t2v");
       EXPECT_EQ(t.model, "seedance-2.0-standard-t2v");
       EXPECT_EQ(t.status, "completed");
       EXPECT_EQ(t.progress, 100);
       EXPECT_TRUE(parse_rfc3339(t.createdAt)) << t.createdAt;
       // Equality here means the creation time is reused; two separate clock readings could
       // differ.
       EXPECT_EQ(t.updatedAt, t.createdAt);
       EXPECT_EQ(t.parameters.mode, "t2v");
       EXPECT_EQ(t.parameters.tier, "standard");
       EXPECT_EQ(t.parameters.region, "domestic");
       EXPECT_EQ(t.parameters.seconds, "-1");
       EXPECT_EQ(t.parameters.resolution, "720p");
       EXPECT_EQ(t.parameters.ratio, "9:16");
       EXPECT_EQ(t.parameters.seed, 0);
       EXPECT_EQ(t.costAmount, std::nullopt);
       EXPECT_EQ(t.costCurrency, std::nullopt);
     }},
    {"a blank title decides, so the title comes from the prompt",
     R"({"title":"","name":"A","prompt":"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十"})",
     [](const VideoTask& t) { EXPECT_EQ(t.title, "一二三四五六七八九十一二三四五六七八"); }},
    {"snake_case keys and the mode at /parameters/mode",
     R"({"task_id":" r-1 ","created_at":"2023-01-01","output_path":" /v.mp4 ","cover":"c.png",
        "parameters":{"mode":"i2v"},"api_service_id":"svc","status":"failure","currency":"USD","quota":-3})",
     [](const VideoTask& t) {
       // The padded " r-1 " is trimmed, and the one `task_id` fills both the id and the remote id.
       EXPECT_EQ(t.id, "r-1");
       EXPECT_EQ(t.remoteId, "r-1");
       EXPECT_EQ(t.createdAt, "2023-01-01");
       // With no update time in the record the creation time stands in, kept as the text it was,
       // not rewritten as a full timestamp.
       EXPECT_EQ(t.updatedAt, "2023-01-01");
       EXPECT_EQ(t.outputPath, "/v.mp4");
       EXPECT_EQ(t.thumbnailPath, "c.png");
       EXPECT_EQ(t.mode, "i2v");
       // No model is given, so the name combines the default tier "standard" with the mode found
       // in the parameters.
       EXPECT_EQ(t.model, "seedance-2.0-standard-i2v");
       EXPECT_EQ(t.apiServiceId, "svc");
       EXPECT_EQ(t.status, "failed");
       EXPECT_EQ(t.costCurrency, "USD");
       // The quota is unsigned, so -3 becomes 0 instead of wrapping to a huge number.
       EXPECT_EQ(t.costQuota, 0u);
     }},
    {"costs in text, nested, and passed over when not a number",
     R"({"cost":"¥1,234.50","usage":{"billing":{"fee":9}}})",
     [](const VideoTask& t) {
       // The currency sign and the thousands comma are dropped, and the direct cost wins over the
       // nested fee of 9.
       EXPECT_EQ(t.costAmount, 1234.5);
       // The record has no currency key; CNY appears because there is a cost, whereas the bare
       // string above has neither.
       EXPECT_EQ(t.costCurrency, "CNY");
       EXPECT_EQ(t.costSource, "provider_actual");
     }},
    {"a cost found only deep inside usage/billing", R"({"usage":{"billing":{"fee":"3.25"}}})",
     [](const VideoTask& t) { EXPECT_EQ(t.costAmount, 3.25); }},
    {"a cost of n/a next to an amount", R"({"cost":"n/a","amount":3})",
     [](const VideoTask& t) { EXPECT_EQ(t.costAmount, 3.0); }},
    {"a string 'true' favourite and tags with a number among them",
     R"({"favorite":"true","tags":["a",3,"b"]})",
     [](const VideoTask& t) {
       EXPECT_TRUE(t.favorite);
       // The 3 is left out, not turned into "3", and the order of the remaining tags holds.
       EXPECT_EQ(t.tags, (std::vector<std::string>{"a", "b"}));
     }},
    {"tags as a string give none", R"({"tags":"a"})", [](const VideoTask& t) { EXPECT_TRUE(t.tags.empty()); }},
    {"parameters as a string shadow a full params object",
     R"({"parameters":"x","params":{"tier":"fast","seconds":"5"}})",
     [](const VideoTask& t) {
       // `parameters` is present, so `params` is not consulted although it is the usable one, and
       // both fields fall to their defaults.
       EXPECT_EQ(t.parameters.tier, "standard");
       EXPECT_EQ(t.parameters.seconds, "-1");
     }},
    {"seconds as a number keep the default, as text they count; the seed saturates",
     R"({"params":{"seconds":5,"duration":"7","seed":1e30,"quality":"fast","aspect_ratio":"1:1","audio":1}})",
     [](const VideoTask& t) {
       // The numeric `seconds` is present first and is not text, so "7" under `duration` does not
       // replace it.
       EXPECT_EQ(t.parameters.seconds, "-1");
       // 1e30 is far above the largest 64-bit integer, about 9.2e18, so it is capped before it
       // becomes an integer.
       EXPECT_EQ(t.parameters.seed, std::numeric_limits<std::int64_t>::max());
       EXPECT_EQ(t.parameters.tier, "fast");
       EXPECT_EQ(t.parameters.ratio, "1:1");
       EXPECT_TRUE(t.parameters.generateAudio);
     }},
    {"references: one without a path is left out but still counted",
     R"({"references":[{"name":"no path"},{"path":"C:\\old\\b.png","size":-4,"label":"图1"}],"media":[{"path":"x"}]})",
     [](const VideoTask& t) {
       ASSERT_EQ(t.references.size(), 1u);
       // The number is the entry's place in the source list: entry 0 has no path and is dropped,
       // yet the survivor stays 1.
       EXPECT_EQ(t.references[0].id, "imported-ref-1");
       // The name comes from the path's last part, with backslashes counting as separators on
       // every platform.
       EXPECT_EQ(t.references[0].name, "b.png");
       EXPECT_EQ(t.references[0].kind, "image");
       EXPECT_EQ(t.references[0].size, 0u);
       EXPECT_EQ(t.references[0].alias, "图1");
     }},
    {"references that are not a list are not replaced by media", R"({"references":{},"media":[{"path":"x"}]})",
     [](const VideoTask& t) { EXPECT_TRUE(t.references.empty()); }},
};

TEST(LegacyNormalizeTask, EveryKnownShapeBecomesATask) {
  for (const auto& c : kCases) {
    // Names the case in any failure message, since all cases share this one loop.
    SCOPED_TRACE(c.name);
    c.check(normalized(c.record, 0));
  }
}

TEST(LegacyNormalizeTask, IdlessRecordsGetIdsOfTheirOwnPosition) {
  const VideoTask third = normalized(R"({"prompt":"p"})", 3);
  const VideoTask fourth = normalized(R"({"prompt":"p"})", 4);
  EXPECT_TRUE(third.id.starts_with("imported-3-")) << third.id;
  EXPECT_TRUE(fourth.id.starts_with("imported-4-")) << fourth.id;
  EXPECT_NE(third.id.substr(11), fourth.id.substr(12));
}

TEST(LegacyValueRules, ProgressNumbersAndFlags) {
  // Values are clamped to 0..100 and fractions cut, so "42.9" gives 42. "85%" is not a number and
  // gets the same 100 as a missing value.
  const std::pair<std::string_view, int> progress[] = {
      {R"({"progress":-5})", 0}, {R"({"progress":150})", 100}, {R"({"progress":"42.9"})", 42},
      {R"({"progress":"85%"})", 100}, {R"({})", 100},
  };
  for (const auto& [record, expected] : progress) EXPECT_EQ(normalized(record).progress, expected) << record;

  // Leading currency signs may repeat, so " €$-2.5e1 " is -25, but the space left in "$ 5" makes
  // it no number. A full-width comma is removed like a plain one: "1，5" is 15, not 1.5.
  const std::pair<std::string_view, std::optional<double>> numbers[] = {
      {R"("￥88")", 88}, {R"("1,000")", 1000}, {R"("$ 5")", std::nullopt}, {R"(" €$-2.5e1 ")", -25},
      {R"("1，5")", 15}, {R"("+7")", 7}, {R"("inf")", std::nullopt}, {R"("")", std::nullopt},
      {R"(null)", std::nullopt}, {R"(3)", 3},
  };
  for (const auto& [value, expected] : numbers) EXPECT_EQ(number(*parse_json(value)), expected) << value;

  // Text must match in lower case, and 1.0 fails because it is not written as an integer.
  // 18446744073709551615 does not fit a signed 64-bit integer and counts as false. A null
  // `favorite` is still present, so it hides `isFavorite`.
  const std::pair<std::string_view, bool> flags[] = {
      {R"({"favorite":"true"})", true}, {R"({"favorite":"TRUE"})", false}, {R"({"favorite":"True"})", false},
      {R"({"favorite":1})", true},      {R"({"favorite":1.0})", false},    {R"({"favorite":"yes"})", true},
      {R"({"favorite":-2})", true},     {R"({"favorite":18446744073709551615})", false},
      {R"({"isFavorite":true})", true}, {R"({"favorite":null,"isFavorite":true})", false},
  };
  for (const auto& [record, expected] : flags) EXPECT_EQ(normalized(record).favorite, expected) << record;
}

}  // namespace
}  // namespace velmora::library_import
