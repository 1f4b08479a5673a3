#pragma once

// The update feed: its address with the placeholders filled in, the headers a check may carry, the versions it
// compares and the offer it answers with.

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/http_client.h"
#include "core/json.h"
#include "core/record.h"

namespace velmora {

// The platform and processor the feed is asked about; together they name the package in the feed's answer.
inline constexpr std::string_view kUpdateTarget = "linux";
inline constexpr std::string_view kUpdateArch = "x86_64";

inline constexpr std::string_view kUpdateFeedInvalid = "更新信息无效。";

// A semantic version: three numbers and an optional pre-release part (build metadata is ignored).
struct UpdateVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;

  std::strong_ordering operator<=>(const UpdateVersion& other) const;
  bool operator==(const UpdateVersion& other) const = default;
};

// Absent for anything that is not a version ("1.2", "1.02.3", "latest").
std::optional<UpdateVersion> parse_update_version(std::string_view text);

// True only when both are versions and the offered one is higher.
bool is_newer_version(std::string_view offered, std::string_view running);

// The feed address with "{{target}}", "{{arch}}" and "{{current_version}}" replaced.
std::string update_feed_url(std::string_view feed_template, std::string_view current_version);

// The headers the page asks the check to carry. Only the account's bearer token and the device header are
// passed, and only to a feed with the platform's own https origin: the feed address is a build setting, but a
// token must never reach another host, nor any host in clear.
std::vector<HttpHeader> update_check_headers(std::string_view feed_url, std::string_view platform_base_url,
                                             const std::map<std::string, std::string>& page_headers);

// One package of the feed's answer: where it is and its signature (the minisign signature file, base64-encoded).
struct UpdatePackageEntry {
  std::string url;
  std::string signature;
};

// The feed's answer in the updater's standard form.
struct UpdateFeedAnswer {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::map<std::string, UpdatePackageEntry> platforms;
};

template <>
struct RecordSchema<UpdatePackageEntry> {
  static constexpr std::string_view name = "UpdatePackageEntry";
  static inline const auto fields =
      std::make_tuple(required("url", &UpdatePackageEntry::url), required("signature", &UpdatePackageEntry::signature));
};

template <>
struct RecordSchema<UpdateFeedAnswer> {
  static constexpr std::string_view name = "UpdateFeedAnswer";
  static inline const auto fields = std::make_tuple(
      required("version", &UpdateFeedAnswer::version), optional("notes", &UpdateFeedAnswer::notes),
      optional("pub_date", &UpdateFeedAnswer::pub_date), required("platforms", &UpdateFeedAnswer::platforms));
};

// A newer version the feed offers for this platform.
struct UpdateOffer {
  std::string version;
  std::string current_version;
  std::string notes;
  std::optional<std::string> date;
  UpdatePackageEntry package;
  Json raw;  // the whole answer: the page reads its own keys from it
};

// Absent when the feed offers nothing newer than `current_version` for this platform. An answer that is not
// the feed's form, or a version that is not one, is refused.
Result<std::optional<UpdateOffer>> read_update_offer(const Json& answer, std::string_view current_version);

}  // namespace velmora
