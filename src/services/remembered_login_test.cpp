#include "services/remembered_login.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(RememberedLogin, SaveTrimsTheNameAndKeepsThePasswordAsTyped) {
  const struct {
    const char* username;
    const char* password;
    std::optional<std::string> stored;  // none: refused
  } cases[] = {
      {"  alice \u3000", "pw", R"({"username":"alice","password":"pw"})"},
      {"bob", "   ", R"({"username":"bob","password":"   "})"},
      {"名字", " p w ", R"({"username":"名字","password":" p w "})"},
      {"   ", "pw", std::nullopt},
      {"bob", "", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) {
    MemorySecretStore secrets;
    const auto saved = save_remembered_platform_login(secrets, RememberedPlatformLogin{c.username, c.password});
    const auto entry = secrets.get_secret(kRememberedLoginAccount).value();
    if (c.stored) {
      EXPECT_TRUE(saved) << c.username;
      EXPECT_EQ(entry, c.stored) << c.username;
    } else {
      ASSERT_FALSE(saved) << c.username;
      EXPECT_EQ(saved.error(), AppError::Message("用户名和密码不能为空。"));
      EXPECT_FALSE(entry);
    }
  }
}

TEST(RememberedLogin, SavingNoneForgetsTheLogin) {
  MemorySecretStore secrets;
  EXPECT_TRUE(save_remembered_platform_login(secrets, std::nullopt));  // nothing stored yet
  ASSERT_TRUE(save_remembered_platform_login(secrets, RememberedPlatformLogin{"alice", "pw"}));
  ASSERT_TRUE(save_remembered_platform_login(secrets, std::nullopt));
  EXPECT_TRUE(secrets.entries().empty());
  EXPECT_EQ(load_remembered_platform_login(secrets).value(), std::nullopt);
}

TEST(RememberedLogin, LoadAnswersAUsableLoginAndThrowsAnythingElseAway) {
  const struct {
    const char* entry;
    std::optional<std::string> username;  // none: answered none and the entry deleted
  } cases[] = {
      {R"({"username":"alice","password":"pw"})", "alice"},
      {" \n{\"username\":\"alice\",\"password\":\"pw\",\"extra\":1}\t", "alice"},
      {R"(["alice","pw"])", "alice"},
      {"not json", std::nullopt},
      {R"({"username":"alice","username":"bob","password":"pw"})", std::nullopt},
      {R"({"username":"alice"})", std::nullopt},
      {R"({"username":"  ","password":"pw"})", std::nullopt},
      {R"({"username":"alice","password":""})", std::nullopt},
      {R"({"username":"alice","password":null})", std::nullopt},
  };
  for (const auto& c : cases) {
    MemorySecretStore secrets;
    ASSERT_TRUE(secrets.set_secret(kRememberedLoginAccount, c.entry));
    const auto loaded = load_remembered_platform_login(secrets);
    ASSERT_TRUE(loaded) << c.entry;
    if (c.username) {
      ASSERT_TRUE(*loaded) << c.entry;
      EXPECT_EQ((*loaded)->username, *c.username);
      EXPECT_EQ((*loaded)->password, "pw");
      EXPECT_EQ(secrets.entries().size(), 1u) << c.entry;
    } else {
      EXPECT_FALSE(*loaded) << c.entry;
      EXPECT_TRUE(secrets.entries().empty()) << c.entry;
    }
  }
}

TEST(RememberedLogin, KeychainFailuresReachTheUserExceptDuringCleanUp) {
  MemorySecretStore secrets;
  secrets.inject_failure(SecretOperation::Set, "locked");
  EXPECT_EQ(app_error_text(save_remembered_platform_login(secrets, RememberedPlatformLogin{"a", "b"}).error()),
            "系统凭据错误：locked");
  secrets.inject_failure(SecretOperation::Delete, "locked");
  EXPECT_EQ(save_remembered_platform_login(secrets, std::nullopt).error().kind(), AppError::Kind::CredentialStore);
  secrets.clear_failures();

  // An unusable entry that cannot be deleted still reads as none.
  ASSERT_TRUE(secrets.set_secret(kRememberedLoginAccount, "garbage"));
  secrets.inject_failure(SecretOperation::Delete, "locked");
  EXPECT_EQ(load_remembered_platform_login(secrets).value(), std::nullopt);

  secrets.inject_failure(SecretOperation::Get, "locked");
  EXPECT_EQ(app_error_text(load_remembered_platform_login(secrets).error()), "系统凭据错误：locked");
}

}  // namespace
}  // namespace velmora
