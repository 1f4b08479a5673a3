/*
 * Calls the session, login and device-id commands by name with JSON text and checks the JSON text
 * that comes back, so argument reading, handlers and services are exercised together. Each test
 * gets its own temporary folder and in-memory secret store, both placed in the AppState behind the
 * caller. Calls within one test share that state, which is how a load sees an earlier save.
 */
#include <gtest/gtest.h>

#include "lib/headless.h"
#include "support/session_fixture.h"

namespace velmora {
namespace {

// The session commands through the command surface, as the page calls them.
class SessionCommandSurface : public ::testing::Test {
 protected:
  testing::TempFolder folder;
  // Shared with the AppState, so a test can make the very store the commands use fail.
  std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
  // Must stay the last member: members are built in declaration order, and this lambda reads
  // folder and secrets.
  HeadlessCaller caller{[&] {
    auto state = std::make_shared<AppState>();
    state->paths.data_dir = folder.path();
    state->secrets = secrets;
    return state;
  }()};
};

TEST_F(SessionCommandSurface, SavedSessionLoadsBackWithItsTokensAndNoneAfterSignOut) {
  EXPECT_EQ(caller.call("load_platform_session").json, "null");
  auto saved = caller.call("save_platform_session", R"({"session":)" + testing::page_session_json() + R"(,"remember":true})");
  ASSERT_TRUE(saved.resolved()) << saved.json;
  EXPECT_EQ(saved.json, "null");

  auto loaded = caller.call("load_platform_session");
  ASSERT_TRUE(loaded.resolved()) << loaded.json;
  auto session = parse_record<PlatformSession>(loaded.json);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->access_token, "access-1");
  EXPECT_EQ(session->user.id, "u-1");

  ASSERT_TRUE(caller.call("save_platform_session", R"({"session":null})").resolved());
  EXPECT_EQ(caller.call("load_platform_session").json, "null");
}

TEST_F(SessionCommandSurface, RefusesAMalformedSessionBeforeTouchingAnything) {
  auto answer = caller.call("save_platform_session", R"({"session":{"accessToken":"a"}})");
  EXPECT_FALSE(answer.resolved());
  // rfind with start 0 can match only at the beginning, so this is a prefix check. The leading
  // quote belongs to it because the error arrives as a JSON string.
  EXPECT_EQ(answer.json.rfind("\"invalid args `session` for command `save_platform_session`: missing field", 0), 0u)
      << answer.json;
  // The temporary folder is the data folder itself, so an empty one shows that the refused call
  // wrote no file.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(SessionCommandSurface, RememberedLoginAndDeviceIdRoundTrip) {
  EXPECT_EQ(caller.call("load_remembered_platform_login").json, "null");
  ASSERT_TRUE(caller.call("save_remembered_platform_login", R"({"credential":{"username":"alice","password":"pw"}})").resolved());
  EXPECT_EQ(caller.call("load_remembered_platform_login").json, R"({"username":"alice","password":"pw"})");

  auto first = caller.call("get_platform_device_id");
  ASSERT_TRUE(first.resolved()) << first.json;
  // A null legacyDeviceId counts as none given, so the id from the first call must come back.
  EXPECT_EQ(caller.call("get_platform_device_id", R"({"legacyDeviceId":null})").json, first.json);
}

TEST_F(SessionCommandSurface, KeychainFailureReachesThePageAsItsText) {
  // Only Set is made to fail, which is the operation the save below depends on.
  secrets->inject_failure(SecretOperation::Set, "keyring is locked");
  auto answer = caller.call("save_remembered_platform_login", R"({"credential":{"username":"alice","password":"pw"}})");
  EXPECT_FALSE(answer.resolved());
  EXPECT_NE(answer.json.find("系统凭据错误："), std::string::npos) << answer.json;
}

}  // namespace
}  // namespace velmora
