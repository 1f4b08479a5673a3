// The keychain against the real Secret Service. These tests run only through tests/run-with-keyring.sh (an
// unlocked GNOME Keyring in a private D-Bus session); the `LockedKeyring` suite locks that keyring and so gets a
// session of its own, and the `WithoutSecretService` suites run with the session bus pointed at nothing. CTest
// starts each group its own way.

#include "core/libsecret_store.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <string>
#include <utility>
#include <vector>

#include "services/platform_session_commands.h"
#include "services/remembered_login.h"
#include "support/session_fixture.h"

namespace velmora {
namespace {

TEST(LibsecretStore, MissingEntriesReadAsAbsentAndCountAsDeleted) {
  LibsecretStore store;
  EXPECT_EQ(store.get_secret("never-stored").value(), std::nullopt);
  EXPECT_TRUE(store.delete_secret("never-stored"));

  ASSERT_TRUE(store.set_secret("entry", "first"));
  ASSERT_TRUE(store.set_secret("entry", "second"));
  EXPECT_EQ(store.get_secret("entry").value(), "second");
  ASSERT_TRUE(store.delete_secret("entry"));
  EXPECT_EQ(store.get_secret("entry").value(), std::nullopt);
  EXPECT_TRUE(store.delete_secret("entry"));
}

TEST(LibsecretStore, KeepsSecretsByteForByte) {
  LibsecretStore store;
  const std::string secrets[] = {
      R"({"username":"名字","password":"  p\"w  "})",
      std::string("nul\0inside", 10),
      "line\nbreak\r\n",
      "",
  };
  for (const auto& secret : secrets) {
    ASSERT_TRUE(store.set_secret("bytes", secret));
    EXPECT_EQ(store.get_secret("bytes").value(), secret);
  }
}

TEST(LibsecretStore, EntriesAreFoundByServiceAndAccountTogether) {
  LibsecretStore ours;
  LibsecretStore other("ai.velmora.desktop.other");
  ASSERT_TRUE(ours.set_secret("vl-platform-login", "ours"));
  ASSERT_TRUE(ours.set_secret("vl-platform-login-2", "neighbour"));
  ASSERT_TRUE(other.set_secret("vl-platform-login", "other"));

  EXPECT_EQ(ours.get_secret("vl-platform-login").value(), "ours");
  EXPECT_EQ(other.get_secret("vl-platform-login").value(), "other");
  ASSERT_TRUE(ours.delete_secret("vl-platform-login"));
  EXPECT_EQ(other.get_secret("vl-platform-login").value(), "other");
  EXPECT_EQ(ours.get_secret("vl-platform-login-2").value(), "neighbour");
}

// Entries read together answer as each read alone: found ones byte for byte, missing ones left out, and no entry
// of another service or of an account not asked for.
TEST(LibsecretStore, EntriesReadTogetherAnswerAsEachReadAlone) {
  LibsecretStore ours("ai.velmora.desktop.batch");
  LibsecretStore other("ai.velmora.desktop.batch-other");
  const std::pair<std::string, std::string> stored[] = {
      {"key-a", "first"}, {"key-b", std::string("nul\0inside", 10)}, {"key-empty", ""}, {"not-asked", "kept"}};
  for (const auto& [account, secret] : stored) ASSERT_TRUE(ours.set_secret(account, secret));
  ASSERT_TRUE(other.set_secret("key-missing", "another service's"));

  const std::vector<std::string> asked = {"key-a", "key-b", "key-empty", "key-missing"};
  const auto together = ours.get_secrets(asked);
  ASSERT_TRUE(together) << app_error_text(together.error());
  SecretsByAccount alone;
  for (const auto& account : asked) {
    if (auto secret = ours.get_secret(account).value()) alone.emplace(account, *secret);
  }
  EXPECT_EQ(*together, alone);
  EXPECT_EQ(*together, (SecretsByAccount{{"key-a", "first"}, {"key-b", std::string("nul\0inside", 10)}, {"key-empty", ""}}));
  EXPECT_EQ(ours.get_secrets({}).value(), SecretsByAccount{});
}

using LibsecretSession = testing::SessionFolderTest<LibsecretStore>;

TEST_F(LibsecretSession, SessionTokensLiveInTheKeyringAndLeaveWithSignOut) {
  ASSERT_TRUE(save_platform_session(dir(), secrets_, testing::page_session(), std::nullopt));
  EXPECT_EQ(text_of(SessionFile::Remembered).find("access-1"), std::string::npos);
  EXPECT_EQ(entry(SessionFile::Remembered), R"({"accessToken":"access-1","refreshToken":"refresh-1"})");
  EXPECT_EQ(load_platform_session(dir(), secrets_).value()->access_token, "access-1");

  ASSERT_TRUE(save_platform_session(dir(), secrets_, std::nullopt, std::nullopt));
  EXPECT_FALSE(entry(SessionFile::Remembered));
  EXPECT_FALSE(exists(SessionFile::Remembered));
}

// ---- a locked keyring ----

// Locks the default keyring the way a screen lock or the user would. Unlocking it again needs a prompt, which
// cannot be shown here, so everything after this in the process meets a locked keyring.
void lock_default_keyring() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  ASSERT_NE(service, nullptr) << error->message;
  SecretCollection* collection =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  ASSERT_NE(collection, nullptr);
  GList* objects = g_list_append(nullptr, collection);
  EXPECT_EQ(secret_service_lock_sync(service, objects, nullptr, nullptr, &error), 1);
  g_list_free(objects);
  g_object_unref(collection);
  g_object_unref(service);
}

using LockedKeyring = testing::SessionFolderTest<LibsecretStore>;

TEST_F(LockedKeyring, LockedEntriesAreErrorsAndNeverSignTheUserOut) {
  ASSERT_TRUE(save_platform_session(dir(), secrets_, testing::page_session(), true));
  ASSERT_TRUE(save_remembered_platform_login(secrets_, RememberedPlatformLogin{"alice", "pw"}));
  lock_default_keyring();

  const auto tokens = secrets_.get_secret(platform_session_token_account(SessionFile::Remembered));
  ASSERT_FALSE(tokens);
  EXPECT_EQ(tokens.error().kind(), AppError::Kind::CredentialStore);

  const std::vector<std::string> accounts = {std::string(platform_session_token_account(SessionFile::Remembered))};
  const auto together = secrets_.get_secrets(accounts);
  ASSERT_FALSE(together);
  EXPECT_EQ(together.error().kind(), AppError::Kind::CredentialStore);

  EXPECT_EQ(load_platform_session(dir(), secrets_).value(), std::nullopt);
  EXPECT_TRUE(exists(SessionFile::Remembered));
  EXPECT_EQ(load_remembered_platform_login(secrets_).error().kind(), AppError::Kind::CredentialStore);

  const auto saved = save_platform_session(dir(), secrets_, testing::page_session("other"), true);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind(), AppError::Kind::CredentialStore);
  EXPECT_EQ(secrets_.delete_secret("vl-platform-login").error().kind(), AppError::Kind::CredentialStore);
}

// ---- without a Secret Service ----

TEST(WithoutSecretService, EveryOperationFailsWithTheFacilitysOwnText) {
  LibsecretStore store;
  const Status set = store.set_secret("entry", "secret");
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().kind(), AppError::Kind::CredentialStore);
  EXPECT_GT(app_error_text(set.error()).size(), std::string("系统凭据错误：").size()) << app_error_text(set.error());

  const auto get = store.get_secret("entry");
  ASSERT_FALSE(get);
  EXPECT_EQ(get.error().kind(), AppError::Kind::CredentialStore);
  const std::vector<std::string> accounts = {"entry"};
  const auto together = store.get_secrets(accounts);
  ASSERT_FALSE(together);
  EXPECT_EQ(together.error().kind(), AppError::Kind::CredentialStore);
  const Status removed = store.delete_secret("entry");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind(), AppError::Kind::CredentialStore);
}

using SessionWithoutSecretService = testing::SessionFolderTest<LibsecretStore>;

TEST_F(SessionWithoutSecretService, NothingFallsBackToAFileAndNothingIsSignedOut) {
  const auto saved = save_platform_session(dir(), secrets_, testing::page_session(), std::nullopt);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind(), AppError::Kind::CredentialStore);
  EXPECT_FALSE(exists(SessionFile::Remembered));

  EXPECT_EQ(save_remembered_platform_login(secrets_, RememberedPlatformLogin{"alice", "pw"}).error().kind(),
            AppError::Kind::CredentialStore);

  // A session stored while the keyring worked stays on disk for when it works again.
  put(SessionFile::Remembered,
      R"({"expiresAt":"e","user":{"id":"u","displayName":"D","status":"active","forcePasswordChange":false,"createdAt":"c"}})");
  EXPECT_EQ(load_platform_session(dir(), secrets_).value(), std::nullopt);
  EXPECT_TRUE(exists(SessionFile::Remembered));
}

}  // namespace
}  // namespace velmora
