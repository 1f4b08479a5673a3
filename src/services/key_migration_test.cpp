/*
 * Checks how an older single key is found, copied into service entries and removed, and how the
 * per-profile and per-category flags follow from the keys present. Most tests plant entries in the
 * store behind the recording keychain, run one lookup for a user, then read the entries back to
 * see what moved. The order of calls matters in several of them: a first lookup changes the
 * keychain, and a second shows what a later account or a later service still finds. The last test
 * covers the address rule alone, without a keychain.
 */
#include "services/key_migration.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "services/service_keys.h"
#include "storage/settings_defaults.h"
#include "support/recording_secret_store.h"
#include "support/service_settings.h"

namespace velmora {
namespace {

using testing::RecordingSecretStore;
using testing::service_profile;
using testing::settings_with_services;

class KeyMigrationTest : public ::testing::Test {
 protected:
  // Returns nothing because a fatal gtest assertion needs a void function. A failure here ends
  // only this helper, not the calling test.
  void plant(const std::string& account, const std::string& secret) {
    ASSERT_TRUE(keychain_.store().set_secret(account, secret));
  }
  std::optional<std::string> entry(const std::string& account) { return keychain_.store().get_secret(account).value(); }
  std::optional<std::string> service_key(std::string_view user, std::string_view id) {
    return entry(service_secret_entry(user, id).value());
  }
  // Looks at the account's own entries only; shared entries have to be checked separately.
  bool any_older_entry_of(std::string_view user) {
    for (const auto kind : kLegacyKeyKinds) {
      if (entry(legacy_account_key_entry(user, kind))) return true;
    }
    return false;
  }

  // Two services on the built-in relay (one through its "/v1" address), one elsewhere, and the managed video
  // service, which never has an entry of its own.
  AppSettings saved_ = settings_with_services(
      {service_profile("relay-video", relay_base_url(), "seedance-video"),
       testing::managed_profile("velmora-default-video", "https://platform.example", "auto-video")},
      {service_profile("relay-text", relay_base_url() + "/v1/", "openai-chat")},
      {service_profile("other-image", "https://images.other.example/v1", "openai-image")});
  RecordingSecretStore keychain_;
};

TEST_F(KeyMigrationTest, ASharedKeyGoesToTheFirstAccountThatAsksAndToNoOther) {
  // The blanks around the key show that it is trimmed on reading, and the trimmed form is what
  // gets copied into the account's entry.
  plant(legacy_shared_key_entry("openai"), "  shared-key ");

  EXPECT_EQ(legacy_unified_api_key_for_session(keychain_, "u-1").value(), "shared-key");
  // Kept under its own kind, and no shared entry is left for another account.
  EXPECT_EQ(entry(legacy_account_key_entry("u-1", "openai")), "shared-key");
  for (const auto kind : kLegacyKeyKinds) EXPECT_FALSE(entry(legacy_shared_key_entry(kind)));

  // The first call deleted the shared entries, so a second account finds neither its own key nor a
  // shared one. The first account is now served from its own copy.
  EXPECT_EQ(legacy_unified_api_key_for_session(keychain_, "u-2").value(), std::nullopt);
  EXPECT_EQ(legacy_unified_api_key_for_session(keychain_, "u-1").value(), "shared-key");
}

TEST_F(KeyMigrationTest, ABlankOlderEntryIsPassedOverForTheNextKind) {
  // Kinds are tried in the order seedance, openai, imageai. The blank entry counts as no key and
  // openai has none, so the third is returned before any shared entry is read.
  plant(legacy_account_key_entry("u-1", "seedance"), "   ");
  plant(legacy_account_key_entry("u-1", "imageai"), "image-key");
  plant(legacy_shared_key_entry("seedance"), "shared-key");

  EXPECT_EQ(legacy_unified_api_key_for_session(keychain_, "u-1").value(), "image-key");
  // The account had a key of its own, so the shared one stays for whoever needs it.
  EXPECT_EQ(entry(legacy_shared_key_entry("seedance")), "shared-key");
}

TEST_F(KeyMigrationTest, AnOlderKeyMovesOnlyIntoServicesOnTheRelayAndNeverReplacesAKey) {
  plant(legacy_account_key_entry("u-1", "seedance"), "older-key");
  plant(service_secret_entry("u-1", "relay-text").value(), "own-text-key");

  const auto configured = configured_service_ids_for_session(keychain_, "u-1", saved_).value();

  // The order follows the lists, video before text, and the place within each list. The managed
  // service is included without a key, and the image service is left out because its address is
  // not on the relay.
  EXPECT_EQ(configured, (std::vector<std::string>{"relay-video", "velmora-default-video", "relay-text"}));
  EXPECT_EQ(service_key("u-1", "relay-video"), "older-key");
  EXPECT_EQ(service_key("u-1", "relay-text"), "own-text-key");
  EXPECT_EQ(service_key("u-1", "other-image"), std::nullopt);
  EXPECT_EQ(service_key("u-1", "velmora-default-video"), std::nullopt);
  // The older key now sits in a service entry, so its own entry goes.
  EXPECT_FALSE(any_older_entry_of("u-1"));
}

TEST_F(KeyMigrationTest, OnlyServicesSavedAtTheMigrationGetTheOlderKey) {
  struct Case {
    const char* name;
    AppSettings at_migration;
  };
  // In the first case no service can take the key, yet the older entries must still go: their
  // deletion depends on a key having been found, not on a copy having been made.
  const std::vector<Case> cases = {
      {"no service on the relay yet",
       settings_with_services({}, {}, {service_profile("other-image", "https://images.other.example", "openai-image")})},
      {"the relay services of the fixture", saved_},
  };
  for (const auto& c : cases) {
    // A fresh store for each case, so that entries written by one cannot affect the next.
    RecordingSecretStore keychain;
    ASSERT_TRUE(keychain.store().set_secret(legacy_account_key_entry("u-1", "seedance"), "first-key"));
    ASSERT_TRUE(keychain.store().set_secret(legacy_account_key_entry("u-1", "imageai"), "second-key"));
    // A blank entry is never used as a key but must be deleted with the others, since the cleanup
    // goes through every kind.
    ASSERT_TRUE(keychain.store().set_secret(legacy_account_key_entry("u-1", "openai"), " "));
    ASSERT_TRUE(configured_service_ids_for_session(keychain, "u-1", c.at_migration)) << c.name;
    for (const auto kind : kLegacyKeyKinds) {
      EXPECT_FALSE(keychain.store().get_secret(legacy_account_key_entry("u-1", kind)).value()) << c.name << kind;
    }

    // A relay service saved afterwards has no key until the user stores one for it.
    AppSettings later = c.at_migration;
    // Added only after the first lookup emptied the older entries. It is on the relay and would
    // have received the key had it been saved earlier.
    later.videoApiServices.push_back(service_profile("relay-later", relay_base_url(), "seedance-video"));
    const auto configured = configured_service_ids_for_session(keychain, "u-1", later).value();
    EXPECT_EQ(std::find(configured.begin(), configured.end(), "relay-later"), configured.end()) << c.name;
    EXPECT_FALSE(keychain.store().get_secret(service_secret_entry("u-1", "relay-later").value()).value()) << c.name;
    EXPECT_EQ(legacy_unified_api_key_for_session(keychain, "u-1").value(), std::nullopt) << c.name;
  }
}

TEST_F(KeyMigrationTest, WithoutAnyKeyOnlyManagedServicesAreConfiguredAndNothingIsWritten) {
  EXPECT_EQ(configured_service_ids_for_session(keychain_, "u-1", saved_).value(),
            std::vector<std::string>{"velmora-default-video"});
  // Without an older key there is nothing to copy and nothing to clean up, so the lookup must
  // leave no change.
  EXPECT_TRUE(keychain_.changes().empty());
  // Managed ids are left out of the prefetch as well as the key loop, so their entries must not
  // even be read.
  for (const auto& call : keychain_.calls()) {
    EXPECT_NE(call.account, service_secret_entry("u-1", "velmora-default-video").value());
  }
}

TEST_F(KeyMigrationTest, KeysArePerAccount) {
  // The user id is part of what the entry name is built from, so the same service id leads the
  // second user to a different, empty entry.
  plant(service_secret_entry("u-1", "relay-video").value(), "key-of-u1");
  EXPECT_EQ(configured_service_ids_for_session(keychain_, "u-2", saved_).value(),
            std::vector<std::string>{"velmora-default-video"});
}

TEST_F(KeyMigrationTest, AKeychainFailureStopsTheLookup) {
  // A failed read has to surface as an error. Treating it as a missing key would report services
  // as unconfigured while the keychain is merely locked.
  keychain_.store().inject_failure(SecretOperation::Get, "keyring locked");
  const auto result = configured_service_ids_for_session(keychain_, "u-1", saved_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), AppError::CredentialStore("keyring locked"));
}

TEST_F(KeyMigrationTest, FlagsFollowTheConfiguredServicesAndManagedOnesAlwaysCount) {
  AppSettings settings = saved_;
  settings.promptApiServices[0].keyConfigured = true;  // what the page sent counts for nothing

  // The managed id is deliberately missing from this list, yet its profile must still come out as
  // configured.
  apply_api_service_key_configuration(settings, {"other-image"});

  EXPECT_FALSE(settings.videoApiServices[0].keyConfigured);
  EXPECT_TRUE(settings.videoApiServices[1].keyConfigured);
  EXPECT_FALSE(settings.promptApiServices[0].keyConfigured);
  EXPECT_TRUE(settings.imageApiServices[0].keyConfigured);
  // True only because of the managed service; the other video service has no key.
  EXPECT_TRUE(settings.seedanceKeyConfigured);
  EXPECT_FALSE(settings.openAiKeyConfigured);
  EXPECT_TRUE(settings.imageAiKeyConfigured);
}

TEST_F(KeyMigrationTest, RefreshSetsTheFlagsFromTheKeychain) {
  // Only one service gets a key, and no older key exists that could fill the others. The text flag
  // must therefore turn on while the image flag stays off.
  plant(service_secret_entry("u-1", "relay-text").value(), "text-key");
  AppSettings settings = saved_;
  ASSERT_TRUE(refresh_api_service_key_configuration(settings, keychain_, "u-1"));
  EXPECT_TRUE(settings.promptApiServices[0].keyConfigured);
  EXPECT_TRUE(settings.openAiKeyConfigured);
  EXPECT_FALSE(settings.imageAiKeyConfigured);
}

TEST(LegacyKeyReach, OnlyTheBuiltInRelayRootQualifies) {
  EXPECT_TRUE(legacy_key_may_reach(relay_base_url()));
  // The trailing "/" and the "/v1" are both removed before comparing, which leaves the same root
  // as the plain relay address.
  EXPECT_TRUE(legacy_key_may_reach(relay_base_url() + "/v1/"));
  // Whole roots are compared, not beginnings, so an address that merely starts with the relay's
  // does not qualify, whether it goes on with a path, a longer host name or a query.
  EXPECT_FALSE(legacy_key_may_reach(relay_base_url() + "/other"));
  EXPECT_FALSE(legacy_key_may_reach(relay_base_url() + ".evil.example"));
  EXPECT_FALSE(legacy_key_may_reach(relay_base_url() + "?x=1"));
  EXPECT_FALSE(legacy_key_may_reach("https://api.other.example"));
  // An empty address yields no root, and a missing root never matches.
  EXPECT_FALSE(legacy_key_may_reach(""));
}

}  // namespace
}  // namespace velmora
