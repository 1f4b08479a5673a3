/*
 * Table-driven tests for the readers of task answers. Each case holds a JSON text and the result
 * expected from it, and each loop parses the text, calls the reader and prints the text when a
 * check fails. The cases concentrate on the borders: wrong types, blank text, competing pointers,
 * rounding, capping and fallbacks.
 */
#include "services/task_responses.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// A text that does not parse is recorded as a failure but does not stop the test; the reader then
// gets a default Json value.
Json json(std::string_view text) {
  auto parsed = parse_json(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : Json();
}

TEST(TaskAnswerTexts, TheFirstPresentPointerDecides) {
  struct Case {
    std::string answer;
    // An empty entry means the reader must find nothing. Since all three readers run on every
    // answer, a row for one field also checks that the other two do not pick up its text.
    std::optional<std::string> task_id, error, output_url;
  };
  // Where data is itself a text, "/data/task_id" leads nowhere and counts as absent, so the search
  // goes on to "/id". A null, a number or a blank text at an earlier pointer does exist and ends
  // the search.
  const std::vector<Case> cases = {
      {R"({"data":{"task_id":"  t-1 "}})", "t-1", {}, {}},
      // A number where the first pointer points ends the search, although a later pointer holds text.
      {R"({"task_id":12,"data":{"task_id":"t-2"}})", {}, {}, {}},
      {R"({"task_id":null,"id":"t-3"})", {}, {}, {}},
      {R"({"task_id":"  ","id":"t-3"})", {}, {}, {}},
      {R"({"task":{"id":"t-4"},"id":"x"})", "t-4", {}, {}},
      {R"({"data":"t-5","id":"t-5"})", "t-5", {}, {}},
      {R"({"error":{"message":" quota "}})", {}, "quota", {}},
      {R"({"error":{"code":1}})", {}, {}, {}},
      {R"({"error":"bad prompt"})", {}, "bad prompt", {}},
      {R"({"message":"busy","error":"ignored"})", {}, "busy", {}},
      {R"({"data":{"error":{"message":"nested"}}})", {}, "nested", {}},
      {R"({"videos":[{"url":"https://v/1.mp4"}]})", {}, {}, "https://v/1.mp4"},
      {R"({"data":{"videos":[]},"video_url":"https://v/2.mp4"})", {}, {}, "https://v/2.mp4"},
      {R"({"response":{"generateVideoResponse":{"generatedSamples":[{"video":{"uri":"gs://a"}}]}}})", {}, {}, "gs://a"},
      {R"({"response":{"generatedVideos":[{"video":{"uri":"gs://b"}}]}})", {}, {}, "gs://b"},
      {R"({"metadata":{"url":5},"video_url":"https://v/3.mp4"})", {}, {}, {}},
      {R"({"output":{"url":" https://v/4.mp4 "}})", {}, {}, "https://v/4.mp4"},
      {R"([1,2])", {}, {}, {}},
      {R"("text")", {}, {}, {}},
  };
  for (const auto& c : cases) {
    const Json answer = json(c.answer);
    EXPECT_EQ(vizuvo_task_id(answer), c.task_id) << c.answer;
    EXPECT_EQ(video_task_error(answer), c.error) << c.answer;
    EXPECT_EQ(video_task_output_url(answer), c.output_url) << c.answer;
  }
}

TEST(VideoTaskProgress, ReadsNumbersAndDigitTexts) {
  struct Case {
    std::string answer;
    // Unreadable figures are paired with 7, so a kept previous value cannot be mistaken for a
    // computed 0 or 100; the -3 row starts from 50 to show that a negative number is read as 0 and
    // not ignored.
    std::uint8_t previous;
    std::uint8_t expected;
  };
  // 12.5 becomes 13 as a number but is refused as text, because texts may hold digits only. The
  // last row has no figure at all and shows that the previous value is capped too, from 180 to
  // 100.
  const std::vector<Case> cases = {
      {R"({"progress":45})", 0, 45},
      {R"({"progress":250})", 0, 100},
      {R"({"progress":-3})", 50, 0},
      {R"({"progress":99.5})", 0, 100},
      {R"({"progress":12.4})", 0, 12},
      {R"({"progress":12.5})", 0, 13},
      {R"({"progress":-0.4})", 9, 0},
      {R"({"progress":1e300})", 0, 100},
      {R"({"progress":"+42"})", 7, 42},
      {R"({"progress":"042"})", 7, 42},
      {R"({"progress":"420"})", 7, 100},
      {R"({"progress":"42%"})", 7, 7},
      {R"({"progress":"12.5"})", 7, 7},
      {R"({"progress":" 3"})", 7, 7},
      {R"({"progress":"+"})", 7, 7},
      {R"({"progress":"-1"})", 7, 7},
      {R"({"progress":"99999999999999999999"})", 7, 7},
      {R"({"progress":true})", 7, 7},
      {R"({"progress":null,"data":{"progress":60}})", 7, 7},
      {R"({"task":{"progress":60}})", 7, 60},
      {R"({})", 180, 100},
  };
  for (const auto& c : cases) EXPECT_EQ(video_task_progress(json(c.answer), c.previous), c.expected) << c.answer;
}

TEST(VideoTaskStatus, FinalFlagOutranksTheStatusWord) {
  struct Case {
    std::string answer;
    std::string fallback;
    std::string_view expected;
  };
  // The fallback differs from the expected word wherever the answer itself should decide. In the
  // row with "message":"blocked" an address is present as well, which pins down that the error
  // outranks it.
  const std::vector<Case> cases = {
      {R"({"status":"SUCCEEDED"})", "queued", "completed"},
      {R"({"data":{"status":"pending"}})", "completed", "queued"},
      {R"({"status":7})", "queued", "queued"},
      {R"({"status":7,"data":{"status":"done"}})", "queued", "queued"},
      {R"({})", "completed", "completed"},
      {R"({"status":"whatever"})", "queued", "in_progress"},
      {R"({"is_final":true,"video_url":"https://v/1.mp4"})", "queued", "completed"},
      {R"({"is_final":true})", "queued", "failed"},
      {R"({"is_final":true,"message":"blocked","video_url":"https://v/1.mp4"})", "queued", "failed"},
      {R"({"is_final":false,"status":"done"})", "queued", "completed"},
      // A top-level false is taken; the nested flags are not looked at.
      {R"({"is_final":false,"data":{"is_final":true},"status":"running"})", "queued", "in_progress"},
      // A top-level flag that is not a boolean is skipped.
      {R"({"is_final":"yes","data":{"is_final":true,"video_url":"u"}})", "queued", "completed"},
      {R"({"result":{"is_final":true,"output_url":"u"}})", "queued", "completed"},
      {R"([true])", "failed", "failed"},
  };
  for (const auto& c : cases) EXPECT_EQ(video_task_status(json(c.answer), c.fallback), c.expected) << c.answer;
}

TEST(GeminiVeoTaskStatus, DoneWithAnErrorKeyFails) {
  // The last row wraps a finished operation in an array; it is not an object, so it stays in
  // progress.
  const std::vector<std::pair<std::string, std::string_view>> cases = {
      {R"({"done":true,"response":{}})", "completed"},
      {R"({"done":true,"error":null})", "failed"},
      {R"({"done":true,"error":{"message":"x"}})", "failed"},
      {R"({"done":false,"error":{}})", "in_progress"},
      {R"({"done":"true"})", "in_progress"},
      {R"({"name":"operations/1"})", "in_progress"},
      {R"([{"done":true}])", "in_progress"},
  };
  for (const auto& [answer, expected] : cases) EXPECT_EQ(gemini_veo_task_status(json(answer)), expected) << answer;
}

}  // namespace
}  // namespace velmora
