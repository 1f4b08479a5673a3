/*
 * Pins the request body built for an image and the reading of the answers that come back, as
 * tables of cases. Request cases run through vizuvo_image_invoke_body and write_json and compare
 * the whole text, so key order and spacing count as well. Answer cases are parsed first, then
 * checked for the address vizuvo_image_output_url finds and for the status that follows when that
 * function is handed to task_status_with_output.
 */
#include "image_library/vizuvo_image.h"

#include <gtest/gtest.h>

#include "services/task_responses.h"

namespace velmora {
namespace {

TEST(VizuvoImageInvokeTest, SizeAndResolutionAreSentOnlyWhenTheyChooseSomething) {
  struct Case {
    std::string size, resolution;
    std::vector<std::string> urls;
    std::string expected;
  };
  // "AUTO", "ADAPTIVE" and blanks leave their key out, whatever their case or padding, while "2k"
  // goes out as "2K". The images array is sent even when it is empty.
  const Case cases[] = {
      {"16:9", "2k", {"https://f.test/a.png"},
       R"({"modality":"image","model_id":"relay/img-2","params":{"aspect_ratio":"16:9","images":["https://f.test/a.png"],"prompt":"红狐狸","resolution":"2K"}})"},
      {" AUTO ", "Auto", {}, R"({"modality":"image","model_id":"relay/img-2","params":{"images":[],"prompt":"红狐狸"}})"},
      {"ADAPTIVE", " 1.5k ", {}, R"({"modality":"image","model_id":"relay/img-2","params":{"images":[],"prompt":"红狐狸","resolution":"1.5K"}})"},
      {" ", "", {}, R"({"modality":"image","model_id":"relay/img-2","params":{"images":[],"prompt":"红狐狸"}})"},
  };
  for (const Case& c : cases) {
    const ImageRequestInputs inputs{"https://r.test", "k", " relay/img-2 ", " 红狐狸 ", c.size, c.resolution};
    EXPECT_EQ(write_json(vizuvo_image_invoke_body(inputs, c.urls)), c.expected) << c.size << "/" << c.resolution;
  }
}

TEST(VizuvoImageOutputTest, TheFirstPresentPointerDecides) {
  struct Case {
    std::string answer;
    std::optional<std::string> expected;
  };
  // A blank or non-text output_url ends the search: the fifth answer has a usable address under
  // data, yet the result is empty.
  const Case cases[] = {
      {R"({"output_url":" https://f.test/a.png "})", "https://f.test/a.png"},
      {R"({"data":[{"original_url":"https://f.test/o.png"}]})", "https://f.test/o.png"},
      {R"({"result":{"data":[{"url":"https://f.test/r.png"}]}})", "https://f.test/r.png"},
      {R"({"output":[{"url":"https://f.test/p.png"}]})", "https://f.test/p.png"},
      {R"({"output_url":"  ","data":{"output_url":"https://f.test/b.png"}})", std::nullopt},
      {R"({"output_url":7})", std::nullopt},
      {R"({"video_url":"https://f.test/v.mp4"})", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(vizuvo_image_output_url(*parse_json(c.answer)), c.expected) << c.answer;
}

// A final answer is judged by the reader of the output it carries: an image only at an image pointer is a
// finished image, not a failure.
TEST(VizuvoImageOutputTest, FinalAnswersAreJudgedByTheImageReader) {
  struct Case {
    std::string answer;
    std::string_view image, video;
  };
  // Only the first row separates the two readers. An error outweighs an image, a running task
  // stays in progress although it already carries one, and an answer without any status takes the
  // "queued" passed in.
  const Case cases[] = {
      {R"({"is_final":true,"data":[{"url":"https://f.test/a.png"}]})", "completed", "failed"},
      {R"({"is_final":true,"output_url":"https://f.test/a.png","error":{"message":"boom"}})", "failed", "failed"},
      {R"({"is_final":true})", "failed", "failed"},
      {R"({"status":"running","data":[{"url":"https://f.test/a.png"}]})", "in_progress", "in_progress"},
      {R"({})", "queued", "queued"},
  };
  for (const Case& c : cases) {
    const Json answer = *parse_json(c.answer);
    EXPECT_EQ(task_status_with_output(answer, "queued", &vizuvo_image_output_url), c.image) << c.answer;
    EXPECT_EQ(video_task_status(answer, "queued"), c.video) << c.answer;
  }
}

}  // namespace
}  // namespace velmora
