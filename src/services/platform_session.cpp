#include "services/platform_session.h"

#include <iostream>
#include <system_error>

#include "core/fs.h"
#include "core/text.h"
#include "services/platform_base_url.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A session file is a few hundred bytes; anything far larger is not one of ours.
constexpr std::uint64_t kMaxSessionFileBytes = 1024 * 1024;

PlatformSession joined_session(StoredPlatformSession stored, PlatformTokenPair tokens) {
  return PlatformSession{
      .api_base_url = accepted_platform_base_url(stored.api_base_url),
      .access_token = std::move(tokens.access_token),
      .refresh_token = std::move(tokens.refresh_token),
      .expires_at = std::move(stored.expires_at),
      .user = std::move(stored.user),
      .remember = stored.remember,
  };
}

// Files of earlier versions carried the tokens themselves. Moving them into the keychain is worth a retry on
// the next read, so a failure is only noted here, without anything of the session in the note.
void move_tokens_into_keychain(const fs::path& app_data_dir, SessionFile file, const PlatformSession& session,
                               SecretStore& secrets) {
  if (auto written = write_platform_session(app_data_dir, file, session, secrets); !written) {
    std::cerr << "Velmora could not move the tokens of " << platform_session_path(app_data_dir, file).filename()
              << " into the keychain: " << app_error_text(written.error()) << '\n';
  }
}

}  // namespace

fs::path platform_session_path(const fs::path& app_data_dir, SessionFile file) {
  return app_data_dir / (file == SessionFile::Remembered ? "platform-session.json" : "platform-session.runtime.json");
}

std::string_view platform_session_token_account(SessionFile file) {
  return file == SessionFile::Remembered ? "vl-platform-session" : "vl-platform-session-runtime";
}

SessionLookup look_up_platform_session(const fs::path& app_data_dir, SessionFile file, SecretStore& secrets) {
  const fs::path path = platform_session_path(app_data_dir, file);
  std::error_code status_error;
  if (!fs::exists(fs::symlink_status(path, status_error))) return std::unexpected(NoSession::NoFile);

  auto text = read_file(path, kMaxSessionFileBytes);
  if (!text || !is_valid_utf8(*text)) return std::unexpected(NoSession::Damaged);
  auto value = parse_json(*text);
  if (!value) return std::unexpected(NoSession::Damaged);

  // The full record only reads when the file still holds both tokens: the form of earlier versions.
  if (auto legacy = read_record<PlatformSession>(*value)) {
    legacy->api_base_url = accepted_platform_base_url(legacy->api_base_url);
    move_tokens_into_keychain(app_data_dir, file, *legacy, secrets);
    return std::move(*legacy);
  }

  auto stored = read_record<StoredPlatformSession>(*value);
  if (!stored) return std::unexpected(NoSession::Damaged);

  auto entry = secrets.get_secret(platform_session_token_account(file));
  if (!entry) return std::unexpected(NoSession::KeychainFailed);
  if (!*entry) return std::unexpected(NoSession::Damaged);
  auto tokens = parse_record<PlatformTokenPair>(**entry);
  if (!tokens) return std::unexpected(NoSession::Damaged);
  return joined_session(std::move(*stored), std::move(*tokens));
}

std::optional<PlatformSession> read_platform_session(const fs::path& app_data_dir, SessionFile file,
                                                     SecretStore& secrets) {
  auto found = look_up_platform_session(app_data_dir, file, secrets);
  if (!found) return std::nullopt;
  return std::move(*found);
}

Status write_platform_session(const fs::path& app_data_dir, SessionFile file, const PlatformSession& session,
                              SecretStore& secrets) {
  const PlatformTokenPair tokens{.access_token = session.access_token, .refresh_token = session.refresh_token};
  const StoredPlatformSession stored{
      .api_base_url = accepted_platform_base_url(session.api_base_url),
      .expires_at = session.expires_at,
      .user = session.user,
      .remember = session.remember,
  };
  // Tokens first: when the keychain refuses, the old file still pairs with the old tokens.
  VL_TRY_STATUS(secrets.set_secret(platform_session_token_account(file), write_record(tokens)));
  return write_file_atomically(platform_session_path(app_data_dir, file), write_record(stored), FileMode::OwnerOnly);
}

Status remove_platform_session(const fs::path& app_data_dir, SessionFile file, SecretStore& secrets) {
  VL_TRY_STATUS(remove_path_no_follow(platform_session_path(app_data_dir, file)));
  return secrets.delete_secret(platform_session_token_account(file));
}

Result<PlatformSession> active_platform_session(const fs::path& app_data_dir, SecretStore& secrets) {
  auto session = read_platform_session(app_data_dir, SessionFile::Remembered, secrets);
  if (!session) session = read_platform_session(app_data_dir, SessionFile::Runtime, secrets);
  if (!session) return fail_message("请先登录 Velmora 账号。");
  if (session->user.status != "active") return fail_message("当前账号已被锁定。");
  return std::move(*session);
}

Result<PlatformSession> active_platform_session_for_expected_account(const fs::path& app_data_dir,
                                                                     SecretStore& secrets,
                                                                     std::string_view expected_account_id) {
  auto session = VL_TRY(active_platform_session(app_data_dir, secrets));
  // Only the page's side is trimmed: a stored id is compared as it is.
  const std::string_view expected = trim(expected_account_id);
  if (expected.empty() || expected != session.user.id) {
    return fail_message("登录账号已发生变化，此操作已取消；请在当前账号下重试。");
  }
  return session;
}

void clear_runtime_platform_session(const fs::path& app_data_dir, SecretStore& secrets) {
  (void)remove_path_no_follow(platform_session_path(app_data_dir, SessionFile::Runtime));
  (void)secrets.delete_secret(platform_session_token_account(SessionFile::Runtime));
}

std::optional<std::string> remembered_platform_user_id(const fs::path& app_data_dir, SecretStore& secrets) {
  auto session = read_platform_session(app_data_dir, SessionFile::Remembered, secrets);
  if (!session) return std::nullopt;
  return std::move(session->user.id);
}

}  // namespace velmora
