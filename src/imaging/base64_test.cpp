/*
 * Checks encoding and decoding against the same pairs, covering empty input, both padding lengths
 * and the symbols "+" and "/", then checks that malformed texts are refused with a message.
 */
#include "imaging/base64.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(Base64, EncodesAndDecodesTheStandardAlphabet) {
  for (auto [bytes, text] : {std::pair<std::string_view, std::string_view>{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="},
                             {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xfb\xff", "+/8="}}) {
    EXPECT_EQ(base64_encode(bytes), text);
    EXPECT_EQ(base64_decode(text), std::string(bytes));
  }
  EXPECT_EQ(data_url("image/png", "\x89PNG"), "data:image/png;base64,iVBORw==");
}

TEST(Base64, DecodingIsStrict) {
  // The texts with white space already fail on their length; "Zh==" and "Zm9=" fail on non-zero
  // trailing bits.
  for (std::string_view text : {"Zg", "Zg=", "Zm9v\n", " Zm9v", "Zm9v Zg==", "Zh==", "Zm9=", "Zg=a", "Z===",
                                "Zm-v", "Zm_v", "=Zm9"}) {
    const auto decoded = base64_decode(text);
    EXPECT_FALSE(decoded) << text;
    if (!decoded) {
      EXPECT_FALSE(decoded.error().message.empty());
    }
  }
}

}  // namespace
}  // namespace velmora
