#pragma once

// The program's updater: asks the feed for a newer version, holds the offer as a pending update until the page
// installs or releases it, downloads the package with progress, verifies its minisign signature against the
// key built into the program, and installs it.
//
// Refusals that keep a user safe: without a built-in key nothing is checked or installed; only a version newer
// than the running one is offered or installed; the signature and its trusted comment (which must name the
// offered version and this platform) are checked before a byte of the package is unpacked.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/http_client.h"
#include "core/json.h"
#include "lib/update_feed.h"
#include "lib/work_in_flight.h"

namespace velmora {

inline constexpr std::string_view kUpdateKeyMissing = "此版本未内置更新公钥，无法检查或安装更新。";
inline constexpr std::string_view kUpdatePending = "更新信息已失效，请重新检查更新。";
inline constexpr std::string_view kUpdateCommentMismatch = "更新包签名的可信注释与所提供的版本不符。";

// Large enough for the program and its page many times over; a feed cannot make the program hold more.
inline constexpr std::size_t kMaxUpdatePackageBytes = std::size_t{512} << 20;

struct UpdaterSettings {
  std::string feed_template;      // with "{{target}}", "{{arch}}" and "{{current_version}}"
  std::string public_key;         // minisign public key; empty refuses every check and install
  std::string current_version;
  std::string platform_base_url;  // the one origin a check may carry the account's token to
  std::filesystem::path install_root;
  // How long an install waits for running submissions, queries and downloads before it goes ahead.
  std::chrono::milliseconds settle_bound = std::chrono::minutes(5);
};

// Progress of a download as the page shows it: the announced total once, each piece's length, then the end.
struct DownloadProgress {
  enum class Kind { Started, Chunk, Finished };
  Kind kind;
  std::optional<std::uint64_t> content_length;  // Started only
  std::uint64_t chunk_length = 0;               // Chunk only
};

struct PendingUpdate {
  std::uint64_t id = 0;
  UpdateOffer offer;
};

// The words a package's trusted comment must hold: the offered version and this platform, so a validly signed
// package of another version or platform cannot be passed off as this one.
std::string update_trusted_comment_tokens(std::string_view version);

class Updater {
 public:
  Updater(UpdaterSettings settings, std::shared_ptr<const HttpClient> http, WorkInFlight& work);

  // Asks the feed. Any update still held is released first. Absent when nothing newer is offered.
  Result<std::optional<PendingUpdate>> check(const std::map<std::string, std::string>& page_headers,
                                             std::chrono::milliseconds timeout);

  // Downloads, verifies and installs the pending update `id`, telling `progress` as it goes.
  Status download_and_install(std::uint64_t id, const std::function<void(const DownloadProgress&)>& progress);

  // Forgets the pending update; an unknown id is ignored.
  void release(std::uint64_t id);

  // The program a restart should start: the installed one once an install finished in this run.
  std::optional<std::filesystem::path> installed_program() const;

  const std::string& current_version() const { return settings_.current_version; }

 private:
  std::optional<UpdateOffer> take_pending(std::uint64_t id);

  const UpdaterSettings settings_;
  const std::shared_ptr<const HttpClient> http_;
  WorkInFlight& work_;
  mutable std::mutex mutex_;
  std::optional<PendingUpdate> pending_;
  std::uint64_t next_id_ = 1;
  bool installed_ = false;
};

// Reads a feed answer's signature field: the base64 of a minisign signature file.
Result<std::string> decode_update_signature(std::string_view field);

// The pending update as the page receives it.
Json pending_update_json(const PendingUpdate& update);

}  // namespace velmora
