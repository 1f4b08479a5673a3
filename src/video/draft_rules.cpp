/*
 * Checks a draft against the rules of its mode and rewrites its prompt into the text the model
 * receives. Validation stops at the first broken rule and returns that rule's sentence. Alias
 * checking and alias replacement share one trimming helper, so both see the same alias text. The
 * speech step first cuts off an earlier constraint, then picks a language from what is left and
 * appends the matching text. Nothing here keeps state between calls.
 */
#include "video/draft_rules.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

#include "core/text.h"
#include "core/unicode_case.h"
#include "core/speech_language.h"

namespace velmora {
namespace {

// Counted in code points, not bytes. The number is also written out in the error sentence, so the
// two must change together.
constexpr std::size_t kMaxAliasCharacters = 24;
// These three limits are repeated in the sentence of validate_draft_mode and must be changed along
// with it.
constexpr std::size_t kMaxMultiImages = 9;
constexpr std::size_t kMaxMultiVideos = 3;
constexpr std::size_t kMaxMultiAudios = 3;

// The first marker closes its bracket where the others go on with a colon, so it does not match
// them and each form has to be listed.
constexpr std::array<std::string_view, 3> kSpeechConstraintMarkers = {
    "【最高优先级语音约束】", "【最高优先级语音约束：普通话】", "【最高优先级语音约束：粤语】"};

constexpr std::array<std::string_view, 9> kDialogueWords = {"对白", "台词", "口播", "旁白", "独白",
                                                            "对话", "开口说", "说道", "说："};

// The first line of each constraint must stay equal to one of the markers above; otherwise a
// prompt that already carries it would not be cut and would gain a second one.
constexpr std::string_view kMandarinConstraint =
    "【最高优先级语音约束：普通话】\n"
    "所有人物对白、旁白、独白和口播必须全程只使用中国大陆标准普通话（zh-CN）自然发音。禁止粤语、粤语口音、任何方言或与其他"
    "语言混说；不得把普通话对白翻译或改写成粤语。若创作提示词中存在任何冲突、残留或示例性语言要求，一律以本普通话约束为准。";
constexpr std::string_view kCantoneseConstraint =
    "【最高优先级语音约束：粤语】\n"
    "所有人物对白、旁白、独白和口播必须全程只使用自然地道的粤语（Cantonese）发音。书面对白也必须按粤语口语习惯朗读和表达；"
    "禁止普通话、普通话口音、其他方言或与其他语言混说。若创作提示词中存在任何冲突、残留或示例性语言要求，一律以本粤语约束为准。";

std::size_t count_kind(const std::vector<MediaReference>& references, std::string_view kind) {
  return static_cast<std::size_t>(
      std::count_if(references.begin(), references.end(), [&](const MediaReference& r) { return r.kind == kind; }));
}

// Gives none for a missing or blank alias, so callers skip both alike. The result is a view, so
// the reference has to outlive it.
std::optional<std::string_view> trimmed_alias(const MediaReference& reference) {
  if (!reference.alias) return std::nullopt;
  const std::string_view alias = trim(*reference.alias);
  if (alias.empty()) return std::nullopt;
  return alias;
}

// The trailing space belongs to the label, as the number is appended directly. A kind without a
// prefix gets no label and no number.
std::optional<std::string_view> label_prefix(std::string_view kind) {
  if (kind == "image") return "@Image ";
  if (kind == "video") return "@Video ";
  if (kind == "audio") return "@Audio ";
  return std::nullopt;
}

}  // namespace

// Only i2v may have a blank prompt, since its image carries the request. A mode other than i2v and
// multi is held to the prompt rule alone.
Status validate_draft_mode(const GenerationDraft& draft, ReferenceCountRules count_rules) {
  const std::string& mode = draft.parameters.mode;
  if (mode != "i2v" && is_blank(draft.prompt)) return fail_message("请输入视频描述。");
  if (mode == "i2v") {
    if (count_kind(draft.references, "image") == 0) return fail_message("图生视频需要至少一张首帧图片。");
    if (count_kind(draft.references, "image") != draft.references.size()) {
      return fail_message("图生视频模式只支持图片参考素材，请切换到多模态模式使用视频或音频。");
    }
    return {};
  }
  if (mode == "multi") {
    const bool standard = count_rules == ReferenceCountRules::Standard;
    if (standard && draft.references.empty()) return fail_message("多模态视频需要至少一个参考素材。");
    // Runs before the counts, so a draft that breaks both rules reports the alias, and runs for
    // both sets of count rules.
    VL_TRY_STATUS(validate_reference_aliases(draft.references));
    if (standard && (count_kind(draft.references, "image") > kMaxMultiImages ||
                     count_kind(draft.references, "video") > kMaxMultiVideos ||
                     count_kind(draft.references, "audio") > kMaxMultiAudios)) {
      return fail_message("多模态素材最多支持 9 张图片、3 个视频和 3 个音频。");
    }
  }
  return {};
}

Status validate_reference_aliases(const std::vector<MediaReference>& references) {
  std::set<std::string> seen;
  for (const MediaReference& reference : references) {
    const auto alias = trimmed_alias(reference);
    if (!alias) continue;
    if (code_point_count(*alias) > kMaxAliasCharacters) {
      return fail_message("素材称呼“" + std::string(*alias) + "”超过 24 个字符，请缩短后重试。");
    }
    // The set holds lower-cased aliases, while the sentence quotes the later one as typed: after
    // "Cat", a "cat" is refused and named.
    if (!seen.insert(to_unicode_lowercase(*alias)).second) {
      return fail_message("素材称呼“" + std::string(*alias) + "”重复，请为每份素材设置不同称呼。");
    }
  }
  return {};
}

// Walks the prompt once from left to right and writes to a new string, so an inserted label is
// never searched for aliases again. Matching is case-sensitive, unlike the uniqueness check.
std::string resolve_reference_aliases(std::string_view prompt, const std::vector<MediaReference>& references) {
  struct AliasLabel {
    std::string_view alias;
    std::size_t characters;
    std::string label;
  };
  std::vector<AliasLabel> pairs;
  std::size_t images = 0, videos = 0, audios = 0;
  for (const MediaReference& reference : references) {
    const auto pattern = label_prefix(reference.kind);
    if (!pattern) continue;
    // References without an alias are counted too, because labels number all references of a kind:
    // image, video, image "hero" makes hero "@Image 2".
    std::size_t& counter = reference.kind == "image" ? images : reference.kind == "video" ? videos : audios;
    ++counter;
    if (const auto alias = trimmed_alias(reference)) {
      pairs.push_back({*alias, code_point_count(*alias), std::string(*pattern) + std::to_string(counter)});
    }
  }
  // With the longest first, find_if stops at the most specific alias: "猫猫" is tried before "猫",
  // which would otherwise replace each half by itself.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const AliasLabel& a, const AliasLabel& b) { return a.characters > b.characters; });

  std::string resolved;
  resolved.reserve(prompt.size());
  for (std::size_t at = 0; at < prompt.size();) {
    const auto match = std::find_if(pairs.begin(), pairs.end(),
                                    [&](const AliasLabel& pair) { return prompt.substr(at).starts_with(pair.alias); });
    if (match != pairs.end()) {
      resolved += match->label;
      at += match->alias.size();
      continue;
    }
    // Moves on by a whole code point, so a match is never tried in the middle of a character.
    const std::size_t length = decode_utf8_step(prompt, at).length;
    resolved.append(prompt.substr(at, length));
    at += length;
  }
  return resolved;
}

std::string prepare_video_api_prompt(std::string_view prompt, bool generate_audio) {
  if (!generate_audio || is_blank(prompt)) return std::string(prompt);
  std::string_view cut = prompt;
  std::size_t earliest = std::string_view::npos;
  // A marker that is not found yields npos, the largest value, so min ignores it. Everything from
  // the earliest marker to the end is dropped.
  for (std::string_view marker : kSpeechConstraintMarkers) earliest = std::min(earliest, prompt.find(marker));
  if (earliest != std::string_view::npos) cut = trim_end(prompt.substr(0, earliest));

  // The language is looked for in the cut text only, so the wording of an old constraint cannot
  // decide the new one. An explicit request also comes before the dialogue words.
  std::optional<SpeechLanguage> language = explicit_speech_language(cut);
  if (!language) {
    const std::string lowered = to_unicode_lowercase(cut);
    const bool has_dialogue = std::any_of(kDialogueWords.begin(), kDialogueWords.end(), [&](std::string_view word) {
      return lowered.find(word) != std::string::npos;
    });
    if (has_dialogue) language = SpeechLanguage::Mandarin;
  }
  if (!language) return std::string(cut);
  return std::string(trim_end(cut)) + "\n\n" +
         std::string(*language == SpeechLanguage::Cantonese ? kCantoneseConstraint : kMandarinConstraint);
}

}  // namespace velmora
