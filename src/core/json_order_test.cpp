/*
 * Checks sorting inside nested objects and arrays, with upper case, underscore and non-ASCII keys
 * showing that bytes decide.
 */
#include "core/json_order.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(WithSortedKeys, OrdersMembersAtEveryDepthByBytes) {
  const Json value = *parse_json(R"({"b":1,"a":{"z":[{"y":1,"x":2}],"B":null},"_":"猫","é":0})");
  EXPECT_EQ(write_json(with_sorted_keys(value)), R"({"_":"猫","a":{"B":null,"z":[{"x":2,"y":1}]},"b":1,"é":0})");
}

}  // namespace
}  // namespace velmora
