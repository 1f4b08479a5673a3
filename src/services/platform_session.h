#pragma once

// The signed-in platform session on disk. It lives in one of two files in the data folder: one for a sign-in
// the user asked to remember, one that lasts a single run. Each file holds the session without its tokens; the
// tokens sit in that file's own keychain entry, so a file copied off the machine gives nobody access.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/expected.h"
#include "core/secrets.h"
#include "records/platform_records.h"

namespace velmora {

enum class SessionFile {
  Remembered,  // "platform-session.json": survives restarts
  Runtime,     // "platform-session.runtime.json": removed at every start
};

std::filesystem::path platform_session_path(const std::filesystem::path& app_data_dir, SessionFile file);

// The keychain account that holds the tokens of a session file.
std::string_view platform_session_token_account(SessionFile file);

// Why a session file gave no session. Only a damaged file may be thrown away: a keychain that fails (a locked
// keyring, a missing Secret Service) says nothing about the file, and deleting it would sign the user out.
enum class NoSession {
  NoFile,
  Damaged,            // unreadable file, a record that does not read, a missing or invalid token entry
  KeychainFailed,     // the token entry could not be read
};

using SessionLookup = Expected<PlatformSession, NoSession>;

// Reads a session file and joins the tokens of its keychain entry. A file of an earlier version that still
// carries both tokens is accepted; its tokens then move into the keychain and the file is rewritten without them
// (when that fails the session is still answered and the next read tries again).
SessionLookup look_up_platform_session(const std::filesystem::path& app_data_dir, SessionFile file,
                                       SecretStore& secrets);

// The same, for callers that only care whether there is a session.
std::optional<PlatformSession> read_platform_session(const std::filesystem::path& app_data_dir, SessionFile file,
                                                     SecretStore& secrets);

// Stores the tokens in the file's keychain entry, then writes the rest of the session over the whole file
// (owner-only from the moment it exists). A keychain failure leaves the old file untouched.
Status write_platform_session(const std::filesystem::path& app_data_dir, SessionFile file,
                              const PlatformSession& session, SecretStore& secrets);

// Deletes the file, then its keychain entry; either one being absent already counts as removed.
Status remove_platform_session(const std::filesystem::path& app_data_dir, SessionFile file, SecretStore& secrets);

// The session every account-scoped operation works for: the remembered file first, else the runtime file.
// No session, or a user whose status is not exactly "active", is refused with the user's sentence.
Result<PlatformSession> active_platform_session(const std::filesystem::path& app_data_dir, SecretStore& secrets);

// As above, and the page's idea of the account (trimmed) must be that session's user id, byte for byte, so that
// an operation started before an account switch cannot touch the other account's data.
Result<PlatformSession> active_platform_session_for_expected_account(const std::filesystem::path& app_data_dir,
                                                                     SecretStore& secrets,
                                                                     std::string_view expected_account_id);

// Start-up: a session kept for one run must not outlive a restart. Every failure is ignored.
void clear_runtime_platform_session(const std::filesystem::path& app_data_dir, SecretStore& secrets);

// Start-up: the account id of the remembered session, used to attribute rows of older versions.
std::optional<std::string> remembered_platform_user_id(const std::filesystem::path& app_data_dir,
                                                       SecretStore& secrets);

}  // namespace velmora
