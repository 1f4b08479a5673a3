#include "core/siphash.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

TEST(SipHash, ReferenceVectorOfThePaper) {
  // Key 00 01 .. 0f, message 00 01 .. 0e.
  std::string message;
  for (int i = 0; i < 15; ++i) message += static_cast<char>(i);
  EXPECT_EQ(siphash_2_4(message, 0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL), 0xa129ca6149be45e5ULL);
}

TEST(SipHash, OneThreeWithZeroKeys) {
  // Values of a widely used SipHash-1-3 implementation (zero keys) over the same bytes.
  EXPECT_EQ(siphash_1_3(""), 0xd1fba762150c532cULL);
  EXPECT_EQ(siphash_1_3(std::string("https://relay.example\xff" "sk-1\xff")), 0x10f0c4cb4c4df704ULL);
  EXPECT_EQ(siphash_1_3(std::string("\xff\xff")), 0x1dcbe1ce95dcba8eULL);
  EXPECT_EQ(siphash_1_3(std::string("http://127.0.0.1:8080/api\xff" "密钥 with spaces \xff")), 0x3d0843e2a377b14cULL);
}

}  // namespace
}  // namespace velmora
