#include "core/libsecret_store.h"

#include <libsecret/secret.h>

#include <map>
#include <memory>
#include <set>

namespace velmora {
namespace {

// The schema name is recorded with each entry, so entries of another program with the same two attribute
// names are never matched.
const SecretSchema* entry_schema() {
  static const SecretSchema schema = {
      "ai.velmora.desktop.Secret",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ItemListFree {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};

using ValueHolder = std::unique_ptr<SecretValue, SecretValueUnref>;
using ServiceHolder = std::unique_ptr<SecretService, GObjectUnref>;
using ItemList = std::unique_ptr<GList, ItemListFree>;

// The facility's own words become the user's text after the credential prefix.
AppError store_error(GError* raw, std::string_view fallback) {
  std::unique_ptr<GError, GErrorFree> error(raw);
  if (error && error->message && *error->message) return AppError::CredentialStore(error->message);
  return AppError::CredentialStore(std::string(fallback));
}

// A locked keyring whose unlock prompt was refused or could not be shown hides its entries from a plain lookup,
// which would then look exactly like a missing entry. Callers treat a missing entry as gone for good (a session
// without tokens is thrown away), so a locked entry has to be an error instead.
AppError locked_error() { return AppError::CredentialStore("the keyring that holds this entry is locked"); }

// Attribute values travel over D-Bus as strings, which cannot hold a NUL and must be UTF-8.
Status check_account(std::string_view account) {
  if (account.find('\0') != std::string_view::npos ||
      !g_utf8_validate(account.data(), static_cast<gssize>(account.size()), nullptr)) {
    return fail(AppError::CredentialStore("invalid keychain account name"));
  }
  return {};
}

using AttributesHolder = std::unique_ptr<GHashTable, HashTableUnref>;

Result<ItemList> search(GHashTable* attributes, SecretSearchFlags flags) {
  GError* error = nullptr;
  ServiceHolder secret_service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
  if (!secret_service) return fail(store_error(error, "the Secret Service is not available"));
  GList* items = secret_service_search_sync(secret_service.get(), entry_schema(), attributes, flags, nullptr, &error);
  if (error) {
    ItemList ignored(items);
    return fail(store_error(error, "the keychain could not be searched"));
  }
  return ItemList(items);
}

// Every entry with our service and this account, locked ones included; the Secret Service is asked to unlock
// those (which may prompt the user), and what stays locked is reported by the caller.
Result<ItemList> find_entries(const std::string& service, const std::string& account, SecretSearchFlags extra) {
  AttributesHolder attributes(
      secret_attributes_build(entry_schema(), "service", service.c_str(), "account", account.c_str(), nullptr));
  return search(attributes.get(), static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | extra));
}

// Every entry of our service, as they are: nothing is unlocked and no secret is fetched yet.
Result<ItemList> find_service_entries(const std::string& service) {
  AttributesHolder attributes(secret_attributes_build(entry_schema(), "service", service.c_str(), nullptr));
  return search(attributes.get(), SECRET_SEARCH_ALL);
}

std::optional<std::string> account_of(SecretItem* item) {
  AttributesHolder attributes(secret_item_get_attributes(item));
  if (!attributes) return std::nullopt;
  const auto* account = static_cast<const gchar*>(g_hash_table_lookup(attributes.get(), "account"));
  if (!account) return std::nullopt;
  return std::string(account);
}

Result<std::string> secret_of(SecretItem* item) {
  ValueHolder value(secret_item_get_secret(item));
  if (!value) return fail(AppError::CredentialStore("the secret could not be read"));
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  return std::string(bytes, length);
}

}  // namespace

LibsecretStore::LibsecretStore(std::string service) : service_(std::move(service)) {}

Status LibsecretStore::set_secret(std::string_view account, std::string_view secret) {
  VL_TRY_STATUS(check_account(account));
  const std::string name(account);
  // The binary form keeps the secret byte for byte, whatever it holds.
  ValueHolder value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  const std::string label = "Velmora AI: " + name;
  GError* error = nullptr;
  const gboolean stored =
      secret_password_store_binary_sync(entry_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr,
                                        &error, "service", service_.c_str(), "account", name.c_str(), nullptr);
  if (!stored) return fail(store_error(error, "the secret could not be stored"));
  return {};
}

Result<std::optional<std::string>> LibsecretStore::get_secret(std::string_view account) {
  VL_TRY_STATUS(check_account(account));
  const ItemList items = VL_TRY(find_entries(service_, std::string(account), SECRET_SEARCH_LOAD_SECRETS));
  if (!items) return std::optional<std::string>{};
  // Unlocked entries come first, so a locked one is only the answer when nothing else matched.
  auto* item = static_cast<SecretItem*>(items->data);
  if (secret_item_get_locked(item)) return fail(locked_error());
  return std::optional<std::string>{VL_TRY(secret_of(item))};
}

Result<SecretsByAccount> LibsecretStore::get_secrets(std::span<const std::string> accounts) {
  for (const auto& account : accounts) VL_TRY_STATUS(check_account(account));
  SecretsByAccount found;
  if (accounts.empty()) return found;
  const std::set<std::string_view> wanted(accounts.begin(), accounts.end());
  // One search lists the service's entries with their attributes; one more fetches the secrets of those asked
  // for, where a lookup per account would cost a search, an item and a fetch each.
  const ItemList items = VL_TRY(find_service_entries(service_));
  std::map<std::string, SecretItem*, std::less<>> unlocked;
  std::set<std::string, std::less<>> locked;
  for (GList* node = items.get(); node != nullptr; node = node->next) {
    auto* item = static_cast<SecretItem*>(node->data);
    auto account = account_of(item);
    if (!account || !wanted.contains(*account)) continue;
    if (secret_item_get_locked(item)) {
      locked.insert(std::move(*account));
    } else {
      unlocked.emplace(std::move(*account), item);
    }
  }
  if (!unlocked.empty()) {
    GList* chosen = nullptr;
    for (const auto& [account, item] : unlocked) chosen = g_list_prepend(chosen, item);
    GError* error = nullptr;
    const gboolean loaded = secret_item_load_secrets_sync(chosen, nullptr, &error);
    g_list_free(chosen);
    if (!loaded) return fail(store_error(error, "the secrets could not be read"));
    for (const auto& [account, item] : unlocked) found.emplace(account, VL_TRY(secret_of(item)));
  }
  // An account found only in a locked keyring is read alone, which asks the Secret Service to unlock it (and
  // reports it locked when it stays so), as a single read would.
  for (const auto& account : locked) {
    if (unlocked.contains(account)) continue;
    if (auto secret = VL_TRY(get_secret(account))) found.emplace(account, std::move(*secret));
  }
  return found;
}

Status LibsecretStore::delete_secret(std::string_view account) {
  VL_TRY_STATUS(check_account(account));
  const ItemList items = VL_TRY(find_entries(service_, std::string(account), SECRET_SEARCH_NONE));
  for (GList* node = items.get(); node != nullptr; node = node->next) {
    if (secret_item_get_locked(static_cast<SecretItem*>(node->data))) return fail(locked_error());
  }
  for (GList* node = items.get(); node != nullptr; node = node->next) {
    GError* error = nullptr;
    if (!secret_item_delete_sync(static_cast<SecretItem*>(node->data), nullptr, &error)) {
      return fail(store_error(error, "the secret could not be deleted"));
    }
  }
  return {};
}

}  // namespace velmora
