/*
 * Checks the draft rules through tables of cases, each pairing an input with the exact sentence or
 * prompt expected. Small builders make the reference lists, and message_of turns a status into
 * text so that success and failure compare the same way. The tables also fix the order of the
 * rules and the handling of characters outside ASCII.
 */
#include "video/draft_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"

namespace velmora {
namespace {

// The kind doubles as id, name and path, which is enough because the cases differ only in kind and
// alias.
MediaReference reference(std::string kind, std::optional<std::string> alias = std::nullopt) {
  MediaReference r;
  r.id = kind;
  r.name = kind;
  r.path = "/tmp/" + kind;
  // Moved last, since the three lines above still read it.
  r.kind = std::move(kind);
  r.alias = std::move(alias);
  return r;
}

std::vector<MediaReference> references_of(std::initializer_list<std::string_view> kinds) {
  std::vector<MediaReference> list;
  for (auto kind : kinds) list.push_back(reference(std::string(kind)));
  return list;
}

// The copies are identical but carry no alias, so they can exceed a count without tripping the
// duplicate rule.
std::vector<MediaReference> repeated(std::string_view kind, std::size_t count) {
  return std::vector<MediaReference>(count, reference(std::string(kind)));
}

std::vector<MediaReference> joined(std::vector<std::vector<MediaReference>> lists) {
  std::vector<MediaReference> all;
  for (auto& list : lists) all.insert(all.end(), list.begin(), list.end());
  return all;
}

// Success becomes the empty string, so an empty expected value in the tables means the draft
// passes.
std::string message_of(const Status& status) { return status ? std::string() : std::string(status.error().message()); }

TEST(DraftModeRules, FirstFailingRuleNamesItsSentence) {
  struct Case {
    std::string name;
    std::string mode;
    std::string prompt;
    std::vector<MediaReference> references;
    ReferenceCountRules rules;
    std::string expected;
  };
  const auto standard = ReferenceCountRules::Standard;
  const auto wan = ReferenceCountRules::WanReferenceModel;
  // Some rows break two rules at once to pin their order: ten images plus the aliases "A" and "a"
  // must report the alias, not the count. The blank prompt contains U+3000, the ideographic space,
  // which has to count as blank too.
  const std::vector<Case> cases = {
      {"i2v with empty prompt and an image", "i2v", "", references_of({"image"}), standard, ""},
      {"t2v with blank prompt", "t2v", " \u3000", {}, standard, "请输入视频描述。"},
      {"unknown mode with blank prompt", "x", "", {}, standard, "请输入视频描述。"},
      {"t2v with references of any kind", "t2v", "p", references_of({"video", "audio"}), standard, ""},
      {"i2v with a video and no image", "i2v", "p", references_of({"video"}), standard, "图生视频需要至少一张首帧图片。"},
      {"i2v with an image and an audio", "i2v", "p", references_of({"image", "audio"}), standard,
       "图生视频模式只支持图片参考素材，请切换到多模态模式使用视频或音频。"},
      {"multi without references", "multi", "p", {}, standard, "多模态视频需要至少一个参考素材。"},
      {"multi Wan without references", "multi", "p", {}, wan, ""},
      {"multi 9/3/3", "multi", "p", joined({repeated("image", 9), repeated("video", 3), repeated("audio", 3)}),
       standard, ""},
      {"multi tenth image", "multi", "p", repeated("image", 10), standard,
       "多模态素材最多支持 9 张图片、3 个视频和 3 个音频。"},
      {"multi fourth video", "multi", "p", repeated("video", 4), standard,
       "多模态素材最多支持 9 张图片、3 个视频和 3 个音频。"},
      {"multi Wan counts nothing", "multi", "p", repeated("image", 12), wan, ""},
      {"multi duplicate alias before counts", "multi", "p",
       joined({repeated("image", 10), {reference("video", "A"), reference("audio", "a")}}), standard,
       "素材称呼“a”重复，请为每份素材设置不同称呼。"},
      {"multi Wan still checks aliases", "multi", "p", {reference("image", "猫"), reference("image", "猫")}, wan,
       "素材称呼“猫”重复，请为每份素材设置不同称呼。"},
  };
  for (const auto& c : cases) {
    GenerationDraft draft;
    draft.prompt = c.prompt;
    draft.references = c.references;
    draft.parameters.mode = c.mode;
    // The case name is streamed because the sentence alone does not tell which row failed; several
    // rows expect the same one.
    EXPECT_EQ(message_of(validate_draft_mode(draft, c.rules)), c.expected) << c.name;
  }
}

TEST(ReferenceAliases, LengthInCharactersAndUniqueUnderFullLowerCase) {
  // Each of these characters takes three bytes in UTF-8, so the 24-character alias is 72 bytes
  // long and passes only if characters are counted.
  std::string cjk24, cjk25;
  for (int i = 0; i < 24; ++i) cjk24 += "猫";
  cjk25 = cjk24 + "猫";
  struct Case {
    std::string name;
    std::vector<MediaReference> references;
    std::string expected;
  };
  // The Greek row needs the context rule for sigma: the last letter of "ΣΑΣ" becomes "ς", and
  // mapping each letter alone would give "σασ" and miss the duplicate. The row with blanks shows
  // that aliases are compared after trimming.
  const std::vector<Case> cases = {
      {"Cat and cat", {reference("image", "Cat"), reference("image", "cat")}, "素材称呼“cat”重复，请为每份素材设置不同称呼。"},
      {"blanks around a", {reference("image", " a "), reference("video", "a")}, "素材称呼“a”重复，请为每份素材设置不同称呼。"},
      {"Greek capitals", {reference("image", "ΣΑΣ"), reference("image", "σας")}, "素材称呼“σας”重复，请为每份素材设置不同称呼。"},
      {"24 Chinese characters", {reference("image", cjk24)}, ""},
      {"25 Chinese characters", {reference("image", cjk25)}, "素材称呼“" + cjk25 + "”超过 24 个字符，请缩短后重试。"},
      {"blank aliases are skipped", {reference("image", " "), reference("image", "")}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of(validate_reference_aliases(c.references)), c.expected) << c.name;
}

TEST(ReferenceAliases, ResolveLongestAliasFirstWithLabelsCountedPerKind) {
  struct Case {
    std::string prompt;
    std::vector<MediaReference> references;
    std::string expected;
  };
  // In the first row the shorter alias comes first in the list, so list order alone would give the
  // wrong label. In the third row the document has no label, so its alias "b" stays in the prompt,
  // while the audio and the video each start their own count at 1.
  const std::vector<Case> cases = {
      {"猫猫和猫", {reference("image", "猫"), reference("image", "猫猫")}, "@Image 2和@Image 1"},
      {"看 hero", {reference("image"), reference("video"), reference("image", "hero")}, "看 @Image 2"},
      {"a b c", {reference("audio", "c"), reference("document", "b"), reference("video", " a ")},
       "@Video 1 b @Audio 1"},
      {"Cat cat", {reference("image", "cat")}, "Cat @Image 1"},
      {"镜头ab", {reference("image", "ab"), reference("video", "ba")}, "镜头@Image 1"},
      {"no aliases", references_of({"image"}), "no aliases"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_reference_aliases(c.prompt, c.references), c.expected) << c.prompt;
}

TEST(PrepareVideoApiPrompt, AddsOneConstraintOfTheAskedLanguage) {
  // The constraint texts are private to the implementation, so they are recovered by taking the
  // known prompt and the blank line off a real result. The length is in bytes, as substr expects.
  const std::string mandarin = prepare_video_api_prompt("对白", true).substr(std::string("对白\n\n").size());
  const std::string cantonese = prepare_video_api_prompt("全程粤语", true).substr(std::string("全程粤语\n\n").size());
  // Guards the two recovered strings: the later rows are built from them, and a wrong offset would
  // spoil the expected values.
  ASSERT_TRUE(mandarin.starts_with("【最高优先级语音约束：普通话】\n所有人物对白"));
  ASSERT_TRUE(cantonese.starts_with("【最高优先级语音约束：粤语】\n所有人物对白"));
  struct Case {
    std::string prompt;
    bool audio;
    std::string expected;
  };
  // Two rows carry the constraint of the other language, which must be replaced and not joined. A
  // prompt that starts with a marker ends up empty, and a landscape prompt loses its old
  // constraint without getting a new one.
  const std::vector<Case> cases = {
      {"两个人对话", true, "两个人对话\n\n" + mandarin},
      {"两个人对话", false, "两个人对话"},
      {"  ", true, "  "},
      {"风景延时", true, "风景延时"},
      {"DIALOGUE 说：你好  \n", true, "DIALOGUE 说：你好\n\n" + mandarin},
      {"两个人对话，对白语言：普通话\n\n" + cantonese, true, "两个人对话，对白语言：普通话\n\n" + mandarin},
      {"两个人用粤语对话 \n\n" + mandarin, true, "两个人用粤语对话\n\n" + cantonese},
      {"【最高优先级语音约束】随便写的", true, ""},
      {"风景 \n【最高优先级语音约束：粤语】旧的", true, "风景"},
  };
  for (const auto& c : cases) EXPECT_EQ(prepare_video_api_prompt(c.prompt, c.audio), c.expected) << c.prompt;
}

}  // namespace
}  // namespace velmora
