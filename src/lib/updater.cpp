/*
 * Takes an update from the feed's answer to an installed package, under a numbered offer that the
 * caller passes back. check stores the offer with its id in pending_; download_and_install copies
 * it out, downloads, verifies signature and comment, waits for running work and then installs;
 * release or a new check drops it. The mutex guards pending_, next_id_ and installed_ and is not
 * held during requests or the install, so an id can go stale in between and is compared again
 * before pending_ is cleared.
 */
#include "lib/updater.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "lib/update_package.h"
#include "lib/update_signature.h"

namespace velmora {
namespace {

// Pieces of the body are handed on in batches of at least this size: the page only adds them up, and one event
// per network read would flood it.
constexpr std::uint64_t kProgressBatchBytes = 256 * 1024;

// Taken as "no update" by check, which tests for it before asking for JSON because such a reply
// has no body.
constexpr std::uint16_t kNoContent = 204;

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto start = text.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    const auto end = text.find_first_of(" \t", start);
    out.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    at = end == std::string_view::npos ? text.size() : end;
  }
  return out;
}

// Compares whole words, in any order and with others allowed among them: "version:0.5.1" does not
// pass for "version:0.5.15", and an added timestamp does no harm.
bool names_release(std::string_view trusted_comment, std::string_view version) {
  const auto present = words(trusted_comment);
  // Needs a name of its own, because words() returns views into this string.
  const std::string expected = update_trusted_comment_tokens(version);
  for (const auto token : words(expected)) {
    if (std::find(present.begin(), present.end(), token) == present.end()) return false;
  }
  return true;
}

Result<MinisignPublicKey> built_in_key(const UpdaterSettings& settings) {
  if (settings.public_key.empty()) return fail_message(std::string(kUpdateKeyMissing));
  return parse_minisign_public_key(settings.public_key);
}

std::unexpected<AppError> http_failure(std::uint16_t status) {
  return fail(AppError::Network("HTTP " + std::to_string(status)));
}

// Turns the client's per-read notices into the page's progress: Started once with the announced total, then
// the lengths in batches.
class ProgressBatcher {
 public:
  // Keeps a reference to the callback, which must outlive the batcher.
  explicit ProgressBatcher(const std::function<void(const DownloadProgress&)>& progress) : progress_(progress) {}

  void chunk(std::optional<std::uint64_t> content_length, std::size_t length) {
    start(content_length);
    pending_ += length;
    // A batch is sent whole, not cut to size: reads of 100000 bytes add up to 100000, 200000, then
    // 300000, which passes 262144 and goes out as one Chunk of 300000.
    if (pending_ >= kProgressBatchBytes) flush();
  }

  void finish() {
    // A body that brought no read notice still gets its Started, here without a total. The flush
    // then sends what is left below the batch size, so the lengths add up before Finished.
    start(std::nullopt);
    flush();
    progress_({DownloadProgress::Kind::Finished, std::nullopt, 0});
  }

 private:
  void start(std::optional<std::uint64_t> content_length) {
    if (started_) return;
    started_ = true;
    progress_({DownloadProgress::Kind::Started, content_length, 0});
  }

  void flush() {
    if (pending_ == 0) return;
    progress_({DownloadProgress::Kind::Chunk, std::nullopt, pending_});
    pending_ = 0;
  }

  const std::function<void(const DownloadProgress&)>& progress_;
  bool started_ = false;
  std::uint64_t pending_ = 0;
};

}  // namespace

std::string update_trusted_comment_tokens(std::string_view version) {
  return "version:" + std::string(version) + " target:" + std::string(kUpdateTarget) + "-" + std::string(kUpdateArch);
}

Result<std::string> decode_update_signature(std::string_view field) {
  // Decoding yields fewer bytes than there are base64 characters, so the field's own size is room
  // enough. Line breaks in the field are skipped.
  std::string text(field.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_init() < 0 ||
      sodium_base642bin(reinterpret_cast<unsigned char*>(text.data()), text.size(), field.data(), field.size(),
                        "\r\n", &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != field.data() + field.size()) {
    return fail_message(std::string(kUpdateSignatureMalformed));
  }
  text.resize(length);
  return text;
}

Json pending_update_json(const PendingUpdate& update) {
  return Json{{"rid", update.id},
              {"currentVersion", update.offer.current_version},
              {"version", update.offer.version},
              {"date", update.offer.date ? Json(*update.offer.date) : Json(nullptr)},
              {"body", update.offer.notes},
              {"rawJson", update.offer.raw}};
}

Updater::Updater(UpdaterSettings settings, std::shared_ptr<const HttpClient> http, WorkInFlight& work)
    : settings_(std::move(settings)), http_(std::move(http)), work_(work) {}

Result<std::optional<PendingUpdate>> Updater::check(const std::map<std::string, std::string>& page_headers,
                                                    std::chrono::milliseconds timeout) {
  VL_TRY(built_in_key(settings_));
  {
    // Dropped before the request, so a check that fails leaves nothing to install.
    std::lock_guard lock(mutex_);
    pending_.reset();
  }
  HttpRequest request;
  request.url = update_feed_url(settings_.feed_template, settings_.current_version);
  request.headers = update_check_headers(request.url, settings_.platform_base_url, page_headers);
  // Must come before Accept is added: what counts is whether update_check_headers let anything
  // through, and after that addition the list is no longer empty.
  request.credentials = request.headers.empty() ? Credentials::None : Credentials::Carried;
  request.timeout = timeout;
  request.headers.push_back({"Accept", "application/json"});
  const HttpResponse response = VL_TRY(http_->send(request));
  if (response.status == kNoContent) return std::optional<PendingUpdate>();
  if (!response.is_success()) return http_failure(response.status);
  const Json answer = VL_TRY(response.json());
  auto offer = VL_TRY(read_update_offer(answer, settings_.current_version));
  if (!offer) return std::optional<PendingUpdate>();
  std::lock_guard lock(mutex_);
  // Ids count up and are not reused by this Updater, so the id of a replaced offer does not match
  // a later one.
  pending_ = PendingUpdate{next_id_++, std::move(*offer)};
  return std::optional<PendingUpdate>(*pending_);
}

// Copies the offer and leaves it held, so the download works without the lock and a release
// meanwhile does not pull it away.
std::optional<UpdateOffer> Updater::take_pending(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  if (!pending_ || pending_->id != id) return std::nullopt;
  return pending_->offer;
}

Status Updater::download_and_install(std::uint64_t id, const std::function<void(const DownloadProgress&)>& progress) {
  const MinisignPublicKey key = VL_TRY(built_in_key(settings_));
  // The pending update stays held until it is installed, so a failed attempt can be tried again.
  const auto offer = take_pending(id);
  if (!offer) return fail_message(std::string(kUpdatePending));
  if (!is_newer_version(offer->version, settings_.current_version)) return fail_message(std::string(kUpdatePending));
  const std::string signature = VL_TRY(decode_update_signature(offer->package.signature));

  ProgressBatcher batcher(progress);
  HttpRequest request;
  request.url = offer->package.url;
  request.credentials = Credentials::None;
  request.max_body_bytes = kMaxUpdatePackageBytes;
  request.on_body_chunk = [&batcher](std::optional<std::uint64_t> total, std::size_t length) {
    batcher.chunk(total, length);
  };
  const HttpResponse response = VL_TRY(http_->send(request));
  if (!response.is_success()) return http_failure(response.status);
  // Finished means that the body has arrived; verification and install can still fail after it.
  batcher.finish();

  const std::string comment = VL_TRY(verify_minisign_signature(key, response.body, signature));
  if (!names_release(comment, offer->version)) return fail_message(std::string(kUpdateCommentMismatch));

  // Unpacking and swapping do not disturb running work, but the restart that follows does: let submissions,
  // queries and downloads finish first, within the bound.
  work_.wait_until_idle(settings_.settle_bound);
  VL_TRY_STATUS(install_update_package(settings_.install_root, offer->version, response.body));
  std::lock_guard lock(mutex_);
  installed_ = true;
  // A check made during the install may have stored a newer offer, which must stay.
  if (pending_ && pending_->id == id) pending_.reset();
  return {};
}

void Updater::release(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  if (pending_ && pending_->id == id) pending_.reset();
}

std::optional<std::filesystem::path> Updater::installed_program() const {
  std::lock_guard lock(mutex_);
  if (!installed_) return std::nullopt;
  // Qualified, because the member of the same name hides the free function.
  return velmora::installed_program(settings_.install_root);
}

}  // namespace velmora
