// The model-service commands as the page calls them: argument decoding, the account check and the answers'
// written forms, through the command surface.

#include <gtest/gtest.h>

#include "support/model_services_fixture.h"

namespace velmora {
namespace {


// Gives each test three saved services on one fake server, so a test can both call a command and
// check which requests the server received.
class ModelServiceCommandsTest : public testing::ModelServicesTest {
 protected:
  // Saves one video, one chat and one image service, all pointing at the fake server, then stores
  // a key for each id. The tests rely on the ids `sd`, `chat` and `img`.
  ModelServiceCommandsTest() {
    save_services({on_fake("sd", "seedance-video")}, {on_fake("chat", "openai-chat")}, {on_fake("img", "openai-image")});
    for (const char* id : {"sd", "chat", "img"}) store_key(id);
  }

  // Commands are called with JSON text, so the members are gathered into an object and written
  // out. Values are `Json` and not strings, which lets a test send null or a number on purpose. A
  // key given twice keeps its last value.
  std::string call_args(std::initializer_list<std::pair<std::string, Json>> members) {
    Json args = Json::object();
    for (const auto& [key, value] : members) args[key] = value;
    return write_json(args);
  }
};

TEST_F(ModelServiceCommandsTest, ConnectionTestAnswersItsResultRecord) {
  const auto answer = caller_.call("test_seedance_connection",
                                   call_args({{"serviceId", "sd"},
                                              {"apiBaseUrl", fake_.base_url()},
                                              {"protocol", "seedance-video"},
                                              {"expectedAccountId", "u-1"}}));
  // Stops the test here on a refusal, since the lines below read the answer as a record.
  ASSERT_TRUE(answer.resolved()) << answer.json;
  const Json result = parse_json(answer.json).value();
  std::vector<std::string> keys;
  for (const auto& [key, value] : result.items()) keys.push_back(key);
  // The keys are compared in written order. Sorting by name would put `latencyMs` first, so this
  // also pins that the answer keeps the record's field order.
  EXPECT_EQ(keys, (std::vector<std::string>{"success", "statusCode", "latencyMs", "message"}));
  EXPECT_EQ(result["success"], true);
  // The fake server's 404 goes together with `success` being true, which fixes the rule that this
  // status still counts as a working connection.
  EXPECT_EQ(result["statusCode"], 404);
  // The duration changes from run to run, so only its form is checked: a whole number that is not
  // negative.
  EXPECT_TRUE(result["latencyMs"].is_number_unsigned());
}

// Every command that takes an expected account appears once. The ids cover a different account,
// the same one padded with spaces, and an empty string, and all of them must give the same
// refusal. The cost refreshes are absent because they take no account.
TEST_F(ModelServiceCommandsTest, AnotherAccountIsRefusedBeforeAnyRequest) {
  const std::pair<const char*, std::string> calls[] = {
      {"test_seedance_connection", call_args({{"serviceId", "sd"}, {"apiBaseUrl", fake_.base_url()},
                                              {"protocol", "seedance-video"}, {"expectedAccountId", "u-2"}})},
      {"test_open_ai_connection", call_args({{"serviceId", "chat"}, {"openAiBaseUrl", fake_.base_url()},
                                             {"openAiModel", "m"}, {"protocol", "openai-chat"},
                                             {"expectedAccountId", " u-2 "}})},
      {"test_image_ai_connection", call_args({{"serviceId", "img"}, {"imageAiBaseUrl", fake_.base_url()},
                                              {"imageAiModel", "m"}, {"protocol", "openai-image"},
                                              {"expectedAccountId", "u-2"}})},
      {"discover_service_models", call_args({{"serviceId", "chat"}, {"baseUrl", fake_.base_url()},
                                             {"protocol", "openai-chat"}, {"expectedAccountId", ""}})},
      {"query_wallet_balances", call_args({{"expectedAccountId", "u-2"}})},
      {"query_wallet_balance", call_args({{"expectedAccountId", "u-2"}})},
  };
  // A refusal is itself JSON, so the expected text includes the surrounding quotation marks.
  for (const auto& [name, args] : calls) {
    const auto answer = caller_.call(name, args);
    EXPECT_FALSE(answer.resolved()) << name;
    EXPECT_EQ(answer.json, "\"登录账号已发生变化，此操作已取消；请在当前账号下重试。\"") << name;
  }
  // Checked after the loop, so it covers all six calls: one request sent by any of them would fail
  // the test.
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(ModelServiceCommandsTest, EveryArgumentIsARequiredString) {
  struct Case {
    const char* name;
    std::string args;
    const char* key;
  };
  // Each case spoils one key in its own way: left out, set to null, sent under another command's
  // name (`apiBaseUrl` for `baseUrl`), given as the number 7, or missing from an empty object. The
  // third member is the key the refusal has to name.
  const Case cases[] = {
      {"test_open_ai_connection",
       call_args({{"serviceId", "chat"}, {"openAiBaseUrl", "x"}, {"protocol", "openai-chat"}, {"expectedAccountId", "u-1"}}),
       "openAiModel"},
      {"test_open_ai_connection",
       call_args({{"serviceId", "chat"}, {"openAiBaseUrl", "x"}, {"openAiModel", nullptr}, {"protocol", "openai-chat"},
                  {"expectedAccountId", "u-1"}}),
       "openAiModel"},
      {"discover_service_models",
       call_args({{"serviceId", "chat"}, {"apiBaseUrl", "x"}, {"protocol", "openai-chat"}, {"expectedAccountId", "u-1"}}),
       "baseUrl"},
      {"test_seedance_connection",
       call_args({{"serviceId", 7}, {"apiBaseUrl", "x"}, {"protocol", "seedance-video"}, {"expectedAccountId", "u-1"}}),
       "serviceId"},
      {"query_wallet_balances", "{}", "expectedAccountId"},
  };
  for (const auto& c : cases) {
    const auto answer = caller_.call(c.name, c.args);
    ASSERT_FALSE(answer.resolved()) << c.name;
    // The answer is a JSON string, so it is decoded before comparing; its raw form would begin
    // with a quotation mark.
    const std::string text = parse_json(answer.json).value().get<std::string>();
    // Only the start of the message is fixed, leaving the explanation after it free to vary with
    // the cause. The first case must begin with invalid args `openAiModel` for command
    // `test_open_ai_connection`.
    EXPECT_TRUE(text.starts_with("invalid args `" + std::string(c.key) + "` for command `" + c.name + "`")) << text;
  }
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(ModelServiceCommandsTest, DiscoveryAndWalletsAnswerTheirWrittenForms) {
  // The models are handed over with `b-model` first and expected back with `A-model` first, so the
  // answer must be sorted and not merely passed through. The address is sent with an extra
  // trailing slash, which must not stop the call.
  fake_.set_models({{"b-model", testing::FakeModelKind::Chat}, {"A-model", testing::FakeModelKind::Chat}});
  const auto models = caller_.call("discover_service_models",
                                   call_args({{"serviceId", "chat"}, {"baseUrl", fake_.base_url() + "/"},
                                              {"protocol", "openai-chat"}, {"expectedAccountId", "u-1"}}));
  ASSERT_TRUE(models.resolved()) << models.json;
  EXPECT_EQ(models.json, R"(["A-model","b-model"])");

  save_services({on_fake("sd", "seedance-video")}, {}, {});
  // Only `amount` and `quota` are supplied, so the expected text also pins what the absent fields
  // become: zero usage, empty names and `CNY`. `totalAvailable` comes out as 10, equal to the
  // quota with nothing used. Amounts are written as decimals (0.0) and quotas as whole numbers
  // (0).
  fake_.set_wallet(Json{{"data", {{"amount", 1234.5}, {"quota", 10}}}});
  const auto balance = caller_.call("query_wallet_balance", call_args({{"expectedAccountId", "u-1"}}));
  ASSERT_TRUE(balance.resolved()) << balance.json;
  EXPECT_EQ(balance.json, R"({"amount":1234.5,"usedAmount":0.0,"displayType":"CNY","quota":10,"usedQuota":0,)"
                          R"("totalAvailable":10,"username":"","group":""})");
}

// No tasks or works are added here, so this fixes the answers for having nothing to refresh: an
// empty list for tasks and false for works, not null or an error.
TEST_F(ModelServiceCommandsTest, CostRefreshesAnswerAListAndABoolean) {
  const auto tasks = caller_.call("refresh_video_task_costs");
  ASSERT_TRUE(tasks.resolved()) << tasks.json;
  EXPECT_EQ(tasks.json, "[]");
  const auto works = caller_.call("refresh_image_work_costs");
  ASSERT_TRUE(works.resolved()) << works.json;
  EXPECT_EQ(works.json, "false");
}

}  // namespace
}  // namespace velmora
