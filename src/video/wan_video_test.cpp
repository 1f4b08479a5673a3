/*
 * Covers model recognition, the validation rules with their exact messages, the failure for a
 * missing file, and the request body. Draft tests start from `wan_draft`, which passes validation
 * unchanged, so a failing case points at the change it made. Size and count cases work with real
 * files because `validate` asks the disk and ignores the size stored in the reference. Bodies are
 * compared as text after their keys are sorted, so the order of insertion does not matter.
 */
#include "video/wan_video.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "core/json_order.h"

namespace velmora {
namespace {

GenerationDraft wan_draft() {
  GenerationDraft draft;
  draft.prompt = "@猫 在跳舞";
  draft.parameters.mode = "t2v";
  draft.parameters.seconds = "5";
  draft.parameters.resolution = "720p";
  draft.parameters.ratio = "16:9";
  draft.parameters.seed = -1;
  return draft;
}

// Zero bytes creates no file and only fills in the reference, which the missing-file test and the
// uncounted "document" case depend on.
MediaReference file_reference(const std::filesystem::path& path, std::string kind, std::uint64_t bytes) {
  if (bytes > 0) {
    std::ofstream out(path, std::ios::binary);
    // Seeking to the last position and writing one byte gives the exact length without producing
    // the content: for 21 MB, 22,020,096 bytes, the seek goes to 22,020,095.
    out.seekp(static_cast<std::streamoff>(bytes - 1));
    out.put('\0');
  }
  MediaReference reference;
  reference.id = path.filename().string();
  reference.name = reference.id;
  reference.path = path.string();
  reference.kind = std::move(kind);
  reference.size = bytes;
  return reference;
}

// Enough for `request_body`, which looks at a reference's kind and never at its path.
MediaReference of_kind(std::string kind) {
  MediaReference reference;
  reference.kind = std::move(kind);
  return reference;
}

TEST(WanVideo, RecognisesTheFourReferenceModelsInAnyCase) {
  for (std::string_view model : {"wan-3.0-r2v", " WAN-3.0-Prime-R2V ", "wan-3.0-global-r2v", "Wan-3.0-Global-Prime-R2v"}) {
    EXPECT_TRUE(wan_video::is_wan3_r2v(model)) << model;
  }
  // The "-x" suffix shows that the whole id is compared, not just its beginning.
  for (std::string_view model : {"wan-3.0-t2v", "wan-3.0-r2v-x", "", "seedance-2.0-standard-multi"}) {
    EXPECT_FALSE(wan_video::is_wan3_r2v(model)) << model;
  }
}

TEST(WanVideo, ValidationRulesInOrder) {
  testing::TempFolder folder("velmora-wan");
  using Change = std::function<void(GenerationDraft&)>;
  // An empty `expected` means the draft must be accepted.
  struct Case {
    std::string name;
    Change change;
    std::string expected;
  };
  // One character above the limit of 20,000. The lambdas below capture this string and the folder
  // by reference, so both are declared before the table and outlive it.
  const std::string too_long_prompt(20'001, 'a');
  const std::vector<Case> cases = {
      {"valid as is", [](auto&) {}, ""},
      {"blank prompt", [](auto& d) { d.prompt = " "; }, "Wan 3.0 提示词不能为空且最多 20,000 字符。"},
      {"prompt of 20,001", [&](auto& d) { d.prompt = too_long_prompt; }, "Wan 3.0 提示词不能为空且最多 20,000 字符。"},
      {"automatic seconds", [](auto& d) { d.parameters.seconds = "-1"; }, ""},
      {"+05 seconds", [](auto& d) { d.parameters.seconds = "+05"; }, ""},
      {"1 second", [](auto& d) { d.parameters.seconds = "1"; }, "Wan 3.0 时长须为 2–30 秒或自动。"},
      {"31 seconds", [](auto& d) { d.parameters.seconds = "31"; }, "Wan 3.0 时长须为 2–30 秒或自动。"},
      {"lone sign", [](auto& d) { d.parameters.seconds = "+"; }, "Wan 3.0 时长须为 2–30 秒或自动。"},
      {"padded seconds", [](auto& d) { d.parameters.seconds = " 5"; }, "Wan 3.0 时长须为 2–30 秒或自动。"},
      {"seconds beyond 32 bits", [](auto& d) { d.parameters.seconds = "4294967301"; }, "Wan 3.0 时长须为 2–30 秒或自动。"},
      {"seed at the top", [](auto& d) { d.parameters.seed = 2147483647; }, ""},
      {"seed above", [](auto& d) { d.parameters.seed = 2147483648; }, "Wan 3.0 种子须为 -1（随机）或 0–2147483647。"},
      {"seed -2", [](auto& d) { d.parameters.seed = -2; }, "Wan 3.0 种子须为 -1（随机）或 0–2147483647。"},
      {"1080P", [](auto& d) { d.parameters.resolution = "1080P"; }, ""},
      {"2k", [](auto& d) { d.parameters.resolution = "2k"; }, "Wan 3.0 分辨率或画幅不受支持。"},
      {"21:9", [](auto& d) { d.parameters.ratio = "21:9"; }, "Wan 3.0 分辨率或画幅不受支持。"},
      {"both links, neither valid",
       [](auto& d) {
         // Both links are malformed as well, so the expected message proves that the rule against
         // using two links runs before the check of their form.
         d.parameters.wanFileUrl = "ftp://x";
         d.parameters.wanLinkUrl = "nope";
       },
       "Wan 3.0 文档参考和网页参考不能同时使用。"},
      {"link with user", [](auto& d) { d.parameters.wanLinkUrl = "https://u:p@example.com/"; },
       "Wan 3.0 参考链接须为公开 HTTP(S) 地址。"},
      {"ftp document", [](auto& d) { d.parameters.wanFileUrl = " ftp://example.com/a.pdf "; },
       "Wan 3.0 参考链接须为公开 HTTP(S) 地址。"},
      {"web page only", [](auto& d) { d.parameters.wanLinkUrl = "https://example.com/page"; }, ""},
      {"eleven small images",
       [&](auto& d) {
         // All eleven references name the same one-byte file: the limit counts entries in the
         // draft, not distinct files, and the size limit cannot be what fails.
         for (int i = 0; i < 11; ++i) d.references.push_back(file_reference(folder.path() / "small.png", "image", 1));
       },
       "Wan 3.0 最多支持 10 张图片、5 个视频、5 个音频。"},
      {"one 21 MB image",
       [&](auto& d) { d.references.push_back(file_reference(folder.path() / "big.png", "image", 21 * 1048576ull)); },
       "Wan 3.0 素材超限：图片 20 MB、视频 100 MB、音频 15 MB。"},
      {"a 16 MB file counted as an image is fine",
       [&](auto& d) { d.references.push_back(file_reference(folder.path() / "mid.png", "image", 16 * 1048576ull)); },
       ""},
      {"other kinds are not counted",
       [&](auto& d) {
         // No such file exists, so acceptance shows that an unlisted kind is skipped before its
         // size is read, besides not being counted.
         for (int i = 0; i < 12; ++i) d.references.push_back(file_reference(folder.path() / "doc", "document", 0));
       },
       ""},
  };
  for (const auto& c : cases) {
    // A fresh draft for each case keeps one change from leaking into the next.
    GenerationDraft draft = wan_draft();
    c.change(draft);
    const Status status = wan_video::validate(draft);
    // Success is mapped to the empty string, so accepted and refused cases share one comparison
    // and `c.name` tells which row failed.
    EXPECT_EQ(status ? std::string() : std::string(status.error().message()), c.expected) << c.name;
  }
}

TEST(WanVideo, MissingReferenceFileIsAFileFailure) {
  GenerationDraft draft = wan_draft();
  draft.references.push_back(file_reference("/nonexistent/velmora/a.mp4", "video", 0));
  const Status status = wan_video::validate(draft);
  ASSERT_FALSE(status);
  // The kind is checked instead of the text, since the message for a file failure comes from the
  // system error.
  EXPECT_EQ(status.error().kind(), AppError::Kind::File);
}

TEST(WanVideo, BodyGroupsUrlsByKindAndKeepsThePromptAsTyped) {
  GenerationDraft draft = wan_draft();
  draft.parameters.generateAudio = true;
  draft.parameters.seed = 7;
  draft.parameters.seconds = "+05";
  draft.parameters.wanLinkUrl = " https://example.com/page ";
  // The kinds are interleaved on purpose: i1 and i2 must end up together and in upload order
  // although audio and video stand between them.
  const std::vector<UploadedReference> uploads = {
      {of_kind("image"), "https://cdn/i1"}, {of_kind("audio"), "https://cdn/a1"},
      {of_kind("video"), "https://cdn/v1"}, {of_kind("image"), "https://cdn/i2"}};
  // Model and link lose their padding and the resolution is uppercased, while the prompt and "+05"
  // stay as typed.
  EXPECT_EQ(write_json(with_sorted_keys(wan_video::request_body(" wan-3.0-r2v ", draft, uploads))),
            R"({"images":["https://cdn/i1","https://cdn/i2"],"metadata":{"audio_urls":["https://cdn/a1"],)"
            R"("generate_audio":true,"link_url":"https://example.com/page","ratio":"16:9","resolution":"720P",)"
            R"("seed":7,"video_url":["https://cdn/v1"]},"model":"wan-3.0-r2v","prompt":"@猫 在跳舞","seconds":"+05"})");

  GenerationDraft automatic = wan_draft();
  automatic.parameters.seconds = "-1";
  // With seed -1, no links and no uploads, the optional keys disappear, and the automatic length
  // shows up as `duration` with no `seconds` beside it.
  EXPECT_EQ(write_json(with_sorted_keys(wan_video::request_body("wan-3.0-r2v", automatic, {}))),
            R"({"metadata":{"duration":-1,"generate_audio":false,"ratio":"16:9","resolution":"720P"},)"
            R"("model":"wan-3.0-r2v","prompt":"@猫 在跳舞"})");
}

}  // namespace
}  // namespace velmora
