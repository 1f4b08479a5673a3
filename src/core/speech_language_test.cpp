#include "core/speech_language.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

constexpr auto kMandarin = SpeechLanguage::Mandarin;
constexpr auto kCantonese = SpeechLanguage::Cantonese;

TEST(ExplicitSpeechLanguage, LinesOutrankPhrasesNegationsNeverCountLastNamedWins) {
  struct Case {
    std::string text;
    std::optional<SpeechLanguage> expected;
  };
  const std::vector<Case> cases = {
      {"", std::nullopt},
      {"对白语言：粤语，全程普通话", kCantonese},
      {"对白语言：普通话\n对白语言:广东话", kCantonese},
      {"对白语言:广东话\n对白语言：普通话", kMandarin},
      {"对白语言：中国大陆标准普通话", kMandarin},
      {"不要使用粤语，全程普通话", kMandarin},
      {"不要使用粤语", std::nullopt},
      {"非普通话，用粤语", kCantonese},
      {"书面普通话对白", std::nullopt},
      {"用普通话开场，后来说粤语", kCantonese},
      {"说粤语开场，后来用普通话", kMandarin},
      {"Speak MANDARIN please", kMandarin},
      {"locale ZH-CN", kMandarin},
      {"in CanTonese", kCantonese},
      {"普通话", std::nullopt},
      {"粤语", std::nullopt},
      {"国语", std::nullopt},
      // Deleting the negation joins its neighbours into a phrase.
      {"用不要粤语普通话", kMandarin},
      // A line anywhere ends the search, even when a later loose phrase names the other language.
      {"对白语言：普通话 然后说粤语", kMandarin},
      // The same position for both cannot happen, but a Cantonese phrase that ends later does not win by length.
      {"广东话和标准普通话", kMandarin},
  };
  for (const auto& c : cases) EXPECT_EQ(explicit_speech_language(c.text), c.expected) << c.text;
}

TEST(LatestPatternIndex, TakesTheLastOccurrenceOfEveryPhrase) {
  const std::vector<std::string_view> phrases = {"ab", "c"};
  EXPECT_EQ(latest_pattern_index("ab c ab", phrases), 5u);
  EXPECT_EQ(latest_pattern_index("c ab x", phrases), 2u);
  EXPECT_EQ(latest_pattern_index("xyz", phrases), std::nullopt);
}

}  // namespace
}  // namespace velmora
