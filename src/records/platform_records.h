#pragma once

// The records of the signed-in platform account: the session the page hands over after a sign-in, its user,
// the login the user asked to remember, and the two halves a stored session is split into (the file keeps
// everything but the tokens; the keychain keeps the tokens).

#include <optional>
#include <string>
#include <tuple>

#include "core/record.h"

namespace velmora {

struct PlatformUser {
  std::string id;
  std::string username;
  std::optional<std::string> email;
  std::string display_name;
  std::string status;  // only exactly "active" is usable
  std::optional<std::string> lock_reason;
  bool force_password_change = false;
  double points = 0;
  std::string created_at;
};

struct PlatformSession {
  std::string api_base_url;
  std::string access_token;
  std::string refresh_token;
  std::string expires_at;  // kept as the platform gave it; the page compares it with the clock
  PlatformUser user;
  bool remember = true;
};

struct RememberedPlatformLogin {
  std::string username;
  std::string password;
};

// A session as its file holds it: without the tokens.
struct StoredPlatformSession {
  std::string api_base_url;
  std::string expires_at;
  PlatformUser user;
  bool remember = true;
};

// The password of a session file's keychain entry.
struct PlatformTokenPair {
  std::string access_token;
  std::string refresh_token;
};

namespace platform_records_detail {
inline bool remembered_by_default() { return true; }
}  // namespace platform_records_detail

template <>
struct RecordSchema<PlatformUser> {
  static constexpr std::string_view name = "PlatformUser";
  static inline const auto fields = std::make_tuple(
      required("id", &PlatformUser::id), defaulted("username", &PlatformUser::username),
      optional("email", &PlatformUser::email), required("displayName", &PlatformUser::display_name),
      required("status", &PlatformUser::status), optional("lockReason", &PlatformUser::lock_reason),
      required("forcePasswordChange", &PlatformUser::force_password_change),
      defaulted("points", &PlatformUser::points), required("createdAt", &PlatformUser::created_at));
};

template <>
struct RecordSchema<PlatformSession> {
  static constexpr std::string_view name = "PlatformSession";
  static inline const auto fields = std::make_tuple(
      defaulted("apiBaseUrl", &PlatformSession::api_base_url), required("accessToken", &PlatformSession::access_token),
      required("refreshToken", &PlatformSession::refresh_token), required("expiresAt", &PlatformSession::expires_at),
      required("user", &PlatformSession::user),
      defaulted("remember", &PlatformSession::remember, &platform_records_detail::remembered_by_default));
};

template <>
struct RecordSchema<RememberedPlatformLogin> {
  static constexpr std::string_view name = "RememberedPlatformLogin";
  static inline const auto fields = std::make_tuple(required("username", &RememberedPlatformLogin::username),
                                                    required("password", &RememberedPlatformLogin::password));
};

template <>
struct RecordSchema<StoredPlatformSession> {
  static constexpr std::string_view name = "StoredPlatformSession";
  static inline const auto fields = std::make_tuple(
      defaulted("apiBaseUrl", &StoredPlatformSession::api_base_url),
      required("expiresAt", &StoredPlatformSession::expires_at), required("user", &StoredPlatformSession::user),
      defaulted("remember", &StoredPlatformSession::remember, &platform_records_detail::remembered_by_default));
};

template <>
struct RecordSchema<PlatformTokenPair> {
  static constexpr std::string_view name = "PlatformTokenPair";
  static inline const auto fields = std::make_tuple(required("accessToken", &PlatformTokenPair::access_token),
                                                    required("refreshToken", &PlatformTokenPair::refresh_token));
};

}  // namespace velmora
