#pragma once

// Rewriting a user's video or image prompt with a chat model, following the optimisation template the user
// picked. For video prompts the language of the spoken lines is pinned: when the template or the prompt asks for
// Mandarin or Cantonese dialogue, the model is told so with top priority and its answer is made to carry exactly
// one canonical dialogue-language line. Without a usable service the user still gets an answer: the prompt with
// a fixed quality sentence.

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/speech_language.h"
#include "text/text_access.h"

namespace velmora {

enum class OptimizationKind { Video, Image };

// "image" exactly selects the image kind; anything else, or nothing, the video kind.
OptimizationKind optimization_kind_named(const std::optional<std::string>& name);

// The user message: the template with every "{{prompt}}" replaced by the prompt, or, for a template without the
// placeholder, the template followed by the prompt under its own heading. Both are trimmed first.
std::string render_prompt_optimization_request(std::string_view template_content, std::string_view prompt);

// The language a video optimisation pins: a language word in the template's name first (the later one wins, no
// negation is understood there), then what the template's text asks for, then what the prompt asks for.
std::optional<SpeechLanguage> named_optimization_speech_language(std::string_view template_name,
                                                                 std::string_view template_content,
                                                                 std::string_view prompt);

// The answer with the other language's canonical line (and the short opposite lines) turned into the target's
// canonical line, and that line appended after a blank line when the answer still lacks it.
std::string canonicalize_optimized_language(std::string_view text, SpeechLanguage language);

// The trimmed prompt without its closing exclamation marks and full stops, inside the kind's quality sentence.
std::string fallback_optimized_prompt(std::string_view prompt, OptimizationKind kind);

struct PromptOptimizationRequest {
  std::string prompt;
  std::string templateContent;
  std::string templateName;
  std::optional<std::string> modelRecordId;
  OptimizationKind kind = OptimizationKind::Video;
};

// The optimised prompt. A missing model, address or key answers the local fallback instead of failing; when it
// is the key (or the keychain) that failed, the reason goes to standard error so a broken keychain is not hidden.
Result<std::string> optimize_prompt(const TextModelAccess& access, const PromptOptimizationRequest& request);

}  // namespace velmora
