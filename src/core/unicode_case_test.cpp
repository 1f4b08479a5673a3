#include "core/unicode_case.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

TEST(UnicodeCase, FullLowerCaseOfEveryScript) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Cat", "cat"},
      {"ÄÉ视频", "äé视频"},
      {"ΣΑΣ", "σας"},                  // the final sigma rule
      {"İ", "i\xCC\x87"},               // one letter becomes two code points
      {"ＡＢＣ", "ａｂｃ"},              // full-width Latin
      {"\xFF" "A", "\xEF\xBF\xBD" "a"},  // malformed byte read as U+FFFD
  };
  for (const auto& [text, lowered] : cases) EXPECT_EQ(to_unicode_lowercase(text), lowered) << text;
}

}  // namespace
}  // namespace velmora
