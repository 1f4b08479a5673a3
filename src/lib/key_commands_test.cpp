/*
 * Runs the key commands from their JSON arguments down to the keychain entries they leave. Tests
 * plant entries directly in a recording store, call a command, then check both the answer and the
 * entries. Two forms of entry matter: one for each service, and an older one for each kind of key,
 * which is shared out to the relay services when a command needs keys. The checks cover the order
 * of refusals, the separation of accounts, that migration, and the key flags in the start-up
 * bundle.
 */
#include <gtest/gtest.h>

#include "lib/headless.h"
#include "services/service_keys.h"
#include "storage/settings_defaults.h"
#include "support/recording_secret_store.h"
#include "support/service_settings.h"
#include "support/session_fixture.h"
#include "support/storage_fixture.h"

namespace velmora {
namespace {

using testing::managed_profile;
using testing::service_profile;
using testing::settings_with_services;

// Refusals arrive as JSON strings with quotes and escapes, so an expected text is serialised the
// same way before it is compared.
std::string json_text(std::string_view text) { return write_json(Json(std::string(text))); }

// A signed-in account "u-1" with saved services: two on the built-in relay, one elsewhere, the managed video
// default. The page calls the commands through the command surface; the keychain records every call.
class KeyCommandsTest : public testing::StorageTest {
 protected:
  KeyCommandsTest() {
    // From here on the commands and the test's own helpers look at the same store. keychain_
    // already exists, since member initialisers run before this body.
    state_->secrets = keychain_;
    sign_in("u-1", "active");
    // The lists are video, text and image services. relay-video and relay-text both count as relay
    // services although one address ends in /v1; other-image lies outside.
    save(settings_with_services(
        {service_profile("relay-video", relay_base_url(), "seedance-video"),
         managed_profile("velmora-default-video", "https://platform.example", "auto-video")},
        {service_profile("relay-text", relay_base_url() + "/v1", "openai-chat")},
        {service_profile("other-image", "https://images.other.example", "openai-image")}));
  }

  // Fatal assertions return from the enclosing function and are not allowed in a constructor, so
  // this work sits in a void helper. A second call replaces the session, which is how a test locks
  // the account.
  void sign_in(std::string_view user, std::string_view status) {
    ASSERT_TRUE(write_platform_session(data_dir(), SessionFile::Remembered, testing::page_session(user, status),
                                       keychain_->store()));
  }
  void save(const AppSettings& settings) {
    with_local([&](Database& db) {
      // There is a single settings row with id 1, so a second save replaces the whole settings and
      // merges nothing.
      ASSERT_TRUE(db.execute("INSERT INTO settings (id, json, updated_at) VALUES (1, ?1, '2025-01-01T00:00:00Z') "
                             "ON CONFLICT(id) DO UPDATE SET json = excluded.json",
                             write_settings_json(settings)));
    });
  }
  // Goes straight to the store, past the trimming and checks of the commands, so blank keys and
  // keys of unsaved services can be set up.
  void plant(const std::string& account, const std::string& secret) {
    ASSERT_TRUE(keychain_->store().set_secret(account, secret));
  }
  // An absent entry comes back as nullopt; value() makes a failing store stop the test instead of
  // looking like a missing key.
  std::optional<std::string> entry(const std::string& account) {
    return keychain_->store().get_secret(account).value();
  }
  std::optional<std::string> service_key(std::string_view id, std::string_view user = "u-1") {
    return entry(service_secret_entry(user, id).value());
  }

  CommandAnswer call(std::string_view command, const Json& arguments) {
    return caller_.call(command, write_json(arguments));
  }
  // Returns the raw JSON, so comparisons also fix the order of the ids and the absence of
  // duplicates.
  std::string statuses(std::vector<std::string> ids) {
    const auto answer = call("service_secret_statuses", {{"serviceIds", ids}, {"expectedAccountId", "u-1"}});
    EXPECT_TRUE(answer.resolved()) << answer.json;
    return answer.json;
  }

  // Shared with the application state, so the test can inspect the store after each command.
  std::shared_ptr<testing::RecordingSecretStore> keychain_ = std::make_shared<testing::RecordingSecretStore>();
  HeadlessCaller caller_{state_};
};

TEST_F(KeyCommandsTest, RefusalsComeWithTheirTextsBeforeAnyKeyIsTouched) {
  // An older key is waiting: any run of the migration would write it somewhere.
  plant(legacy_account_key_entry("u-1", "seedance"), "older-key");
  std::vector<std::string> too_many;
  // The ids differ and are well formed, so only their number, 101, can cause the refusal.
  for (int i = 0; i < 101; ++i) too_many.push_back("svc-" + std::to_string(i));

  struct Case {
    std::string_view command;
    Json arguments;
    std::string_view refusal;
  };
  const std::string_view other_account = "登录账号已发生变化，此操作已取消；请在当前账号下重试。";
  // Several rows break two rules at once, and the text shows which check runs first. Removing the
  // kind "all" for account u-2 is refused for the kind, while "imageai" for u-2 is refused for the
  // account.
  const Case cases[] = {
      {"store_service_secret", {{"serviceId", " "}, {"value", "k"}, {"expectedAccountId", "u-1"}},
       "API 服务 ID 不能为空。"},
      {"store_service_secret", {{"serviceId", "a\u0085b"}, {"value", "k"}, {"expectedAccountId", "u-1"}},
       "API 服务 ID 无效。"},
      // The managed check comes before the value is looked at, the saved check before the account.
      {"store_service_secret", {{"serviceId", "velmora-default-video"}, {"value", ""}, {"expectedAccountId", "u-1"}},
       "默认渠道不可修改。"},
      {"store_service_secret", {{"serviceId", "relay-video"}, {"value", " \u3000"}, {"expectedAccountId", "u-1"}},
       "密钥不能为空。"},
      {"store_service_secret", {{"serviceId", "unsaved"}, {"value", "k"}, {"expectedAccountId", "u-2"}},
       "指定的 API 服务尚未保存，已拒绝创建孤立凭据。"},
      {"store_service_secret", {{"serviceId", "relay-video"}, {"value", "k"}, {"expectedAccountId", "u-2"}},
       other_account},
      {"store_service_secret", {{"serviceId", "relay-video"}, {"value", "k"}, {"expectedAccountId", "  "}},
       other_account},
      {"remove_service_secret", {{"serviceId", "velmora-default-text"}, {"expectedAccountId", "u-1"}},
       "默认渠道不可修改。"},
      {"remove_service_secret", {{"serviceId", "relay-video"}, {"expectedAccountId", "u-2"}}, other_account},
      {"remove_service_secret", {{"serviceId", "never-saved"}, {"expectedAccountId", "u-1"}},
       "指定的 API 服务从未保存，已拒绝删除未知凭据。"},
      {"service_secret_statuses", {{"serviceIds", {"relay-video"}}, {"expectedAccountId", "u-2"}}, other_account},
      {"service_secret_statuses", {{"serviceIds", {"relay-video", " relay-video", ""}}, {"expectedAccountId", "u-1"}},
       "API 服务 ID 不能为空。"},
      {"service_secret_statuses", {{"serviceIds", too_many}, {"expectedAccountId", "u-1"}}, "一次查询的 API 服务过多。"},
      {"store_secret", {{"kind", "OpenAI"}, {"value", "k"}, {"expectedAccountId", "u-1"}}, "不支持的凭据类型。"},
      {"store_secret", {{"kind", "openai"}, {"value", " "}, {"expectedAccountId", "u-1"}}, "密钥不能为空。"},
      {"store_secret", {{"kind", "openai"}, {"value", "k"}, {"expectedAccountId", "u-2"}}, other_account},
      {"remove_secret", {{"kind", "all"}, {"expectedAccountId", "u-2"}}, "不支持的凭据类型。"},
      {"remove_secret", {{"kind", "imageai"}, {"expectedAccountId", "u-2"}}, other_account},
      {"has_local_api_key", {{"expectedAccountId", "u-2"}}, other_account},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + write_json(c.arguments));
    // Clears the record, so that changes() below speaks of this row alone and not of the planted
    // key or earlier rows.
    keychain_->forget_calls();
    const auto answer = call(c.command, c.arguments);
    EXPECT_FALSE(answer.resolved());
    EXPECT_EQ(answer.json, json_text(c.refusal));
    EXPECT_TRUE(keychain_->changes().empty());
  }
  // The older key is still where it was planted, so none of the refused calls started the
  // migration.
  EXPECT_EQ(entry(legacy_account_key_entry("u-1", "seedance")), "older-key");
}

TEST_F(KeyCommandsTest, EveryCommandNeedsAnActiveSignedInAccount) {
  // The session still exists but is no longer active, which gives a different text from having no
  // session at all.
  sign_in("u-1", "locked");
  EXPECT_EQ(call("has_local_api_key", {{"expectedAccountId", "u-1"}}).json, json_text("当前账号已被锁定。"));
  ASSERT_TRUE(remove_platform_session(data_dir(), SessionFile::Remembered, keychain_->store()));
  EXPECT_EQ(call("store_secret", {{"kind", "seedance"}, {"value", "k"}, {"expectedAccountId", "u-1"}}).json,
            json_text("请先登录 Velmora 账号。"));
}

TEST_F(KeyCommandsTest, AStoredKeyIsTrimmedFiledUnderTheTrimmedIdAndReportedOnce) {
  const auto stored =
      call("store_service_secret", {{"serviceId", "  relay-video "}, {"value", " key-1 "}, {"expectedAccountId", " u-1 "}});
  ASSERT_TRUE(stored.resolved()) << stored.json;
  // The id, the value and the account were all sent with spaces around them; the entry is found
  // under the bare id and holds the bare key.
  EXPECT_EQ(stored.json, "true");
  EXPECT_EQ(service_key("relay-video"), "key-1");

  plant(service_secret_entry("u-1", "relay-text").value(), "   ");            // an empty password is no key
  plant(service_secret_entry("u-1", "unsaved").value(), "key-of-the-past");  // an unsaved service is never reported
  // The answer follows the order of the question and names relay-video once, although it was asked
  // for twice. The managed service counts as configured with no entry planted for it.
  EXPECT_EQ(statuses({"unsaved", " relay-video", "relay-text", "relay-video", "velmora-default-video"}),
            R"(["relay-video","velmora-default-video"])");
  // An empty question is answered with an empty list, not refused.
  EXPECT_EQ(statuses({}), "[]");
}

TEST_F(KeyCommandsTest, AnOlderKeyServesEveryRelayServiceUntilOneIsRemoved) {
  plant(legacy_account_key_entry("u-1", "openai"), "older-key");
  // Asking for the statuses is enough to share out the older key. Its kind does not matter, as an
  // "openai" key also serves the video service, but the service outside the relay gets nothing.
  EXPECT_EQ(statuses({"relay-video", "relay-text", "other-image"}), R"(["relay-video","relay-text"])");
  EXPECT_EQ(service_key("other-image"), std::nullopt);

  const auto removed = call("remove_service_secret", {{"serviceId", "relay-text"}, {"expectedAccountId", "u-1"}});
  ASSERT_TRUE(removed.resolved()) << removed.json;
  EXPECT_EQ(removed.json, "null");
  // Each relay service holds its own copy by now, so removing one leaves the other.
  EXPECT_EQ(statuses({"relay-video", "relay-text"}), R"(["relay-video"])");
  // The older entry must be gone as well, or the next migration would give relay-text its key
  // back.
  EXPECT_FALSE(entry(legacy_account_key_entry("u-1", "openai")));
}

TEST_F(KeyCommandsTest, AKeyOfADeletedServiceCanStillBeRemovedWhileTheLedgerKnowsIt) {
  with_local([](Database& db) {
    // Puts the service into the ledger only; it is in no saved settings, just like a service that
    // was saved once and then deleted.
    ASSERT_TRUE(db.execute("INSERT INTO api_service_identities VALUES ('gone', 'video', 'https://g.example', 'seedance-video')"));
  });
  plant(service_secret_entry("u-1", "gone").value(), "old-key");
  // Both rounds must succeed, so removing a key that is no longer there is not an error.
  for (int round = 0; round < 2; ++round) {  // the second time the entry is already gone
    const auto answer = call("remove_service_secret", {{"serviceId", "gone"}, {"expectedAccountId", "u-1"}});
    EXPECT_TRUE(answer.resolved()) << answer.json;
  }
  EXPECT_EQ(service_key("gone"), std::nullopt);
}

TEST_F(KeyCommandsTest, TheSingleKeyCommandKeepsItsKindAndReachesOnlyTheRelayServices) {
  // This service has a key of its own before the single key arrives, and must keep it.
  plant(service_secret_entry("u-1", "relay-video").value(), "own-key");
  const auto stored = call("store_secret", {{"kind", "openai"}, {"value", " single "}, {"expectedAccountId", "u-1"}});
  ASSERT_TRUE(stored.resolved()) << stored.json;
  EXPECT_EQ(stored.json, "null");

  EXPECT_EQ(service_key("relay-video"), "own-key");
  EXPECT_EQ(service_key("relay-text"), "single");
  EXPECT_EQ(service_key("other-image"), std::nullopt);
  // Once the services have their copies, no entry of the older form may remain for any kind.
  for (const auto kind : kLegacyKeyKinds) EXPECT_FALSE(entry(legacy_account_key_entry("u-1", kind))) << kind;
  // Only its own kind's entry was ever written.
  for (const auto& change : keychain_->changes()) {
    // Only writes could file the key under a wrong kind, so removals of other kinds' entries are
    // not held against the command.
    if (change.operation == SecretOperation::Set) {
      EXPECT_NE(change.account, legacy_account_key_entry("u-1", "seedance"));
    }
  }
}

TEST_F(KeyCommandsTest, TheSingleKeyGoesOnlyToServicesSavedWhenItIsStored) {
  const ApiServiceProfile elsewhere = service_profile("other-image", "https://images.other.example", "openai-image");
  // Replaces all the fixture's services, relay and managed ones included, and leaves just the one
  // the single key may not reach.
  save(settings_with_services({}, {}, {elsewhere}));
  // No saved service may receive it, so it is not kept, and the answer says so.
  EXPECT_EQ(call("store_secret", {{"kind", "imageai"}, {"value", "single"}, {"expectedAccountId", "u-1"}}).json,
            json_text("没有可接收此密钥的 API 服务，密钥未保存。"));
  EXPECT_FALSE(entry(legacy_account_key_entry("u-1", "imageai")));
  EXPECT_EQ(call("has_local_api_key", {{"expectedAccountId", "u-1"}}).json, "false");

  // A relay service saved afterwards gets no copy of it.
  save(settings_with_services({service_profile("relay-video", relay_base_url(), "seedance-video")}, {}, {elsewhere}));
  // The refused key was not kept anywhere, so a migration started by this call has nothing to hand
  // to the new service.
  EXPECT_EQ(call("has_local_api_key", {{"expectedAccountId", "u-1"}}).json, "false");
  EXPECT_EQ(service_key("relay-video"), std::nullopt);
}

TEST_F(KeyCommandsTest, RemovingTheSingleKeyRemovesEveryKeyOfTheAccountOnly) {
  for (const auto* id : {"relay-video", "relay-text", "other-image"}) plant(service_secret_entry("u-1", id).value(), "k");
  // The same service id under another account, to show that the removal stops at the account.
  plant(service_secret_entry("u-2", "relay-video").value(), "k2");
  plant(legacy_account_key_entry("u-1", "seedance"), "older");
  EXPECT_EQ(call("has_local_api_key", {{"expectedAccountId", "u-1"}}).json, "true");

  // The kind given is "imageai", yet the older "seedance" entry and the keys of all three services
  // must go too.
  const auto removed = call("remove_secret", {{"kind", "imageai"}, {"expectedAccountId", "u-1"}});
  ASSERT_TRUE(removed.resolved()) << removed.json;
  for (const auto* id : {"relay-video", "relay-text", "other-image"}) EXPECT_EQ(service_key(id), std::nullopt) << id;
  EXPECT_FALSE(entry(legacy_account_key_entry("u-1", "seedance")));
  EXPECT_EQ(service_key("relay-video", "u-2"), "k2");
}

TEST_F(KeyCommandsTest, WithoutManagedServicesOrKeysNothingIsConfigured) {
  // The fixture's managed service is reported as configured without a key, so it is left out here;
  // a relay service with no key remains.
  save(settings_with_services({service_profile("relay-video", relay_base_url(), "seedance-video")}, {}, {}));
  EXPECT_EQ(call("has_local_api_key", {{"expectedAccountId", "u-1"}}).json, "false");
}

TEST_F(KeyCommandsTest, AKeychainFailureReachesThePageAsTheCredentialStoreError) {
  // Only writing fails, so the checks before it still pass and the error comes from the moment of
  // storing.
  keychain_->store().inject_failure(SecretOperation::Set, "the keyring is locked");
  const auto answer =
      call("store_service_secret", {{"serviceId", "relay-video"}, {"value", "k"}, {"expectedAccountId", "u-1"}});
  EXPECT_FALSE(answer.resolved());
  // The expected text is built by the same function that words the error, so the test fixes the
  // kind of error and its detail, not the phrasing.
  EXPECT_EQ(answer.json, json_text(app_error_text(AppError::CredentialStore("the keyring is locked"))));
}

TEST_F(KeyCommandsTest, TheStartUpBundleCarriesTheKeyFlagsOfTheSignedInAccountOnly) {
  plant(service_secret_entry("u-1", "relay-text").value(), "text-key");
  // Calls the command anew each time, so the two uses below show the state before and after
  // signing out.
  const auto flags = [&] {
    const auto answer = call("bootstrap_app", Json::object());
    EXPECT_TRUE(answer.resolved()) << answer.json;
    const auto settings = parse_json(answer.json).value().at("settings");
    std::string out;
    for (const auto* list : {"videoApiServices", "promptApiServices", "imageApiServices"}) {
      for (const auto& profile : settings.at(list)) out += profile.at("keyConfigured").get<bool>() ? "1" : "0";
      out += " ";
    }
    for (const auto* flag : {"seedanceKeyConfigured", "openAiKeyConfigured", "imageAiKeyConfigured"}) {
      out += settings.at(flag).get<bool>() ? "1" : "0";
    }
    return out;
  };
  // In the video list relay-video has no key and the managed service counts as configured, hence
  // 01. The text service has the planted key and the image service none. The last group has one
  // flag for each list, set when any service in that list is configured.
  EXPECT_EQ(flags(), "01 1 0 110");
  // The bundle may say that a key exists but must not contain its text.
  EXPECT_EQ(call("bootstrap_app", Json::object()).json.find("text-key"), std::string::npos);

  ASSERT_TRUE(remove_platform_session(data_dir(), SessionFile::Remembered, keychain_->store()));
  // The planted entry was not removed, only the session, yet every flag drops, the managed
  // service's included.
  EXPECT_EQ(flags(), "00 0 0 000");
}

}  // namespace
}  // namespace velmora
