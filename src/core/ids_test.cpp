/*
 * Draws a thousand UUIDs, checks each against the version 4 pattern and collects them in a set,
 * whose size falls short if two are equal.
 */
#include "core/ids.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace velmora {
namespace {

TEST(UuidV4, HasTheVersionFourLayoutAndDoesNotRepeat) {
  const std::regex layout("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = uuid_v4();
    EXPECT_TRUE(std::regex_match(id, layout)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace velmora
