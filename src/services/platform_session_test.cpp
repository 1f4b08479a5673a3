/*
 * Checks how a signed-in session is stored and read back. A session is split in two: a JSON file
 * with the account data, and a secret store entry with the access and refresh tokens. The first
 * tests work on the JSON records alone; the later ones write and read through the fixture's folder
 * and secret store, or make a fresh pair for each table row. The Remembered and Runtime slots each
 * have their own file and entry, and the account lookups choose between them. Failures are
 * injected only after the entries a test needs have been stored.
 */
#include "services/platform_session.h"

#include <gtest/gtest.h>

#include "build_config.h"
#include "support/session_fixture.h"

namespace velmora {
namespace {

using testing::page_session;
using testing::page_session_json;

// ---- the records ----

TEST(PlatformRecords, ReadMissingKeysWithTheirDefaultsAndWriteEveryKeyBack) {
  // The input leaves out apiBaseUrl, remember and the user's username, points, email and
  // lockReason, so what these hold afterwards comes from the defaults.
  const auto session = parse_record<PlatformSession>(
      R"({"accessToken":"a","refreshToken":"r","expiresAt":"e","user":{"id":"u","displayName":"D","status":"active",)"
      R"("forcePasswordChange":true,"createdAt":"c"}})");
  ASSERT_TRUE(session) << app_error_text(session.error());
  EXPECT_EQ(session->api_base_url, "");
  // A missing remember reads as true, while the other missing keys read as empty, zero or no
  // value.
  EXPECT_TRUE(session->remember);
  EXPECT_EQ(session->user.username, "");
  EXPECT_EQ(session->user.points, 0.0);
  EXPECT_FALSE(session->user.email);
  // The exact text also fixes the key order, that an absent email or lockReason is written as null
  // instead of being left out, and that zero points keep their decimal form, 0.0.
  EXPECT_EQ(write_record(*session),
            R"({"apiBaseUrl":"","accessToken":"a","refreshToken":"r","expiresAt":"e","user":{"id":"u","username":"",)"
            R"("email":null,"displayName":"D","status":"active","lockReason":null,"forcePasswordChange":true,)"
            R"("points":0.0,"createdAt":"c"},"remember":true})");
}

TEST(PlatformRecords, DropKeysTheyDoNotKeep) {
  // The whole text is compared, so an extra key in the output would fail this as surely as a lost
  // one.
  EXPECT_EQ(write_record(page_session().user),
            R"({"id":"u-1","username":"alice","email":null,"displayName":"Alice","status":"active","lockReason":null,)"
            R"("forcePasswordChange":false,"points":12.5,"createdAt":"2024-05-06"})");
}

TEST(PlatformRecords, RefuseWhatTheReadingRulesRefuse) {
  // Deliberately unfinished JSON: each row that uses it adds the user object and the brace that
  // closes the session.
  const std::string user_head = R"({"accessToken":"a","refreshToken":"r","expiresAt":"e","user":)";
  // Absent and null are different things here. points and remember may be missing but not null,
  // whereas lockReason may be either. The array rows give the fields by position, six for the
  // session and nine for the user, so a seventh session element is refused.
  const struct {
    const char* name;
    std::string json;
    bool reads;
  } cases[] = {
      {"user without displayName", user_head + R"({"id":"u","status":"s","forcePasswordChange":true,"createdAt":"c"}})", false},
      {"user without status", user_head + R"({"id":"u","displayName":"D","forcePasswordChange":true,"createdAt":"c"}})", false},
      {"user without forcePasswordChange", user_head + R"({"id":"u","displayName":"D","status":"s","createdAt":"c"}})", false},
      {"user without createdAt", user_head + R"({"id":"u","displayName":"D","status":"s","forcePasswordChange":true}})", false},
      {"points null", user_head + R"({"id":"u","displayName":"D","status":"s","forcePasswordChange":true,"createdAt":"c","points":null}})", false},
      {"lockReason null", user_head + R"({"id":"u","displayName":"D","status":"s","forcePasswordChange":true,"createdAt":"c","lockReason":null}})", true},
      {"integer points", user_head + R"({"id":"u","displayName":"D","status":"s","forcePasswordChange":true,"createdAt":"c","points":7}})", true},
      {"remember null", R"({"accessToken":"a","refreshToken":"r","expiresAt":"e","remember":null,"user":{"id":"u","displayName":"D","status":"s","forcePasswordChange":true,"createdAt":"c"}})", false},
      {"repeated key", R"({"accessToken":"a","accessToken":"b","refreshToken":"r","expiresAt":"e","user":{"id":"u","displayName":"D","status":"s","forcePasswordChange":true,"createdAt":"c"}})", false},
      {"array form", R"(["", "a", "r", "e", ["u", "", null, "D", "s", null, false, 1.5, "c"], false])", true},
      {"array form too long", R"(["", "a", "r", "e", ["u", "", null, "D", "s", null, false, 1.5, "c"], false, 1])", false},
  };
  for (const auto& c : cases) {
    // Only whether the text reads is compared, so a row that reads says nothing about the values
    // it gave.
    EXPECT_EQ(parse_record<PlatformSession>(c.json).has_value(), c.reads) << c.name;
  }
}

TEST(PlatformRecords, NameTheRecordInArgumentErrors) {
  // read_record takes JSON that is already parsed, so the complaint concerns the shape of the
  // value and not the text.
  EXPECT_EQ(read_record<PlatformSession>(Json(3)).error(), "invalid type: integer `3`, expected struct PlatformSession");
  // The session itself is an object here and only its user is a number, so the error must name the
  // inner record, PlatformUser, and not the outer one.
  EXPECT_EQ(read_record<PlatformSession>(Json::parse(R"({"accessToken":"a","refreshToken":"r","expiresAt":"e","user":1})"))
                .error(),
            "invalid type: integer `1`, expected struct PlatformUser");
}

// ---- the files ----

using PlatformSessionFiles = testing::SessionFolderTest<>;

TEST_F(PlatformSessionFiles, KeepTokensOutOfTheFileAndInTheFilesOwnEntry) {
  const PlatformSession session = page_session();
  ASSERT_TRUE(write_platform_session(dir(), SessionFile::Runtime, session, secrets_));

  // The stored form has neither token key; all other session keys stay, in the same order as in
  // the full record.
  EXPECT_EQ(text_of(SessionFile::Runtime),
            R"({"apiBaseUrl":"https://platform.example","expiresAt":"2030-01-01T00:00:00Z","user":{"id":"u-1",)"
            R"("username":"alice","email":null,"displayName":"Alice","status":"active","lockReason":null,)"
            R"("forcePasswordChange":false,"points":12.5,"createdAt":"2024-05-06"},"remember":true})");
  // Read and write for the owner, nothing for group and others.
  EXPECT_EQ(mode_of(SessionFile::Runtime), 0600u);
  // Comparing the whole map shows that exactly one entry was made, under the name of the Runtime
  // slot. The Remembered slot uses vl-platform-session, so the two cannot overwrite each other's
  // tokens.
  EXPECT_EQ(secrets_.entries(),
            (std::map<std::string, std::string, std::less<>>{
                {"vl-platform-session-runtime", R"({"accessToken":"access-1","refreshToken":"refresh-1"})"}}));

  const auto read = read_platform_session(dir(), SessionFile::Runtime, secrets_);
  ASSERT_TRUE(read);
  // The full record text contains both tokens, so equality shows that reading joined the entry to
  // the file again.
  EXPECT_EQ(write_record(*read), write_record(session));
}

// A write that cannot store the new tokens must fail as a whole. If the new file were left beside
// the old entry, one account would be paired with the tokens of another.
TEST_F(PlatformSessionFiles, KeychainRefusalLeavesTheOldFileAndTokensInPlace) {
  ASSERT_TRUE(write_platform_session(dir(), SessionFile::Remembered, page_session("old"), secrets_));
  const std::string old_file = text_of(SessionFile::Remembered);
  // Injected after the first write, which itself needs Set to succeed.
  secrets_.inject_failure(SecretOperation::Set, "keyring is locked");

  const auto written = write_platform_session(dir(), SessionFile::Remembered, page_session("new"), secrets_);
  ASSERT_FALSE(written);
  // The store's own message is kept and follows a fixed prefix that marks it as a credential
  // error.
  EXPECT_EQ(app_error_text(written.error()), "系统凭据错误：keyring is locked");
  EXPECT_EQ(text_of(SessionFile::Remembered), old_file);
  secrets_.clear_failures();
  // The id comes from the file, and the read succeeds only if the old token entry is still there
  // as well.
  EXPECT_EQ(read_platform_session(dir(), SessionFile::Remembered, secrets_)->user.id, "old");
}

TEST_F(PlatformSessionFiles, FileOfAnEarlierVersionMovesItsTokensIntoTheKeychain) {
  // Puts the full record, tokens included, straight into the file, with no entry in the store.
  put(SessionFile::Remembered, page_session_json());

  // This read also writes: it stores the tokens as an entry and replaces the file with the form
  // that has none.
  const auto read = read_platform_session(dir(), SessionFile::Remembered, secrets_);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->access_token, "access-1");
  EXPECT_EQ(read->refresh_token, "refresh-1");
  // Searches for the token values and not for their keys, so a copy under any other key would be
  // found too.
  EXPECT_EQ(text_of(SessionFile::Remembered).find("access-1"), std::string::npos);
  EXPECT_EQ(text_of(SessionFile::Remembered).find("refresh-1"), std::string::npos);
  EXPECT_EQ(mode_of(SessionFile::Remembered), 0600u);
  EXPECT_EQ(entry(SessionFile::Remembered), R"({"accessToken":"access-1","refreshToken":"refresh-1"})");
  // The second read meets the new form and takes the tokens from the entry. It must give the same
  // session as the first, which took them from the file.
  EXPECT_EQ(write_record(*read_platform_session(dir(), SessionFile::Remembered, secrets_)), write_record(*read));
}

// The move is optional for the reader: when Set fails, the session is still returned.
TEST_F(PlatformSessionFiles, EarlierFileStillReadsWhenTheKeychainRefusesTheMove) {
  put(SessionFile::Remembered, page_session_json());
  secrets_.inject_failure(SecretOperation::Set, "no secret service");

  const auto read = read_platform_session(dir(), SessionFile::Remembered, secrets_);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->access_token, "access-1");
  // The file must stay byte for byte as it was, because with no entry stored it holds the only
  // copy of the tokens.
  EXPECT_EQ(text_of(SessionFile::Remembered), page_session_json());
}

TEST_F(PlatformSessionFiles, TellWhyAFileGaveNoSession) {
  // The stored form: no tokens, and also no apiBaseUrl or remember, so a session read from it
  // shows their defaults.
  const std::string stored =
      R"({"expiresAt":"e","user":{"id":"u","displayName":"D","status":"active","forcePasswordChange":false,"createdAt":"c"}})";
  const std::string tokens = R"({"accessToken":"a","refreshToken":"r"})";
  // Where the file is at fault, the row supplies a good entry, and the other way round, so one
  // cause explains each outcome. An entry that is absent or malformed counts as Damaged, while a
  // store that cannot be read gives KeychainFailed. A lone access token in the file does not make
  // up for a missing entry.
  const struct {
    const char* name;
    std::optional<std::string> file;
    std::optional<std::string> entry;
    // Makes the store refuse to read although the entry is present.
    bool entry_read_fails;
    std::optional<NoSession> outcome;  // none: a session
  } cases[] = {
      {"no file", std::nullopt, tokens, false, NoSession::NoFile},
      {"not JSON", "{", tokens, false, NoSession::Damaged},
      {"not UTF-8", "{\"expiresAt\":\"\xff\"}", tokens, false, NoSession::Damaged},
      {"text after the value", stored + " x", tokens, false, NoSession::Damaged},
      {"no expiresAt", R"({"user":{"id":"u","displayName":"D","status":"active","forcePasswordChange":false,"createdAt":"c"}})",
       tokens, false, NoSession::Damaged},
      {"no user", R"({"expiresAt":"e"})", tokens, false, NoSession::Damaged},
      {"no token entry", stored, std::nullopt, false, NoSession::Damaged},
      {"token entry not JSON", stored, "secret", false, NoSession::Damaged},
      {"token entry without refresh token", stored, R"({"accessToken":"a"})", false, NoSession::Damaged},
      {"one token in the file, none in the keychain",
       R"({"accessToken":"a","expiresAt":"e","user":{"id":"u","displayName":"D","status":"active","forcePasswordChange":false,"createdAt":"c"}})",
       std::nullopt, false, NoSession::Damaged},
      {"keychain cannot be read", stored, tokens, true, NoSession::KeychainFailed},
      {"stored form with its entry", stored, tokens, false, std::nullopt},
      {"stored form in array form", R"(["", "e", {"id":"u","displayName":"D","status":"active","forcePasswordChange":false,"createdAt":"c"}])",
       tokens, false, std::nullopt},
  };
  for (const auto& c : cases) {
    // Folder and store are new for each row; otherwise the entry of an earlier row would satisfy
    // the rows that need it absent.
    testing::TempFolder folder;
    MemorySecretStore secrets;
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the lookup. Binary mode keeps the bytes as given, including the invalid one in the UTF-8
    // row.
    if (c.file) std::ofstream(platform_session_path(folder.path(), SessionFile::Remembered), std::ios::binary) << *c.file;
    if (c.entry) {
      ASSERT_TRUE(secrets.set_secret("vl-platform-session", *c.entry));
    }
    // Comes after the entry is stored and affects Get only.
    if (c.entry_read_fails) secrets.inject_failure(SecretOperation::Get, "locked");

    const auto found = look_up_platform_session(folder.path(), SessionFile::Remembered, secrets);
    if (c.outcome) {
      // A failed ASSERT leaves the test, so the rows after it are not run; the EXPECT checks let
      // the table go on.
      ASSERT_FALSE(found) << c.name;
      EXPECT_EQ(found.error(), *c.outcome) << c.name;
    } else {
      ASSERT_TRUE(found) << c.name;
      // No row that succeeds has a token in its file, so this value can only come from the entry.
      EXPECT_EQ(found->access_token, "a") << c.name;
      // True by default: the object form leaves the key out and the array form stops before its
      // position.
      EXPECT_TRUE(found->remember) << c.name;
      EXPECT_EQ(found->api_base_url, "") << c.name;
    }
  }
}

TEST_F(PlatformSessionFiles, KeepOnlyAPlatformAddressTheTokenMayGoTo) {
  PlatformSession session = page_session();
  // Plain http to this host is not accepted. The write still succeeds, and what comes back is the
  // built-in address instead of an error.
  session.api_base_url = "http://platform.example";
  ASSERT_TRUE(write_platform_session(dir(), SessionFile::Remembered, session, secrets_));
  EXPECT_EQ(read_platform_session(dir(), SessionFile::Remembered, secrets_)->api_base_url, build::kPlatformBaseUrl);

  // A file of an earlier version is held to the same rule.
  std::string legacy = page_session_json();
  legacy.replace(legacy.find("https://platform.example"), 24, "ftp://elsewhere.example");
  put(SessionFile::Runtime, legacy);
  EXPECT_EQ(read_platform_session(dir(), SessionFile::Runtime, secrets_)->api_base_url, build::kPlatformBaseUrl);
}

TEST_F(PlatformSessionFiles, RemovingCountsAbsentPartsAsRemoved) {
  // Nothing has been stored yet, neither file nor entry, and the removal still reports success.
  EXPECT_TRUE(remove_platform_session(dir(), SessionFile::Remembered, secrets_));
  ASSERT_TRUE(write_platform_session(dir(), SessionFile::Remembered, page_session(), secrets_));
  ASSERT_TRUE(remove_platform_session(dir(), SessionFile::Remembered, secrets_));
  EXPECT_FALSE(exists(SessionFile::Remembered));
  // The file and the entry go together; tokens left behind would outlive the session they belong
  // to.
  EXPECT_TRUE(secrets_.entries().empty());
}

// ---- the signed-in account ----

TEST_F(PlatformSessionFiles, ActiveSessionPrefersTheRememberedFileAndChecksTheStatus) {
  // Only the exact status "active" passes: neither case nor surrounding blanks are evened out. A
  // damaged remembered file counts as absent, so the runtime one is used.
  const struct {
    const char* name;
    std::optional<std::string> remembered;  // a user status, or "damaged"
    std::optional<std::string> runtime;
    std::string expected;  // a user id or the refusal
  } cases[] = {
      {"no session", std::nullopt, std::nullopt, "请先登录 Velmora 账号。"},
      {"remembered", "active", "active", "remembered"},
      {"damaged remembered file falls back", "damaged", "active", "runtime"},
      {"runtime only", std::nullopt, "active", "runtime"},
      {"status in other case", "Active", std::nullopt, "当前账号已被锁定。"},
      {"status with blanks", " active", std::nullopt, "当前账号已被锁定。"},
      {"locked", "locked", std::nullopt, "当前账号已被锁定。"},
  };
  for (const auto& c : cases) {
    testing::TempFolder folder;
    MemorySecretStore secrets;
    // Sets up one slot. No status leaves it empty, and "damaged" writes a file that is not JSON,
    // without a token entry. The ASSERT inside ends only this lambda, not the test.
    const auto plant = [&](SessionFile file, const std::optional<std::string>& status, const char* id) {
      if (!status) return;
      if (*status == "damaged") {
        std::ofstream(platform_session_path(folder.path(), file)) << "{";
      } else {
        ASSERT_TRUE(write_platform_session(folder.path(), file, page_session(id, *status), secrets));
      }
    };
    // Each slot gets its own name as the user id, so the id that comes back tells which file was
    // used.
    plant(SessionFile::Remembered, c.remembered, "remembered");
    plant(SessionFile::Runtime, c.runtime, "runtime");

    const auto active = active_platform_session(folder.path(), secrets);
    // Folds both outcomes into one string, so a row needs a single expected value for an id or a
    // refusal.
    EXPECT_EQ(active ? active->user.id : app_error_text(active.error()), c.expected) << c.name;
  }
}

TEST_F(PlatformSessionFiles, ExpectedAccountMustBeTheSignedInOne) {
  const std::string changed = "登录账号已发生变化，此操作已取消；请在当前账号下重试。";
  // Only the expected id is trimmed, including the wide blank U+3000; the stored one is compared
  // as it stands. A stored " u-1" therefore cannot match: the expected " u-1" becomes "u-1" first.
  // Case counts, and a blank expected id is refused instead of meaning any account.
  const struct {
    const char* stored_id;
    const char* expected_id;
    std::string outcome;  // the user id or the refusal
  } cases[] = {
      {"u-1", "u-1", "u-1"},
      {"u-1", " \tu-1\u3000", "u-1"},
      {"u-1", "", changed},
      {"u-1", "   ", changed},
      {"u-1", "u-2", changed},
      {"u-1", "U-1", changed},
      {" u-1", "u-1", changed},
      {" u-1", " u-1", changed},
  };
  for (const auto& c : cases) {
    // Each row overwrites the same slot, so the session of the row before is gone.
    ASSERT_TRUE(write_platform_session(dir(), SessionFile::Remembered, page_session(c.stored_id), secrets_));
    const auto active = active_platform_session_for_expected_account(dir(), secrets_, c.expected_id);
    EXPECT_EQ(active ? active->user.id : app_error_text(active.error()), c.outcome)
        << "stored '" << c.stored_id << "', expected '" << c.expected_id << "'";
  }
}

TEST_F(PlatformSessionFiles, ExpectedAccountPassesTheSessionRefusalsOn) {
  EXPECT_EQ(active_platform_session_for_expected_account(dir(), secrets_, "u-1").error(),
            AppError::Message("请先登录 Velmora 账号。"));
  // The expected id matches here, so the refusal can only come from the status. It is passed on
  // unchanged and not turned into the message about a changed account.
  ASSERT_TRUE(write_platform_session(dir(), SessionFile::Runtime, page_session("u-1", "disabled"), secrets_));
  EXPECT_EQ(active_platform_session_for_expected_account(dir(), secrets_, "u-1").error(),
            AppError::Message("当前账号已被锁定。"));
}

// ---- start-up ----

TEST_F(PlatformSessionFiles, StartUpEndsTheSessionOfTheLastRunOnly) {
  // Both slots are filled, so clearing too much would show as well as clearing too little.
  ASSERT_TRUE(write_platform_session(dir(), SessionFile::Remembered, page_session("kept"), secrets_));
  ASSERT_TRUE(write_platform_session(dir(), SessionFile::Runtime, page_session("last-run"), secrets_));

  clear_runtime_platform_session(dir(), secrets_);
  EXPECT_FALSE(exists(SessionFile::Runtime));
  // The token entry must go with the file, or last run's tokens would stay in the store.
  EXPECT_FALSE(entry(SessionFile::Runtime));
  EXPECT_EQ(remembered_platform_user_id(dir(), secrets_), "kept");

  // Nothing left to clear is no trouble, and neither is a keychain that refuses.
  secrets_.inject_failure(SecretOperation::Delete, "locked");
  // This time the slot is empty and Delete fails. The call gives no result to check; it must
  // simply return and leave the other slot alone.
  clear_runtime_platform_session(dir(), secrets_);
  EXPECT_TRUE(exists(SessionFile::Remembered));
}

TEST_F(PlatformSessionFiles, StartUpFindsNoAccountInABrokenRememberedFile) {
  // With no file at all there is no id, and this is not an error.
  EXPECT_FALSE(remembered_platform_user_id(dir(), secrets_));
  put(SessionFile::Remembered, "not a session");
  EXPECT_FALSE(remembered_platform_user_id(dir(), secrets_));
  // Looking up the id does not clean up: an unreadable file stays where it is.
  EXPECT_TRUE(exists(SessionFile::Remembered));
}

}  // namespace
}  // namespace velmora
