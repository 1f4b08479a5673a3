/*
 * Builds the Chinese texts sent for reverse analysis, either from the user's templates or from
 * fixed wording. The two template functions trim, substitute placeholders one after another, and
 * compare the result with the trimmed template; if nothing changed, they append the data so that
 * it still reaches the model. The one-shot functions join fixed sentences with their arguments.
 * Nothing here keeps state or reports errors.
 */
#include "text/reverse_prompts.h"

#include <charconv>
#include <string>
#include <system_error>
#include <initializer_list>

#include "core/text.h"

namespace velmora {
namespace {

// Always with a decimal point, whatever locale the process runs under ("4.50", never "4,50").
std::string two_decimals(double value) {
  char text[64];
  // Rounds to two places, so 1.236 gives "1.24". A value too long for the buffer gives an empty
  // string.
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  return std::string(text, written.ec == std::errc() ? written.ptr : text);
}

// The pieces are views, so temporaries such as std::to_string results must be made within the same
// call expression, where they live until it ends.
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces) text += piece;
  return text;
}

// Numbers count from 1, and a blank prompt keeps its heading, so later frames keep their numbers.
std::string numbered_visual_prompts(const std::vector<std::string>& visual_prompts) {
  std::string blocks;
  for (std::size_t at = 0; at < visual_prompts.size(); ++at) {
    if (at > 0) blocks += "\n\n";
    blocks += joined({"【画面 ", std::to_string(at + 1), "】\n", trim(visual_prompts[at])});
  }
  return blocks;
}

}  // namespace

std::string render_reverse_visual_prompt(std::string_view template_text, std::uint64_t frame_index, std::uint64_t total,
                                         double timestamp) {
  const std::string_view trimmed = trim(template_text);
  // Callers count frames from 0 and the text counts from 1: index 2 is written as "3".
  const std::string number = std::to_string(frame_index + 1);
  std::string prompt = replace_all(trimmed, "{{index}}", number);
  prompt = replace_all(prompt, "{{total}}", std::to_string(total));
  prompt = replace_all(prompt, "{{timestamp}}", two_decimals(timestamp));
  // Any placeholder is replaced by digits and so changes the text; equality means the template had
  // none.
  if (prompt != trimmed) return prompt;
  return joined({trimmed, "\n\n当前为第 ", number, " / ", std::to_string(total), " 张关键帧，时间点 ", two_decimals(timestamp), " 秒。"});
}

std::string render_reverse_rewrite_prompt(std::string_view template_text, std::string_view transcript,
                                          const std::vector<std::string>& visual_prompts) {
  const std::string_view trimmed = trim(template_text);
  const std::string numbered = numbered_visual_prompts(visual_prompts);
  const std::string_view trimmed_transcript = trim(transcript);
  // Blank counts as missing here because the transcript is trimmed first.
  const std::string_view transcript_text = trimmed_transcript.empty() ? "（未识别到清晰台词）" : trimmed_transcript;
  // In this order: a "{{transcript}}" written inside a frame prompt is filled in as well.
  std::string prompt = replace_all(trimmed, "{{visual_prompts}}", numbered);
  prompt = replace_all(prompt, "{{transcript}}", transcript_text);
  // One placeholder is enough to skip the appended headings: a template with "{{transcript}}"
  // alone leaves the frame prompts out.
  if (prompt != trimmed) return prompt;
  return joined({trimmed, "\n\n【逐帧画面提示词】\n", numbered, "\n\n【原始台词】\n", transcript_text});
}

std::string reverse_analysis_instruction(std::string_view transcript) {
  return joined({"你是专业的视频导演和视频生成提示词分析师。下面提供了同一个视频的关键帧，时间点已经标注。请逐帧分析并按时间顺序输出结构化结果。"
                 "必须识别人物、场景、动作、镜头景别、机位、运镜、光线、色彩、风格、转场、环境声音和画面字幕；不要臆造关键事实。视频原始台词如下：",
                 transcript.empty() ? std::string_view("（未识别到语音台词）") : transcript});
}

std::string reverse_frame_label(double timestamp) { return joined({"\n\n【关键帧 ", two_decimals(timestamp), " 秒】"}); }

// The view points at a string literal, so it stays valid for the whole run.
std::string_view reverse_rewrite_system_text() {
  return "你是专业的视频脚本导演。只输出最终可用于 AI 视频生成的完整中文视频脚本，不要解释分析过程。必须保留原始台词，不得擅自新增对白；"
         "按时间顺序整合画面、动作、镜头、运镜、声音、字幕和转场，保证脚本流畅且适合视频总时长。";
}

// An empty transcript is marked as absent, while an empty analysis just leaves its heading with
// nothing below.
std::string reverse_rewrite_user_text(std::string_view transcript, std::string_view analysis) {
  return joined({"原始台词：", transcript.empty() ? std::string_view("（无）") : transcript, "\n\n逐帧分析：\n", analysis});
}

}  // namespace velmora
