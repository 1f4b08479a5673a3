/*
 * Checks that image works read from and write to JSON as their schema says. Most cases start from
 * kOlderRow, which older_row_with alters by one member before the text goes back through the
 * reader. Two golden files pin the exact compact and pretty output, so a changed key, order or
 * default shows up as a text difference. The last test covers refusals and the array form, where
 * values are matched by position instead of by key.
 */
#include "records/image_work.h"

#include <cmath>

#include <gtest/gtest.h>

#include "support/record_cases.h"

namespace velmora {
namespace {

using testing::expect_read_outcomes;
using testing::read_testdata;

// A row written by an older version: no service, no cost, no remote id, and a key that is no longer known.
const std::string kOlderRow =
    R"({"id":"0b9a1f44-6a63-4c55-9d0e-2f3c1d1e8a10","title":"旧作品","prompt":"","createdAt":"2025-01-01T00:00:00+00:00",)"
    R"("model":"veveduda-image-nb-pro","source":"edit","updatedAt":"2025-01-02T00:00:00+00:00",)"
    R"("parameters":{"size":"1:1","resolution":"1k","protocol":"seedance-image","requestSize":"1:1"},)"
    R"("output":{"id":"0b9a1f44-6a63-4c55-9d0e-2f3c1d1e8a10","name":"旧作品.png","path":"/out/旧作品.png","kind":"image","size":1},)"
    R"("references":[],"favorite":false,"tags":[]})";

// The older row with one member removed or set to the given JSON.
std::string older_row_with(const std::string& key, const std::optional<std::string>& value_json) {
  // Parsed anew on each call, so a change made for one case cannot reach the next.
  Json row = *parse_json(kOlderRow);
  if (value_json) {
    // Replaces a member the row has, such as `parameters`, and adds one it lacks, such as
    // `remoteId`.
    row[key] = *parse_json(*value_json);
  } else {
    row.erase(key);
  }
  return write_json(row);
}

TEST(ImageWork, CompactGoldenRoundTripsByteForByte) {
  const std::string golden = read_testdata(__FILE__, "image_work.json");
  const auto work = parse_image_work_json(golden);
  ASSERT_TRUE(work) << app_error_text(work.error());
  EXPECT_EQ(write_image_work_json(*work), golden);
  // An optional compared with a plain value is equal only if it holds one, so an absent cost fails
  // here too. 12.5 has an exact binary form, so no tolerance is needed.
  EXPECT_EQ(work->costAmount, 12.5);
  EXPECT_EQ(work->parameters.quality, "high");
}

TEST(ImageWork, OlderRowReadsAndWritesThePrettyGolden) {
  const auto work = parse_image_work_json(kOlderRow);
  ASSERT_TRUE(work) << app_error_text(work.error());
  // The row has neither service key; both are defaulted in the schema and so read as empty text
  // instead of failing.
  EXPECT_EQ(work->apiServiceId, "");
  EXPECT_EQ(work->apiBaseUrl, "");
  EXPECT_EQ(write_image_work_pretty_json(*work), read_testdata(__FILE__, "image_work_pretty.json"));
  // The pretty golden is parsed and written compactly, so one file proves that both forms carry
  // the same keys and values in the same order.
  EXPECT_EQ(write_image_work_json(*work),
            write_json(*parse_json(read_testdata(__FILE__, "image_work_pretty.json"))));
}

TEST(ImageWork, CostThatIsNotFiniteIsWrittenAsNull) {
  ImageWork work = *parse_image_work_json(kOlderRow);
  // JSON has no NaN, so the writer must put null in its place to keep the row parseable.
  work.costAmount = std::nan("");
  EXPECT_NE(write_image_work_json(work).find(R"("costAmount":null,)"), std::string::npos);
}

TEST(ImageWork, ReadingRules) {
  // An empty third column means the text must read; otherwise it is the expected reason. The
  // repeated key is spliced in as text, because setting it through older_row_with would replace
  // the first `favorite`.
  expect_read_outcomes<ImageWork>({
      {"older row", kOlderRow, ""},
      {"missing favorite", older_row_with("favorite", std::nullopt), "missing field `favorite`"},
      {"missing tags", older_row_with("tags", std::nullopt), "missing field `tags`"},
      {"null remoteId", older_row_with("remoteId", "null"), ""},
      {"integer cost", older_row_with("costAmount", "3"), ""},
      {"cost as text", older_row_with("costAmount", R"("3")"), "expected f64"},
      {"null apiServiceId", older_row_with("apiServiceId", "null"), "expected a string"},
      {"parameters without requestSize", older_row_with("parameters", R"({"size":"1:1","resolution":"1k","protocol":"p"})"),
       "missing field `requestSize`"},
      {"parameters as array", older_row_with("parameters", R"(["1:1","1k","p","1:1",null])"), ""},
      {"parameters array of four", older_row_with("parameters", R"(["1:1","1k","p","1:1"])"),
       "invalid length 4, expected struct ImageWorkParameters with 5 elements"},
      {"bad output", older_row_with("output", R"({"id":"x"})"), "missing field `name`"},
      {"repeated key", kOlderRow.substr(0, kOlderRow.size() - 1) + R"(,"favorite":true})", "duplicate field `favorite`"},
      {"string in place of the record", R"("work")", "expected struct ImageWork"},
  });

  // The positional form holds all eighteen values.
  const Json golden = *parse_json(read_testdata(__FILE__, "image_work.json"));
  Json values = Json::array();
  // Relies on the golden's keys standing in schema order, since the array form has only positions
  // to go by.
  for (const auto& [key, value] : golden.items()) values.push_back(value);
  EXPECT_TRUE(read_record<ImageWork>(values));
  // Drops the value of `tags`, which is required, so 17 values are refused.
  values.erase(values.size() - 1);
  EXPECT_EQ(read_record<ImageWork>(values).error(), "invalid length 17, expected struct ImageWork with 18 elements");
}

}  // namespace
}  // namespace velmora
