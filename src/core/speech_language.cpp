/*
 * Finds the requested language by comparing byte offsets of known phrases in the lowercased text.
 * Explicit dialogue lines are searched first and settle the answer if any is present; otherwise
 * negated phrases are deleted and the loose phrases are compared by their last position.
 */
#include "core/speech_language.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/text.h"
#include "core/unicode_case.h"

namespace velmora {
namespace {

// Each line is listed with the full-width and the ASCII colon, because matching is by exact bytes.
constexpr std::array<std::string_view, 4> kMandarinLines = {
    "对白语言：中国大陆标准普通话", "对白语言:中国大陆标准普通话", "对白语言：普通话", "对白语言:普通话"};
constexpr std::array<std::string_view, 4> kCantoneseLines = {"对白语言：粤语", "对白语言:粤语", "对白语言：广东话",
                                                             "对白语言:广东话"};

// Removed before the loose phrases are looked for, one after the other in this order.
constexpr std::array<std::string_view, 23> kNegatedPhrases = {
    "禁止使用粤语", "不得使用粤语", "不要使用粤语", "不能使用粤语", "不可使用粤语", "禁止粤语对白",
    "不要粤语对白", "不要粤语",     "不说粤语",     "不讲粤语",     "非粤语",       "禁止使用普通话",
    "不得使用普通话", "不要使用普通话", "不能使用普通话", "不可使用普通话", "禁止普通话对白", "不要普通话对白",
    "不要普通话",   "不说普通话",   "不讲普通话",   "非普通话",     "书面普通话对白"};

// The bare language name is not listed, so merely mentioning it requests nothing. Latin entries
// must be lowercase, since they are matched against lowered text.
constexpr std::array<std::string_view, 13> kMandarinPhrases = {
    "全程普通话", "使用普通话", "用普通话", "说普通话", "讲普通话", "普通话对白", "普通话口播",
    "普通话旁白", "标准普通话", "标准国语", "国语对白", "mandarin", "zh-cn"};
constexpr std::array<std::string_view, 13> kCantonesePhrases = {
    "全程粤语", "使用粤语", "用粤语", "说粤语", "讲粤语", "按粤语", "粤语方式",
    "粤语对白", "粤语口播", "粤语旁白", "自然地道的粤语", "广东话", "cantonese"};

// Cantonese when it is named at or after the last Mandarin mention, Mandarin when only that comes later.
std::optional<SpeechLanguage> later_of(std::optional<std::size_t> mandarin, std::optional<std::size_t> cantonese) {
  // In "用普通话开场，后来说粤语" the Mandarin phrase starts at byte 0 and the Cantonese one at byte 27, so
  // Cantonese is chosen.
  if (cantonese) return !mandarin || *cantonese >= *mandarin ? SpeechLanguage::Cantonese : SpeechLanguage::Mandarin;
  if (mandarin) return SpeechLanguage::Mandarin;
  return std::nullopt;
}


}  // namespace

std::optional<std::size_t> latest_pattern_index(std::string_view text, std::span<const std::string_view> phrases) {
  std::optional<std::size_t> latest;
  for (std::string_view phrase : phrases) {
    // `rfind` gives the last start of this phrase; the maximum over all phrases is kept, so list
    // order does not matter.
    const auto at = text.rfind(phrase);
    if (at != std::string_view::npos && (!latest || at > *latest)) latest = at;
  }
  return latest;
}

std::optional<SpeechLanguage> explicit_speech_language(std::string_view text) {
  std::string lowered = to_unicode_lowercase(text);
  const auto mandarin_line = latest_pattern_index(lowered, kMandarinLines);
  const auto cantonese_line = latest_pattern_index(lowered, kCantoneseLines);
  if (mandarin_line || cantonese_line) return later_of(mandarin_line, cantonese_line);

  // Longer negations must precede those they contain: deleting "不要粤语" first would leave "对白"
  // behind from "不要粤语对白". Offsets are taken only after all deletions, so both languages are
  // measured in the same string.
  for (std::string_view negation : kNegatedPhrases) lowered = replace_all(lowered, negation, "");
  return later_of(latest_pattern_index(lowered, kMandarinPhrases), latest_pattern_index(lowered, kCantonesePhrases));
}

}  // namespace velmora
