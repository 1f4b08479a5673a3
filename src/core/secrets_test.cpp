#include "core/secrets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

// The batch answers for its accounts without crossing to the store again (a store that now fails every read
// shows it), sends every other read and every write to the store, and follows its own writes.
TEST(PrefetchedSecrets, AnswersItsAccountsFromTheBatchAndFollowsItsWrites) {
  MemorySecretStore store;
  ASSERT_TRUE(store.set_secret("found", "one"));
  ASSERT_TRUE(store.set_secret("outside", "two"));
  const std::vector<std::string> accounts = {"found", "missing"};
  auto view = PrefetchedSecrets::read(store, accounts).value();

  store.inject_failure(SecretOperation::Get, "the keychain went away");
  EXPECT_EQ(view.get_secret("found").value(), "one");
  EXPECT_EQ(view.get_secret("missing").value(), std::nullopt);
  EXPECT_FALSE(view.get_secret("outside"));

  ASSERT_TRUE(view.set_secret("missing", "written"));
  ASSERT_TRUE(view.delete_secret("found"));
  EXPECT_EQ(view.get_secret("missing").value(), "written");
  EXPECT_EQ(view.get_secret("found").value(), std::nullopt);
  EXPECT_EQ(store.entries(), (std::map<std::string, std::string, std::less<>>{{"missing", "written"}, {"outside", "two"}}));

  // A write the store refuses leaves the batch as it was.
  store.inject_failure(SecretOperation::Set, "refused");
  EXPECT_FALSE(view.set_secret("missing", "again"));
  EXPECT_EQ(view.get_secret("missing").value(), "written");
}

TEST(PrefetchedSecrets, AFailedBatchIsTheStoresError) {
  MemorySecretStore store;
  store.inject_failure(SecretOperation::Get, "locked");
  const std::vector<std::string> accounts = {"any"};
  const auto view = PrefetchedSecrets::read(store, accounts);
  ASSERT_FALSE(view);
  EXPECT_EQ(view.error().kind(), AppError::Kind::CredentialStore);
}

}  // namespace
}  // namespace velmora
