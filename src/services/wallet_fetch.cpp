/*
 * Asks a relay for its wallet and shares the answer between callers. fetch_wallet_balance_shared
 * looks at the guarded WalletQueryState first and answers from a fresh balance, a running back-off
 * or the in-flight mark. Otherwise it sets the mark, releases the lock, sends the request and
 * records the outcome under the lock again. The request goes to the wallet endpoint and, when that
 * answer is unusable, to the token-usage endpoint, with one retry for server errors at each.
 * Entries in the state are matched by a hash of address and key.
 */
#include "services/wallet_fetch.h"

#include <algorithm>
#include <thread>

#include "core/api_error.h"
#include "core/siphash.h"
#include "services/service_profiles.h"

namespace velmora {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr auto kCacheFreshFor = seconds(30);
constexpr auto kServerErrorRetryPause = milliseconds(350);
constexpr std::uint64_t kBackoffBaseSeconds = 30;
constexpr std::uint64_t kBackoffMaxSeconds = 300;

bool is_server_error(std::uint16_t status) { return status >= 500 && status <= 599; }

// A Content-Type value is shown to the user only when it is plain printable text.
std::string printable_content_type(const HttpResponse& response) {
  const auto value = response.header("content-type");
  if (!value) return {};
  for (char c : *value) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return {};
  }
  return std::string(*value);
}

void pause_before_retry(const RequestDeadline& deadline) {
  auto pause = std::chrono::steady_clock::duration(kServerErrorRetryPause);
  // The pause ends at the deadline at the latest, and a deadline already passed gives zero instead
  // of a negative time.
  if (deadline) pause = std::min(pause, std::max(*deadline - std::chrono::steady_clock::now(), decltype(pause)::zero()));
  std::this_thread::sleep_for(pause);
}

// The relay's answer was unusable as a wallet, rather than a refusal: worth asking the token-usage endpoint.
bool worth_falling_back(const std::string& text) {
  // The decision rests on the error text. These phrases come from the messages in
  // wallet_balance.cpp, so a 503 that carries a web page qualifies through its wording and not its
  // status.
  for (std::string_view sign : {"钱包接口响应", "非 JSON", "网页内容", "空响应"}) {
    if (text.find(sign) != std::string::npos) return true;
  }
  return text.starts_with("500：") || text.starts_with("502：");
}

std::uint64_t backoff_seconds(std::uint32_t streak, std::uint64_t retry_after) {
  // `streak` must be at least 1, as 0 would wrap around. The steps are 30, 60, 120 and then 240
  // seconds; only a longer `retry_after` takes the wait to 300.
  const std::uint32_t doublings = std::min<std::uint32_t>(streak - 1, 3);
  return std::min(kBackoffMaxSeconds, std::max(retry_after, kBackoffBaseSeconds << doublings));
}

}  // namespace

std::optional<milliseconds> timeout_until(const RequestDeadline& deadline) {
  if (!deadline) return std::nullopt;
  const auto left = std::chrono::duration_cast<milliseconds>(*deadline - std::chrono::steady_clock::now());
  // A deadline that has passed gives 1 ms, not zero or a negative timeout.
  return std::max(left, milliseconds(1));
}

std::uint64_t wallet_request_scope(std::string_view root, std::string_view key) {
  std::string material = trimmed_base_url(root);
  // The byte 0xFF does not occur in UTF-8, so it marks where address ends and key begins: "ab"
  // with "c" and "a" with "bc" give different material.
  material += '\xFF';
  material += key;
  material += '\xFF';
  return siphash_1_3(material);
}

Result<WalletBalance> fetch_wallet_endpoint(const HttpClient& client, std::string_view url, std::string_view key,
                                            RequestDeadline deadline) {
  // At most two rounds: only the first may continue, and the second returns on every path. The
  // timeout is worked out anew each round from the same deadline.
  for (int attempt = 0;; ++attempt) {
    HttpRequest request;
    request.url = std::string(url);
    request.headers = {{"Authorization", "Bearer " + std::string(key)},
                       {"Accept", "application/json"},
                       {"Cache-Control", "no-cache"}};
    request.credentials = Credentials::Carried;
    request.timeout = timeout_until(deadline);
    const HttpResponse response = VL_TRY(client.send(request));
    // Checked before the body is parsed, so a rate limit is reported as such even when its body is
    // not JSON. It is not retried here.
    if (response.status == 429) return fail(AppError::WalletRateLimited(wallet_retry_after_seconds(response)));
    const bool may_retry = attempt == 0 && is_server_error(response.status);
    auto body = parse_http_json_body(response.body);
    if (!body) {
      if (may_retry) {
        pause_before_retry(deadline);
        continue;
      }
      return fail(wallet_response_format_error(response.status, printable_content_type(response), response.body));
    }
    if (may_retry) {
      pause_before_retry(deadline);
      continue;
    }
    // A success status can still carry a refusal, which parse_wallet_balance turns into an error.
    if (response.is_success()) return parse_wallet_balance(*body);
    return fail(api_error(response.status, *body));
  }
}

Result<WalletBalance> fetch_wallet_balance(const HttpClient& client, std::string_view root, std::string_view key,
                                           RequestDeadline deadline) {
  const std::string base = trimmed_base_url(root);
  auto first = fetch_wallet_endpoint(client, base + "/api/usage/wallet/", key, deadline);
  if (first) return first;
  const std::string first_text = app_error_text(first.error());
  // A plain refusal keeps its original error, and the second endpoint is not asked.
  if (!worth_falling_back(first_text)) return first;
  auto second = fetch_wallet_endpoint(client, base + "/api/usage/token/", key, deadline);
  if (second) return second;
  return fail_message("钱包余额查询失败：" + first_text + "；备用额度接口也不可用：" + app_error_text(second.error()));
}

Result<WalletBalance> fetch_wallet_balance_shared(Guarded<WalletQueryState>& wallets, const HttpClient& client,
                                                  std::string_view root, std::string_view key,
                                                  RequestDeadline deadline, const MonotonicClock& now) {
  const std::uint64_t scope = wallet_request_scope(root, key);
  const MonotonicInstant started = now();
  {
    auto state = VL_TRY(wallets.lock("无法访问钱包查询状态。"));
    const auto& cached = state->cached_balance;
    // The age counts from the end of the request that fetched the balance, and at exactly 30
    // seconds it is no longer fresh.
    if (cached && cached->scope == scope && started - cached->finished < kCacheFreshFor) return cached->balance;
    if (state->backoff_scope == scope && state->backoff_until && *state->backoff_until > started) {
      const auto left = std::chrono::duration_cast<seconds>(*state->backoff_until - started).count();
      // The cast drops fractions, so 0.4 seconds left would read as 0 and is raised to 1.
      return fail(AppError::WalletRateLimited(std::max<std::uint64_t>(static_cast<std::uint64_t>(left), 1)));
    }
    // One query runs at a time, whichever wallet it is for. A caller asking for the cached wallet
    // gets that balance even though it is stale; others are told to wait.
    if (state->in_flight_scope) {
      if (cached && cached->scope == scope) return cached->balance;
      return fail_message("钱包余额正在查询，请稍候。");
    }
    // The mark is set before the lock is released at the end of this block, so no second caller
    // can start a request in between.
    state->in_flight_scope = scope;
  }

  auto clear_in_flight = [&] {
    auto state = wallets.lock_ignoring_poison();
    if (state->in_flight_scope == scope) state->in_flight_scope.reset();
  };
  Result<WalletBalance> result = fail_message("");
  try {
    result = fetch_wallet_balance(client, root, key, deadline);
  } catch (...) {
    // Left set, the mark would refuse every later wallet query of the run.
    clear_in_flight();
    throw;
  }

  const MonotonicInstant finished = now();
  auto state = VL_TRY(wallets.lock("无法更新钱包查询状态。"));
  if (state->in_flight_scope == scope) state->in_flight_scope.reset();
  if (result) {
    // There is room for one balance, so a success for another wallet replaces the one held before.
    state->cached_balance = CachedWalletBalance{*result, finished, scope};
    state->backoff_scope.reset();
    state->backoff_until.reset();
    state->rate_limit_streak = 0;
  } else if (result.error().kind() == AppError::Kind::WalletRateLimited) {
    // Only a success resets the streak; other failures in between leave it alone. It stops at the
    // maximum because wrapping to 0 would break backoff_seconds.
    if (state->rate_limit_streak < UINT32_MAX) ++state->rate_limit_streak;
    const auto retry_after = std::get<WalletRateLimit>(result.error().payload()).retry_after_seconds;
    state->backoff_scope = scope;
    // Counted from the end of the request. With a retry-after of 45, the first rate limit waits 45
    // seconds and the second 60.
    state->backoff_until = finished + seconds(backoff_seconds(state->rate_limit_streak, retry_after));
  }
  return result;
}

}  // namespace velmora
