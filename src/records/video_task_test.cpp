/*
 * Fixes the JSON form of a video task and the mapping of status words. The record tests start from
 * one stored minimal task, swap or remove a member where needed, and check the outcome of a read,
 * a write or both. The record checks types and not meaning, so odd but well-typed values such as a
 * progress of 255 have to pass.
 */
#include "records/video_task.h"

#include <cmath>

#include <gtest/gtest.h>

#include "support/record_cases.h"

namespace velmora {
namespace {

using testing::expect_read_outcomes;
using testing::read_testdata;

std::string minimal_task() {
  // Line ends at the tail are cut off, so that more text can be joined on directly after the
  // closing brace.
  std::string text = read_testdata(__FILE__, "video_task_minimal.json");
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The minimal task with one member replaced by the given JSON, or removed.
std::string task_with(const std::string& key, const std::optional<std::string>& value_json) {
  Json task = *parse_json(minimal_task());
  if (value_json) {
    // The value is JSON, so a string needs its own quotes. Assigning to a key that exists replaces
    // it, so a repeated key cannot be made this way.
    task[key] = *parse_json(*value_json);
  } else {
    task.erase(key);
  }
  return write_json(task);
}

TEST(VideoTask, RequiredKeysAloneReadAndWriteAllTwentyFiveKeys) {
  const auto task = parse_video_task_json(minimal_task());
  ASSERT_TRUE(task) << app_error_text(task.error());
  EXPECT_EQ(task->status, "done");  // kept as given; the store canonicalises on listing
  // The top of u8, kept as it is: the reader does not cap progress at 100.
  EXPECT_EQ(task->progress, 255);
  const std::string written = write_video_task_json(*task);
  EXPECT_EQ(written,
            R"({"id":"t-1","remoteId":null,"title":"海边日落","prompt":"第一行\n第二行","mode":"t2v","status":"done",)"
            R"("progress":255,"createdAt":"2025-03-04T05:06:07+00:00","updatedAt":"2025-03-04T05:06:08+00:00",)"
            R"("model":"seedance-2.0-standard-t2v","apiServiceId":null,"apiBaseUrl":null,"apiProtocol":null,)"
            R"("outputPath":null,"outputUrl":null,"thumbnailPath":null,"error":null,"costAmount":null,)"
            R"("costCurrency":null,"costQuota":null,"costSource":null,"favorite":false,"tags":[],)"
            R"("parameters":{"mode":"t2v","model":null,"modelRecordId":null,"tier":"standard","region":"domestic",)"
            R"("seconds":"5","resolution":"720p","ratio":"16:9","generateAudio":false,"seed":-1,)"
            R"("returnLastFrame":false,"wanFileUrl":null,"wanLinkUrl":null},"references":[]})");
  EXPECT_EQ(parse_video_task_json(written), task);
}

TEST(VideoTask, ArrayFormReadsToTheSameRecordAndNeedsAllTwentyFiveValues) {
  const VideoTask task = *parse_video_task_json(minimal_task());
  Json values = Json::array();
  const Json object = encode_json(task);
  for (const auto& [key, value] : object.items()) values.push_back(value);
  ASSERT_EQ(values.size(), 25u);
  EXPECT_EQ(parse_video_task_json(write_json(values)), task);

  Json short_form = values;
  // The value dropped is references, which is required, so unlike in the settings record not even
  // the last place may be missing.
  short_form.erase(short_form.end() - 1);
  EXPECT_FALSE(parse_video_task_json(write_json(short_form)));
  Json long_form = values;
  // Even a null past the end makes the count wrong.
  long_form.push_back(nullptr);
  EXPECT_FALSE(parse_video_task_json(write_json(long_form)));
}

TEST(VideoTask, ReadingRules) {
  // The u8 field refuses 64.0, -1 and 256, while a whole number is fine for the float costAmount.
  // remoteId is optional and takes null; title and tags are required and do not. The repeated id
  // is put in front as text, with substr(1) dropping the opening brace that the new start already
  // has.
  expect_read_outcomes<VideoTask>({
      {"remoteId null", task_with("remoteId", "null"), ""},
      {"unknown key with any value", task_with("extra", R"({"deep":[1,2]})"), ""},
      {"progress 64.0", task_with("progress", "64.0"), "u8"},
      {"progress -1", task_with("progress", "-1"), "u8"},
      {"progress 256", task_with("progress", "256"), "u8"},
      {"costQuota 12.5", task_with("costQuota", "12.5"), "u64"},
      {"costAmount as integer", task_with("costAmount", "3"), ""},
      {"tags null", task_with("tags", "null"), "expected a sequence"},
      {"tags empty", task_with("tags", "[]"), ""},
      {"missing favorite", task_with("favorite", std::nullopt), "missing field `favorite`"},
      {"missing id", task_with("id", std::nullopt), "missing field `id`"},
      {"title null", task_with("title", "null"), "string"},
      {"repeated id", R"({"id":"a",)" + minimal_task().substr(1), "duplicate"},
      {"a string", R"("task")", "struct VideoTask"},
  });
}

TEST(VideoTask, TrailingTextIsRefusedButWhiteSpaceIsNot) {
  EXPECT_TRUE(parse_video_task_json(" \t" + minimal_task() + "\r\n"));
  EXPECT_FALSE(parse_video_task_json(minimal_task() + " x"));
}

TEST(VideoTask, CostThatIsNotFiniteIsWrittenAsNull) {
  VideoTask task = *parse_video_task_json(minimal_task());
  // JSON has no infinity. Null reads back as no cost, so the value does not survive a round trip.
  task.costAmount = std::numeric_limits<double>::infinity();
  EXPECT_NE(write_video_task_json(task).find(R"("costAmount":null,)"), std::string::npos);
}

TEST(VideoTask, ListIsAnArrayOfCompactObjects) {
  const VideoTask task = *parse_video_task_json(minimal_task());
  EXPECT_EQ(write_video_task_list_json({}), "[]");
  EXPECT_EQ(write_video_task_list_json({task, task}),
            "[" + write_video_task_json(task) + "," + write_video_task_json(task) + "]");
}

TEST(NormalizeTaskStatus, MapsEveryProviderWord) {
  // Case and outer white space are ignored, including the ideographic space U+3000 in the last
  // row. That literal is split because a hex escape takes in every hex digit after it and would
  // swallow the d of done. "not started" is not in the lists, though "not_start" is, so it counts
  // as running.
  const std::vector<std::pair<std::string, std::string_view>> cases = {
      {"queued", "queued"},
      {"PENDING", "queued"},
      {"waiting", "queued"},
      {"submitted", "queued"},
      {"not_start", "queued"},
      {" Running\t", "in_progress"},
      {"started", "in_progress"},
      {"processing", "in_progress"},
      {"generating", "in_progress"},
      {"in_progress", "in_progress"},
      {"IN-PROGRESS", "in_progress"},
      {"done", "completed"},
      {"success", "completed"},
      {"complete", "completed"},
      {"completed", "completed"},
      {"SUCCEEDED", "completed"},
      {"error", "failed"},
      {"failed", "failed"},
      {"failure", "failed"},
      {"expired", "failed"},
      {"canceled", "failed"},
      {"Cancelled", "failed"},
      {"", "in_progress"},
      {"paused", "in_progress"},
      {"not started", "in_progress"},
      {"\xE3\x80\x80"
       "done\xE3\x80\x80",
       "completed"},
  };
  // The quotes in the message make outer white space visible.
  for (const auto& [word, expected] : cases) EXPECT_EQ(normalize_task_status(word), expected) << "\"" << word << "\"";
}

}  // namespace
}  // namespace velmora
