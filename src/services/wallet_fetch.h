#pragma once

// Reading a relay's wallet over the network, shared by every caller (the wallet commands, both cost
// back-fills) so that one set of rules holds for all of them: an answer is reused for 30 s, only one wallet
// query runs in the whole program at a time, and after HTTP 429 the same relay and key are left alone for a
// while. The shared state keeps only a hash of root and key (`wallet_request_scope`), never either in the clear.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/error.h"
#include "core/http_client.h"
#include "core/locks.h"
#include "services/wallet_balance.h"

namespace velmora {

using MonotonicInstant = std::chrono::steady_clock::time_point;
using MonotonicClock = std::function<MonotonicInstant()>;

// The last successful answer, when its query finished, and for which root and key.
struct CachedWalletBalance {
  WalletBalance balance;
  MonotonicInstant finished;
  std::uint64_t scope = 0;
};

// Lives in the shared state for the whole run; empty at start and never stored.
struct WalletQueryState {
  std::optional<std::uint64_t> in_flight_scope;
  std::optional<CachedWalletBalance> cached_balance;  // one entry for all scopes
  std::optional<std::uint64_t> backoff_scope;
  std::optional<MonotonicInstant> backoff_until;
  std::uint32_t rate_limit_streak = 0;  // 429 answers since the last success, of any scope
};

// A time by which a wallet or cost query must be over. Each request gets the time left as its time-out.
using RequestDeadline = std::optional<MonotonicInstant>;

// The time-out that ends a request by the deadline: none without a deadline, and a token millisecond once it
// has passed, so the client fails at once with its own time-out text.
std::optional<std::chrono::milliseconds> timeout_until(const RequestDeadline& deadline);

// One (API root, key) pair as a 64-bit value: SipHash-1-3 with zero keys over the trimmed root without trailing
// "/", a 0xFF byte, the key as given and a 0xFF byte.
std::uint64_t wallet_request_scope(std::string_view root, std::string_view key);

// One wallet endpoint, tried a second time 350 ms later when the relay answers 5xx.
Result<WalletBalance> fetch_wallet_endpoint(const HttpClient& client, std::string_view url, std::string_view key,
                                            RequestDeadline deadline = std::nullopt);

// The wallet endpoint, and the token-usage endpoint when the wallet's answer is unusable.
Result<WalletBalance> fetch_wallet_balance(const HttpClient& client, std::string_view root, std::string_view key,
                                           RequestDeadline deadline = std::nullopt);

// The entry point of every caller: cache, single flight and back-off around `fetch_wallet_balance`. A call that
// finds another query running never waits: it gets the cached answer of its own scope or a message. The clock is
// a parameter so the 30 s cache and the back-off can be followed in tests.
Result<WalletBalance> fetch_wallet_balance_shared(Guarded<WalletQueryState>& wallets, const HttpClient& client,
                                                  std::string_view root, std::string_view key,
                                                  RequestDeadline deadline = std::nullopt,
                                                  const MonotonicClock& now = std::chrono::steady_clock::now);

}  // namespace velmora
