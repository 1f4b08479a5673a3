#pragma once

// The texts of reverse analysis: the user's frame and rewrite templates filled in, and the fixed texts of the
// one-shot reverse command.

#include <string>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velmora {

// "{{index}}" (counted from 1), "{{total}}" and "{{timestamp}}" (two decimals) replaced in the trimmed template;
// a template without any of them gets a closing line naming the frame instead.
std::string render_reverse_visual_prompt(std::string_view template_text, std::uint64_t frame_index, std::uint64_t total,
                                         double timestamp);

// "{{visual_prompts}}" (the numbered frame prompts) and then "{{transcript}}" replaced in the trimmed template;
// a template without either gets both appended under their own headings.
std::string render_reverse_rewrite_prompt(std::string_view template_text, std::string_view transcript,
                                          const std::vector<std::string>& visual_prompts);

// The one-shot command's texts.
std::string reverse_analysis_instruction(std::string_view transcript);
std::string reverse_frame_label(double timestamp);
std::string_view reverse_rewrite_system_text();
std::string reverse_rewrite_user_text(std::string_view transcript, std::string_view analysis);

}  // namespace velmora
