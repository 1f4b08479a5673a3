/*
 * Feeds JSON answers to discovered_model_ids and compares the ids it returns, covering the search
 * for the list, the filters, the limit and the order.
 */
#include "services/discovered_models.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Ids = std::vector<std::string>;

// In the long "data" case 7 is no string, so "name" serves; "displayName" is not looked at; the
// blank "id" hides "model"; the number, the null and the inner array give no id.
TEST(DiscoveredModelIds, FindsTheListInEachShape) {
  const std::pair<const char*, Ids> cases[] = {
      {R"([" b ", "", "a", "  "])", {"a", "b"}},
      {R"({"data":{"models":["nested"]}})", {"nested"}},
      {R"({"data":{"models":["nested"]},"models":["top"]})", {"top"}},
      {R"({"data":[],"models":["ignored"]})", {}},
      {R"({"data":{"items":[{"id":"item"}]}})", {"item"}},
      {R"({"result":{"models":[{"name":"r1"}]}})", {"r1"}},
      {R"({"result":{"data":[{"modelId":"r2"}]}})", {"r2"}},
      {R"({"data":[{"id":7,"name":"named"},{"displayName":"skipped"},{"id":"   ","model":"hidden"},)"
       R"({"model":"m"},3,null,["x"]]})",
       {"m", "named"}},
      {R"([" twice", "twice "])", {"twice"}},
      {R"(["b", "B", "a", "A", "a-1", "a_1"])", {"A", "a", "a-1", "a_1", "B", "b"}},
      {R"("text")", {}},
      {"42", {}},
      {"null", {}},
      {R"({"other":[1]})", {}},
  };
  for (const auto& [answer, expected] : cases) {
    EXPECT_EQ(discovered_model_ids(parse_json(answer).value()), expected) << answer;
  }
}

TEST(DiscoveredModelIds, TakesTheFirstFiveHundredUsableIdsThenSorts) {
  Json list = Json::array();
  list.push_back(std::string(257, 'z'));  // too long: does not count
  list.push_back(std::string(256, 'y'));
  // 700 ids exceed the limit, and starting at 1000 gives all of them four digits, so that text
  // order equals number order.
  for (int i = 0; i < 700; ++i) {
    const std::string id = "m" + std::to_string(1000 + i);
    list.push_back(id);
    if (i == 0) list.push_back(id);  // a repeat does not count either
  }
  const Ids ids = discovered_model_ids(list);
  ASSERT_EQ(ids.size(), 500u);
  EXPECT_EQ(ids.front(), "m1000");
  EXPECT_EQ(ids[498], "m1498");  // the first 499 of the answer's "m" ids, after the 256-character id
  // This id came before the "m" ids in the answer yet ends up last, so the sort runs after the
  // cut.
  EXPECT_EQ(ids.back(), std::string(256, 'y'));
  // Code points count, not bytes: 256 CJK characters are 768 bytes and still taken.
  std::string wide;
  for (int i = 0; i < 256; ++i) wide += "模";
  EXPECT_EQ(discovered_model_ids(Json::array({wide})).size(), 1u);
}

}  // namespace
}  // namespace velmora
