#pragma once

// Which spoken language a Chinese prompt explicitly asks for: Mandarin, Cantonese or neither. Used to pick the
// speech constraint added to video prompts and the language of a prompt optimisation. Explicit dialogue-language
// lines outrank loose phrases, negated phrases never count as a request, and of two languages named at the
// same rank the one named last wins.

#include <optional>
#include <span>
#include <string_view>

namespace velmora {

enum class SpeechLanguage { Mandarin, Cantonese };

// The largest byte offset at which any of the phrases occurs in the text, none when none occurs.
std::optional<std::size_t> latest_pattern_index(std::string_view text, std::span<const std::string_view> phrases);

std::optional<SpeechLanguage> explicit_speech_language(std::string_view text);

}  // namespace velmora
