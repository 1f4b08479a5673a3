/*
 * Pins the shape of the built prompt, its refusals and its length, along with the image count of
 * each action. Expected wording is written out here rather than taken from the implementation, so
 * a change to the prompt text has to be made in both places.
 */
#include "image_library/layer_ai.h"

#include <gtest/gtest.h>

#include "core/text.h"

namespace velmora {
namespace {

// Text after the last newline is kept even when empty, so n newlines give n + 1 lines: "a\n" gives
// "a" and "".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

// Repeats a whole string because std::string(n, c) repeats a single byte, which cannot stand for a
// Chinese character.
std::string repeated(std::string_view unit, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

constexpr std::string_view kFirstLine =
    "你是专业局部图像编辑师。图1是待编辑原图；图2是与图1精确对齐的黑白区域图：白色可编辑，黑色必须保持不变。";

TEST(LayerAiPrompt, FourLinesWithTheTemplateAndTheTrimmedText) {
  const std::string erase = layer_ai::prompt(LayerAiAction::Erase, "   ", "").value();
  const auto lines = lines_of(erase);
  // An assertion that stops the test, since the lines are indexed right after it.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], kFirstLine);  // no guide paragraph outside a sketch
  EXPECT_TRUE(lines[1].starts_with("彻底消除白色选区内的目标物体"));
  EXPECT_EQ(lines[2], "用户要求：");
  EXPECT_TRUE(lines[3].starts_with("仅输出一张编辑后的完整图1。"));

  // Blanks around the text and the template are dropped, and a template that is not blank replaces
  // the default.
  const auto modify = lines_of(layer_ai::prompt(LayerAiAction::Modify, " 换成红色外套 ", "  自定义模板  ").value());
  EXPECT_EQ(modify[0], kFirstLine);
  EXPECT_EQ(modify[1], "自定义模板");
  EXPECT_EQ(modify[2], "用户要求：换成红色外套");

  // The doodle guide continues the first line, so the template is still the second.
  const auto sketch = lines_of(layer_ai::prompt(LayerAiAction::Sketch, "一只猫", "").value());
  EXPECT_TRUE(sketch[0].starts_with(std::string(kFirstLine) + "图3为同一原图叠加用户涂鸦的引导图。"));
  EXPECT_TRUE(sketch[1].starts_with("将图3的粗略涂鸦作为结构和位置引导"));
}

TEST(LayerAiPrompt, RefusalsAndLimitsCountCharacters) {
  struct Case {
    LayerAiAction action;
    std::string text;
    std::string stored_template;
    std::string refusal;  // empty: accepted
  };
  // One message covers both limits, so the rows do not tell which of the two was exceeded.
  const std::string too_long = "局部编辑描述最多 500 字，后台模板最多 1000 字。";
  const Case cases[] = {
      {LayerAiAction::Modify, "   ", "", "请输入想要修改或生成的内容。"},
      {LayerAiAction::Sketch, "", "", "请输入想要修改或生成的内容。"},
      {LayerAiAction::Erase, repeated("字", 500), "", ""},
      {LayerAiAction::Erase, repeated("字", 501), "", too_long},
      {LayerAiAction::Erase, "", repeated("模", 1000), ""},
      {LayerAiAction::Erase, "", repeated("模", 1001), too_long},
      {LayerAiAction::Erase, "", std::string(1001, ' '), too_long},  // blank, but measured as stored
  };
  for (const Case& c : cases) {
    const auto built = layer_ai::prompt(c.action, c.text, c.stored_template);
    if (c.refusal.empty()) {
      EXPECT_TRUE(built) << c.text.size();
    } else {
      // Stops the test here, because error() may not be asked of a success.
      ASSERT_FALSE(built);
      EXPECT_EQ(app_error_text(built.error()), c.refusal);
    }
  }
}

TEST(LayerAiPrompt, TheBuiltPromptAlwaysFitsTheProcessingLimits) {
  // With a one-character template and no text, 154 of the 155 characters belong to the fixed
  // frame.
  EXPECT_EQ(code_point_count(layer_ai::prompt(LayerAiAction::Erase, "", "x").value()), 155u);
  // The longest case: 154 for the frame, 500 for the text, 1000 for the template and the remaining
  // 289 for the doodle guide. The total stays below the 2000 that process_reference_image accepts,
  // so lengthening the fixed texts uses up that margin.
  EXPECT_EQ(code_point_count(
                layer_ai::prompt(LayerAiAction::Sketch, repeated("字", 500), repeated("模", 1000)).value()),
            1943u);
  EXPECT_EQ(layer_ai::reference_count(LayerAiAction::Erase), 2u);
  EXPECT_EQ(layer_ai::reference_count(LayerAiAction::Modify), 2u);
  EXPECT_EQ(layer_ai::reference_count(LayerAiAction::Sketch), 3u);
}

}  // namespace
}  // namespace velmora
