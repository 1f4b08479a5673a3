/*
 * Checks how posted messages become calls and how the bridge script gets its values, without a web
 * view. The fixture evaluates a JavaScript expression in a bare context and feeds the resulting
 * value to `page_call_from`, so the tests cover real JavaScript strings and objects. The script
 * test works on the source text alone.
 */
#include "shell/bridge.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Messages as the page's bridge script posts them, built in a JavaScript context of their own.
class BridgeMessages : public ::testing::Test {
 protected:
  void TearDown() override { g_object_unref(context); }

  std::optional<PageCall> read(const char* expression, std::string& error) {
    JSCValue* message = jsc_context_evaluate(context, expression, -1);
    auto call = page_call_from(message, error);
    // The message is released before the test looks at the call, so the call must hold copies of
    // everything it took from it.
    g_object_unref(message);
    return call;
  }

  JSCContext* context = jsc_context_new();
};

TEST_F(BridgeMessages, ACallCarriesItsNameArgumentsAndAttachments) {
  std::string error;
  // The base64 text "AAf/" stands for the 24 bits 00000000 00000111 11111111, hence the bytes 0, 7
  // and 255 expected below.
  auto call = read(R"(({call: '["plugin:fs|write_file",{"path":"/tmp/a","n":[1,2.5]}]',
                       attachments: {contents: "AAf/"}}))",
                   error);
  ASSERT_TRUE(call) << error;
  EXPECT_EQ(call->name, "plugin:fs|write_file");
  EXPECT_EQ(write_json(std::get<Json>(call->arguments)), R"({"path":"/tmp/a","n":[1,2.5]})");
  ASSERT_EQ(call->attachments.count("contents"), 1u);
  EXPECT_EQ(call->attachments.at("contents"), (std::vector<unsigned char>{0, 7, 255}));
}

TEST_F(BridgeMessages, APlainCallIsOneString) {
  std::string error;
  // The command must not be one that reads its own argument text: the call would then hold
  // `ArgumentText`, and `std::get<Json>` would throw.
  auto call = read(R"('["delete_task",{"id":"t1","deleteFiles":false}]')", error);
  ASSERT_TRUE(call) << error;
  EXPECT_EQ(call->name, "delete_task");
  EXPECT_EQ(write_json(std::get<Json>(call->arguments)), R"({"id":"t1","deleteFiles":false})");
  EXPECT_TRUE(call->attachments.empty());
}

TEST_F(BridgeMessages, ARawPayloadArrivesAsBytes) {
  std::string error;
  // The call names no arguments, so the bytes replace the empty object that would otherwise stand
  // in for them.
  auto call = read(R"(({call: '["delete_task"]', bytes: "AQI="}))", error);
  ASSERT_TRUE(call) << error;
  ASSERT_TRUE(std::holds_alternative<RawBytes>(call->arguments));
  EXPECT_EQ(std::get<RawBytes>(call->arguments).bytes, (std::vector<unsigned char>{1, 2}));
}

TEST_F(BridgeMessages, MalformedMessagesAreRefusedWithAReason) {
  // The cases fail at different stages: 42 and the object without `call` have no text to read, the
  // array under `call` is not a string, the repeated key and the cut-off text fail in the JSON
  // parser, and the others parse or not but lack the shape of name and arguments.
  const char* cases[] = {
      R"("just a string")",
      R"(42)",
      R"(({args: "{}"}))",
      R"('[42, {}]')",
      R"('[]')",
      R"('["x", {}, 3]')",
      R"('{"cmd":"x"}')",
      R"(({call: ["x", {}]}))",
      R"('["x", {"a":1,"a":2}]')",
      R"('["x", {')",
  };
  for (const char* expression : cases) {
    // Fresh for each case, so a reason left by an earlier one cannot satisfy the check.
    std::string error;
    EXPECT_FALSE(read(expression, error)) << expression;
    EXPECT_FALSE(error.empty()) << expression;
  }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST(BridgeScript, CarriesItsValuesAsStringLiterals) {
  // The media URL ends in a quotation mark, an x and a backslash, which have to come out escaped
  // or they would end the literal early.
  const std::string source =
      bridge_script_source({.media_base_url = "http://127.0.0.1:4000/t\"x\\", .platform_base_url = "http://127.0.0.1:5000"});
  EXPECT_EQ(source.find("__VELMORA_MEDIA_BASE__"), std::string::npos);
  EXPECT_EQ(source.find("__VELMORA_PLATFORM_BASE__"), std::string::npos);
  EXPECT_NE(source.find(R"(const mediaBase = "http://127.0.0.1:4000/t\"x\\";)"), std::string::npos);
  EXPECT_NE(source.find(R"(const platformBase = "http://127.0.0.1:5000";)"), std::string::npos);
}

}  // namespace
}  // namespace velmora
