/*
 * Checks the path an upload part takes before anything is written: the judgement of its head, the
 * reading of its query and its joining to the parts before. The functions are called directly, so
 * no web view or server is needed. In the joining tests one assembly carries state from call to
 * call, so the order of the `add` calls is part of each test.
 */
#include "shell/composite_upload.h"

#include <gtest/gtest.h>

#include "image_library/canvas_composite.h"

namespace velmora {
namespace {

TEST(CompositeUpload, OnlyThePagesOwnPngRequestsAreTaken) {
  struct Case {
    CompositeUploadHead head;
    // The expected status; none means the head is accepted.
    std::optional<unsigned> refused;
  };
  const Case cases[] = {
      // WebKit sends no Origin with the page's own requests to its scheme; the Referer names the page.
      {{"/composites", "", "image/png", "velmora://app/"}, std::nullopt},
      {{"/composites", "velmora://app", "IMAGE/PNG; foo=1", ""}, std::nullopt},
      {{"/composites", "https://evil.example", "image/png", "velmora://app/"}, 403},
      {{"/composites", "null", "image/png", "velmora://app/"}, 403},
      {{"/composites", "", "image/png", "https://evil.example/"}, 403},
      {{"/composites", "", "image/png", ""}, 403},
      {{"/composites", "", "image/png", "velmora://app.evil/"}, 403},
      {{"/composites/x", "velmora://app", "image/png", ""}, 404},
      {{"/composites", "velmora://app", "image/jpeg", ""}, 415},
      {{"/composites", "velmora://app", "", ""}, 415},
  };
  for (const Case& c : cases) {
    const auto refusal = judge_composite_upload(c.head);
    EXPECT_EQ(refusal ? std::optional(refusal->status) : std::nullopt, c.refused)
        << c.head.path << " " << c.head.origin << " " << c.head.content_type << " " << c.head.referer;
  }
  EXPECT_EQ(judge_composite_upload({"/composites", "velmora://app", "image/webp", ""})->text, "合成结果必须是 PNG 图片。");
}

TEST(CompositeUpload, ThePartIsReadFromTheQuery) {
  // The name holds an encoded "&" (%26), so the query must be split before it is decoded; the
  // other way round the name would end at "a".
  const auto part = composite_part_of("velmora://app/composites?name=%E5%9B%BE%E5%B1%82%20a%26b&upload=u1&offset=8&total=20");
  ASSERT_TRUE(part);
  EXPECT_EQ(part->name, "图层 a&b");
  EXPECT_EQ(part->upload, "u1");
  EXPECT_EQ(part->offset, 8u);
  EXPECT_EQ(part->total, 20u);
  // In turn: no total, no upload id, a negative offset, trailing text after a number, and no query
  // at all.
  for (const char* uri : {"velmora://app/composites?name=a&upload=u&offset=0", "velmora://app/composites?name=a&offset=0&total=3",
                          "velmora://app/composites?name=a&upload=u&offset=-1&total=3",
                          "velmora://app/composites?name=a&upload=u&offset=0&total=3x", "velmora://app/composites"}) {
    EXPECT_FALSE(composite_part_of(uri)) << uri;
  }
}

CompositePart part(std::string upload, std::uint64_t offset, std::uint64_t total) {
  return CompositePart{std::move(upload), "n", offset, total};
}

// Two composites arrive interleaved and must not mix. For "a" the offsets follow the bytes held,
// 0, 3 and 5, and 5 + 2 reaches the total of 7.
TEST(CompositeUpload, PartsJoinInOrderIntoTheWholeComposite) {
  CompositeAssembly assembly;
  EXPECT_EQ(assembly.add(part("a", 0, 7), "abc").value(), std::nullopt);
  EXPECT_EQ(assembly.add(part("b", 0, 2), "xy").value(), std::optional<std::string>("xy"));
  EXPECT_EQ(assembly.add(part("a", 3, 7), "de").value(), std::nullopt);
  EXPECT_EQ(assembly.add(part("a", 5, 7), "fg").value(), std::optional<std::string>("abcdefg"));
  // Done with: the same id starts a new composite.
  EXPECT_EQ(assembly.add(part("a", 0, 1), "z").value(), std::optional<std::string>("z"));
}

TEST(CompositeUpload, APartOutOfStepOrPastTheCapDropsTheComposite) {
  CompositeAssembly assembly;
  ASSERT_TRUE(assembly.add(part("a", 0, 6), "ab"));
  EXPECT_EQ(app_error_text(assembly.add(part("a", 4, 6), "cd").error()), "合成图片数据格式无效。");  // a gap
  // Offset 2 would follow the two bytes sent first, so this fails only because the refusal above
  // discarded them.
  EXPECT_FALSE(assembly.add(part("a", 2, 6), "cd"));  // the composite is gone

  ASSERT_TRUE(assembly.add(part("b", 0, 4), "ab"));
  EXPECT_FALSE(assembly.add(part("b", 0, 4), "ab"));  // a repeat
  ASSERT_TRUE(assembly.add(part("c", 0, 4), "ab"));
  // The offset is right, but 2 + 3 bytes exceed the total of 4.
  EXPECT_EQ(app_error_text(assembly.add(part("c", 2, 4), "cde").error()), "合成图片为空或超过 32MB。");  // past the total

  for (std::uint64_t total : {std::uint64_t{0}, std::uint64_t{kMaxCompositeBytes} + 1}) {
    EXPECT_EQ(app_error_text(assembly.add(part("d", 0, total), "").error()), "合成图片为空或超过 32MB。") << total;
  }
  // Exactly the cap still passes, here as one part.
  EXPECT_EQ(assembly.add(part("e", 0, kMaxCompositeBytes), std::string(kMaxCompositeBytes, 'x')).value()->size(),
            kMaxCompositeBytes);
}

TEST(CompositeUpload, OnlyTheNewestUnfinishedCompositesAreKept) {
  CompositeAssembly assembly;
  // Starts one composite more than is kept, so the last one pushes out "u0".
  for (std::size_t at = 0; at <= CompositeAssembly::kKeptUploads; ++at) {
    ASSERT_TRUE(assembly.add(part("u" + std::to_string(at), 0, 2), "a"));
  }
  EXPECT_FALSE(assembly.add(part("u0", 1, 2), "b"));  // the oldest was dropped
  EXPECT_EQ(assembly.add(part("u1", 1, 2), "b").value(), std::optional<std::string>("ab"));
}

}  // namespace
}  // namespace velmora
