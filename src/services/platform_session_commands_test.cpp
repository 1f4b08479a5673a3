#include "services/platform_session_commands.h"

#include <gtest/gtest.h>

#include "support/session_fixture.h"

namespace velmora {
namespace {

using testing::page_session;

class SessionCommands : public testing::SessionFolderTest<> {
 protected:
  std::optional<PlatformSession> load() {
    auto loaded = load_platform_session(dir(), secrets_);
    EXPECT_TRUE(loaded);
    return loaded ? *loaded : std::nullopt;
  }
  // Which files and token entries exist: R for the remembered session, T for the session of this run.
  std::string left_behind() {
    std::string left;
    if (exists(SessionFile::Remembered)) left += "R-file ";
    if (entry(SessionFile::Remembered)) left += "R-tokens ";
    if (exists(SessionFile::Runtime)) left += "T-file ";
    if (entry(SessionFile::Runtime)) left += "T-tokens ";
    return left;
  }
};

TEST_F(SessionCommands, RememberArgumentPicksTheFileAndOverridesTheSessionsOwnFlag) {
  const struct {
    std::optional<bool> remember_argument;
    bool session_says;
    bool stored;
    std::string left;
  } cases[] = {
      {std::nullopt, false, true, "R-file R-tokens "},
      {true, false, true, "R-file R-tokens "},
      {false, true, false, "T-file T-tokens "},
  };
  for (const auto& c : cases) {
    // Start from the other file, so each save also has to clear it away.
    ASSERT_TRUE(save_platform_session(dir(), secrets_, page_session("before"), !c.stored));
    PlatformSession session = page_session("after");
    session.remember = c.session_says;

    ASSERT_TRUE(save_platform_session(dir(), secrets_, session, c.remember_argument));
    EXPECT_EQ(left_behind(), c.left);
    const auto loaded = load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->user.id, "after");
    EXPECT_EQ(loaded->remember, c.stored);
  }
}

TEST_F(SessionCommands, SessionComesBackAsSavedWithoutTheKeysTheBackendDoesNotKeep) {
  ASSERT_TRUE(save_platform_session(dir(), secrets_, page_session(), std::nullopt));
  const auto loaded = load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(write_record(*loaded), write_record(page_session()));
  EXPECT_EQ(write_record(*loaded).find("avatarPreset"), std::string::npos);
}

TEST_F(SessionCommands, SignOutRemovesBothFilesAndTheirTokens) {
  ASSERT_TRUE(save_platform_session(dir(), secrets_, std::nullopt, std::nullopt));  // nothing there yet
  ASSERT_TRUE(write_platform_session(dir(), SessionFile::Remembered, page_session(), secrets_));
  ASSERT_TRUE(write_platform_session(dir(), SessionFile::Runtime, page_session(), secrets_));

  ASSERT_TRUE(save_platform_session(dir(), secrets_, std::nullopt, true));
  EXPECT_EQ(left_behind(), "");
  EXPECT_FALSE(load());
}

TEST_F(SessionCommands, RefusedTokenWriteKeepsTheSessionSignedIn) {
  ASSERT_TRUE(save_platform_session(dir(), secrets_, page_session("old"), true));
  secrets_.inject_failure(SecretOperation::Set, "keyring is locked");

  const auto saved = save_platform_session(dir(), secrets_, page_session("new"), false);
  ASSERT_FALSE(saved);
  EXPECT_EQ(app_error_text(saved.error()), "系统凭据错误：keyring is locked");
  secrets_.clear_failures();
  EXPECT_EQ(left_behind(), "R-file R-tokens ");
  EXPECT_EQ(load()->user.id, "old");
}

TEST_F(SessionCommands, RefusedRemovalOfTheOtherSessionIsReportedAfterTheNewOneIsSaved) {
  ASSERT_TRUE(save_platform_session(dir(), secrets_, page_session("old"), false));
  secrets_.inject_failure(SecretOperation::Delete, "keyring is locked");

  const auto saved = save_platform_session(dir(), secrets_, page_session("new"), true);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind(), AppError::Kind::CredentialStore);
  secrets_.clear_failures();
  EXPECT_EQ(load()->user.id, "new");
}

TEST_F(SessionCommands, LoadThrowsDamagedFilesAwayAndFallsBackToTheRuntimeSession) {
  ASSERT_TRUE(save_platform_session(dir(), secrets_, page_session("runtime"), false));
  put(SessionFile::Remembered, "{ damaged");

  const auto loaded = load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->user.id, "runtime");
  EXPECT_FALSE(loaded->remember);
  EXPECT_EQ(left_behind(), "T-file T-tokens ");
}

TEST_F(SessionCommands, LoadThrowsAwayAFileWhoseTokensAreGone) {
  ASSERT_TRUE(write_platform_session(dir(), SessionFile::Runtime, page_session(), secrets_));
  ASSERT_TRUE(secrets_.delete_secret("vl-platform-session-runtime"));

  EXPECT_FALSE(load());
  EXPECT_EQ(left_behind(), "");
}

TEST_F(SessionCommands, LoadKeepsFilesWhileTheKeychainCannotBeRead) {
  ASSERT_TRUE(write_platform_session(dir(), SessionFile::Remembered, page_session(), secrets_));
  put(SessionFile::Runtime, R"({"expiresAt":"e","user":{"id":"u","displayName":"D","status":"active","forcePasswordChange":false,"createdAt":"c"}})");
  secrets_.inject_failure(SecretOperation::Get, "keyring is locked");

  EXPECT_FALSE(load());
  EXPECT_TRUE(exists(SessionFile::Remembered));
  EXPECT_TRUE(exists(SessionFile::Runtime));

  // Once the keyring opens again the user is still signed in.
  secrets_.clear_failures();
  EXPECT_EQ(load()->user.id, "u-1");
}

TEST_F(SessionCommands, LoadWithADamagedRuntimeFileAloneAnswersNoneAndDeletesIt) {
  put(SessionFile::Runtime, "[]");
  EXPECT_FALSE(load());
  EXPECT_FALSE(exists(SessionFile::Runtime));
}

}  // namespace
}  // namespace velmora
