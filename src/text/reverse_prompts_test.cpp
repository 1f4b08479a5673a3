/*
 * Compares the rendered prompts with their full expected text, down to line breaks and
 * punctuation, so that a change in wording shows up here. Tables cover templates with all, some or
 * no placeholders. A separate test switches the process to a locale with decimal commas, which is
 * global state and has to be put back before anything can end the test early.
 */
#include "text/reverse_prompts.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/scoped_environment.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

TEST(ReverseVisualPrompt, FillsPlaceholdersOrNamesTheFrame) {
  struct Case {
    std::string_view template_text;
    std::uint64_t index;
    std::uint64_t total;
    double timestamp;
    std::string_view expected;
  };
  // Indexes count from 0, so 0 of 1 reads "1/1" and 2 of 10 reads "3 / 10". A placeholder used
  // twice is filled twice, and 1.236 shows rounding rather than cutting.
  const Case cases[] = {
      {"第{{index}}/{{total}}", 0, 1, 0, "第1/1"},
      {" 描述画面 ", 2, 10, 4.5, "描述画面\n\n当前为第 3 / 10 张关键帧，时间点 4.50 秒。"},
      {"第{{index}}张", 4, 9, 1, "第5张"},  // one placeholder is enough: no closing line
      {"{{timestamp}}s，{{timestamp}}s", 0, 1, 12, "12.00s，12.00s"},
      {"{{timestamp}}", 0, 1, 1.236, "1.24"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render_reverse_visual_prompt(c.template_text, c.index, c.total, c.timestamp), c.expected) << c.template_text;
  }
}

TEST(ReverseVisualPrompt, TimesKeepTheirDecimalPointUnderACommaLocale) {
  // A German locale, built for this test from the system's locale sources, as GTK would set it from the
  // user's environment.
  const testing::TempFolder locales("velmora-locales");
  // The locale goes into the temporary folder, so nothing is installed on the system.
  const std::string built = "localedef -i de_DE -f UTF-8 '" + (locales.path() / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  if (std::system(built.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE here";
  // LOCPATH tells the C library to look for locales in that folder, so it must be set before
  // setlocale.
  const testing::ScopedEnvironment locale_path("LOCPATH", locales.path().string());
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "the de_DE locale does not load";
  char probe[16];
  // snprintf follows the locale, so its output shows whether the comma setting took effect.
  std::snprintf(probe, sizeof probe, "%.2f", 4.5);
  const std::string comma_probe = probe;
  const std::string prompt = render_reverse_visual_prompt(" 描述画面 ", 2, 10, 4.5);
  const std::string label = reverse_frame_label(4.5);
  // Both texts are already made, so the locale goes back before the checks; a failed ASSERT would
  // otherwise return with it still set for later tests.
  std::setlocale(LC_ALL, "C");
  ASSERT_EQ(comma_probe, "4,50");  // the locale really writes decimal commas
  EXPECT_EQ(prompt, "描述画面\n\n当前为第 3 / 10 张关键帧，时间点 4.50 秒。");
  EXPECT_EQ(label, "\n\n【关键帧 4.50 秒】");
}

TEST(ReverseRewritePrompt, NumbersFramePromptsAndFallsBackToHeadings) {
  const std::vector<std::string> two = {"  海边日落 ", "人物转身"};
  struct Case {
    std::string_view template_text;
    std::string_view transcript;
    std::vector<std::string> prompts;
    std::string_view expected;
  };
  // The blank-transcript case also shows that frame prompts are dropped when the template names
  // the transcript alone. The prompt " " leaves a bare numbered heading.
  const Case cases[] = {
      {"画面：{{visual_prompts}}\n台词：{{transcript}}", " 你好 ", two,
       "画面：【画面 1】\n海边日落\n\n【画面 2】\n人物转身\n台词：你好"},
      {"台词：{{transcript}}", "  ", two, "台词：（未识别到清晰台词）"},
      {" 重写脚本 ", "你好", two,
       "重写脚本\n\n【逐帧画面提示词】\n【画面 1】\n海边日落\n\n【画面 2】\n人物转身\n\n【原始台词】\n你好"},
      {"{{visual_prompts}}", "", {" "}, "【画面 1】\n"},
      // The transcript is filled in after the frame prompts, so one written inside a frame prompt is filled too.
      {"{{visual_prompts}}", "你好", {"说 {{transcript}}"}, "【画面 1】\n说 你好"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render_reverse_rewrite_prompt(c.template_text, c.transcript, c.prompts), c.expected) << c.template_text;
  }
}

// Only the end of the long instruction is compared, where the transcript or its replacement
// stands. 3.456 is labelled 3.46, by the same rounding as in the frame prompts.
TEST(ReverseOneShotTexts, NameMissingSpeechAndLabelFrames) {
  EXPECT_TRUE(reverse_analysis_instruction("").ends_with("视频原始台词如下：（未识别到语音台词）"));
  EXPECT_TRUE(reverse_analysis_instruction("你好").ends_with("视频原始台词如下：你好"));
  EXPECT_EQ(reverse_frame_label(0), "\n\n【关键帧 0.00 秒】");
  EXPECT_EQ(reverse_frame_label(3.456), "\n\n【关键帧 3.46 秒】");
  EXPECT_EQ(reverse_rewrite_user_text("", "分析"), "原始台词：（无）\n\n逐帧分析：\n分析");
}

}  // namespace
}  // namespace velmora
