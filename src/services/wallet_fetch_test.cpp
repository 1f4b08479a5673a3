/*
 * Runs the shared wallet fetch against a scripted relay and checks both what a caller gets back
 * and how many requests went out. One WalletQueryState lives through each fixture test, so the
 * cache entry, back-off or running mark left by one fetch shapes the next. Cache age and back-off
 * follow a clock moved by hand, while response delays and the request deadline run in real time.
 * Request counts per path tell a reused or refused answer from a new query.
 */
#include "services/wallet_fetch.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "fakes/model_services/fake_model_services.h"

namespace velmora {
namespace {

using std::chrono::seconds;
using testing::FakeModelServices;
using testing::kFakeServiceKey;
using testing::ScriptedResponse;

// Request targets for an empty root path. Requests under "/a" or "/other" have other targets and
// are not in these counts.
constexpr std::string_view kWalletPath = "/api/usage/wallet/";
constexpr std::string_view kTokenPath = "/api/usage/token/";

// Content-Type is added here, so tests that need an answer without one build a ScriptedResponse
// directly.
ScriptedResponse json_answer(int status, std::string body, std::vector<std::pair<std::string, std::string>> headers = {}) {
  headers.emplace_back("Content-Type", "application/json");
  return ScriptedResponse{status, std::move(headers), std::move(body)};
}

class WalletFetchTest : public ::testing::Test {
 protected:
  // The clock reads now_ at call time, so time stands still until advance is called. The key is
  // fixed, so the root path alone decides the scope.
  Result<WalletBalance> fetch(std::string_view root_path = "") {
    return fetch_wallet_balance_shared(wallets_, *client_, fake_.url(root_path), kFakeServiceKey, std::nullopt,
                                       [this] { return now_; });
  }
  std::size_t wallet_requests() const { return fake_.requests_to(std::string(kWalletPath)).size(); }
  void advance(std::chrono::steady_clock::duration by) { now_ += by; }

  // Gives 0 for a success or another kind of error, a value no test expects, so the caller's
  // comparison fails too. The kind is checked before std::get, which throws on the wrong
  // alternative.
  static std::uint64_t rate_limited_seconds(const Result<WalletBalance>& result) {
    EXPECT_FALSE(result);
    if (result || result.error().kind() != AppError::Kind::WalletRateLimited) return 0;
    return std::get<WalletRateLimit>(result.error().payload()).retry_after_seconds;
  }

  FakeModelServices fake_;
  std::unique_ptr<HttpClient> client_ = HttpClient::create().value();
  Guarded<WalletQueryState> wallets_;
  MonotonicInstant now_ = std::chrono::steady_clock::now();
};

TEST_F(WalletFetchTest, RequestCarriesTheKeyAndAsksForFreshJson) {
  const auto balance = fetch();
  ASSERT_TRUE(balance) << app_error_text(balance.error());
  EXPECT_EQ(balance->quota, 1000000u);
  const auto request = fake_.requests().at(0);
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, kWalletPath);
  EXPECT_EQ(request.header("authorization"), "Bearer " + std::string(kFakeServiceKey));
  EXPECT_EQ(request.header("accept"), "application/json");
  EXPECT_EQ(request.header("cache-control"), "no-cache");
}

// The third fetch comes 10 + 25 = 35 s after the first and goes out. Had the reuse at 10 s renewed
// the entry, it would be only 25 s old and still served.
TEST_F(WalletFetchTest, AnAnswerServesItsScopeForThirtySeconds) {
  ASSERT_TRUE(fetch());
  advance(seconds(10));
  ASSERT_TRUE(fetch());
  EXPECT_EQ(wallet_requests(), 1u);
  advance(seconds(25));
  ASSERT_TRUE(fetch());
  EXPECT_EQ(wallet_requests(), 2u);
}

// The clock does not move, so age is no reason for the second request to "/a": the answer for "/b"
// has replaced its entry.
TEST_F(WalletFetchTest, TheCacheHoldsOneEntryForAllScopes) {
  ASSERT_TRUE(fetch("/a"));
  ASSERT_TRUE(fetch("/b"));
  ASSERT_TRUE(fetch("/a"));
  EXPECT_EQ(fake_.requests_to("/a/api/usage/wallet/").size(), 2u);
}

TEST(WalletRequestScope, RootIsTrimmedButTheKeyIsNot) {
  EXPECT_EQ(wallet_request_scope(" https://relay.example// ", "k"), wallet_request_scope("https://relay.example", "k"));
  EXPECT_NE(wallet_request_scope("https://relay.example", " k"), wallet_request_scope("https://relay.example", "k"));
  EXPECT_NE(wallet_request_scope("https://a", "bc"), wallet_request_scope("https://ab", "c"));
  EXPECT_EQ(wallet_request_scope("https://relay.example", "sk-1"), 0x10f0c4cb4c4df704ULL);
}

// The back-off doubles from 30 s and stops at 240 s, while the reported wait of a fresh 429 stays
// 30 s.
TEST_F(WalletFetchTest, RepeatedRateLimitsBackOffLongerEachTime) {
  fake_.set_route("GET", kWalletPath, json_answer(429, "{}"));
  std::size_t sent = 0;
  for (std::uint64_t backoff : {30, 60, 120, 240, 240}) {
    EXPECT_EQ(rate_limited_seconds(fetch()), 30u) << "the answer's own wait, not the back-off";
    EXPECT_EQ(wallet_requests(), ++sent);
    // In the first round this leaves 0.5 s of 30, reported as 1. The last 500 ms land exactly on
    // the end, where the next round's request must go out.
    advance(seconds(backoff) - std::chrono::milliseconds(500));
    EXPECT_EQ(rate_limited_seconds(fetch()), 1u) << "never 0 seconds left";
    EXPECT_EQ(wallet_requests(), sent) << "no request during the back-off";
    advance(std::chrono::milliseconds(500));
  }
}

// Retry-After 0 is reported as 1 s, yet the first back-off still lasts 30 s, hence 1 s left at 29.
// Retry-After 900 is cut to 300, which outlasts the second step of 60 s, so 200 s remain after
// 100.
TEST_F(WalletFetchTest, RetryAfterIsClampedAndLongerWaitsWin) {
  fake_.enqueue("GET", kWalletPath, json_answer(429, "{}", {{"Retry-After", "0"}}));
  EXPECT_EQ(rate_limited_seconds(fetch()), 1u);
  advance(seconds(29));
  EXPECT_EQ(rate_limited_seconds(fetch()), 1u);
  advance(seconds(1));
  fake_.enqueue("GET", kWalletPath, json_answer(429, "{}", {{"Retry-After", "900"}}));
  EXPECT_EQ(rate_limited_seconds(fetch()), 300u);
  advance(seconds(100));
  EXPECT_EQ(rate_limited_seconds(fetch()), 200u);
  EXPECT_EQ(wallet_requests(), 2u);
}

// No time passes, so the last fetch gets through only because the success of "/other" cleared the
// back-off. The cache then holds "/other" and cannot have answered it.
TEST_F(WalletFetchTest, AnotherScopesSuccessLiftsTheBackOff) {
  fake_.enqueue("GET", kWalletPath, json_answer(429, "{}"));
  EXPECT_EQ(rate_limited_seconds(fetch()), 30u);
  ASSERT_TRUE(fetch("/other"));
  ASSERT_TRUE(fetch());
  EXPECT_EQ(wallet_requests(), 2u);
}

// A 503 is reported after the second try without asking the token endpoint; a 500 goes on to it.
// Failures are not cached, so the second fetch sends two more requests, 2 + 2 = 4.
TEST_F(WalletFetchTest, ServerErrorsAreTriedTwiceAndSomeFallBackToTokenUsage) {
  fake_.set_route("GET", kWalletPath, json_answer(503, R"({"message":"busy"})"));
  const auto busy = fetch();
  ASSERT_FALSE(busy);
  EXPECT_EQ(app_error_text(busy.error()), "503：busy");
  EXPECT_EQ(wallet_requests(), 2u);
  EXPECT_TRUE(fake_.requests_to(std::string(kTokenPath)).empty());

  fake_.set_route("GET", kWalletPath, json_answer(500, R"({"message":"down"})"));
  const auto fallen_back = fetch();
  ASSERT_TRUE(fallen_back) << app_error_text(fallen_back.error());
  EXPECT_EQ(fallen_back->quota, 1000000u);
  EXPECT_EQ(wallet_requests(), 4u);
  EXPECT_EQ(fake_.requests_to(std::string(kTokenPath)).size(), 1u);
}

// The page is recognised by its body despite the leading spaces and the missing Content-Type. Its
// status is 200, so there is no second try.
TEST_F(WalletFetchTest, AWebPageFallsBackAndBothFailuresAreNamed) {
  fake_.set_route("GET", kWalletPath, ScriptedResponse{200, {}, "  <html>verify</html>"});
  fake_.set_route("GET", kTokenPath, json_answer(401, R"({"error":{"message":"x"}})"));
  const auto failed = fetch();
  ASSERT_FALSE(failed);
  EXPECT_EQ(app_error_text(failed.error()),
            "钱包余额查询失败：钱包接口返回了网页内容（可能是网关验证页或维护页），HTTP 200，Content-Type：未知。；"
            "备用额度接口也不可用：401：API Key 无效或已失效。x");
  EXPECT_EQ(wallet_requests(), 1u);
}

// The 429 of the token endpoint appears only inside the joined message. Its kind is Message, and
// the next fetch asks the wallet again at once.
TEST_F(WalletFetchTest, ARateLimitOnTheFallbackStartsNoBackOff) {
  fake_.set_route("GET", kWalletPath, ScriptedResponse{200, {}, ""});
  fake_.set_route("GET", kTokenPath, json_answer(429, "{}"));
  const auto first = fetch();
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().kind(), AppError::Kind::Message);
  EXPECT_EQ(app_error_text(first.error()),
            "钱包余额查询失败：钱包接口返回了空响应，HTTP 200，Content-Type：未知。；"
            "备用额度接口也不可用：钱包接口请求过于频繁，请在 30 秒后再试（HTTP 429）。");
  ASSERT_FALSE(fetch());
  EXPECT_EQ(wallet_requests(), 2u);
}

TEST_F(WalletFetchTest, OnlyOneQueryRunsAndOthersNeverWait) {
  ASSERT_TRUE(fetch("/cached"));  // an old answer of another scope stays in the cache
  advance(seconds(600));
  // The 800 ms delay is the window in which both overlapping fetches below must be made.
  fake_.set_route("GET", kWalletPath, ScriptedResponse{200, {}, R"({"amount":1})", std::chrono::milliseconds(800)});
  // The loop waits until the relay has seen the request, so the running mark is already set. Both
  // threads read now_ without a lock; it must not be advanced before running.get() returns.
  auto running = std::async(std::launch::async, [this] { return fetch(); });
  while (fake_.requests_to(std::string(kWalletPath)).empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  const auto same_scope = fetch();
  ASSERT_FALSE(same_scope);
  EXPECT_EQ(app_error_text(same_scope.error()), "钱包余额正在查询，请稍候。");
  const auto cached_scope = fetch("/cached");
  ASSERT_TRUE(cached_scope) << "the cached answer of its own scope, whatever its age";
  EXPECT_EQ(fake_.requests_to("/cached/api/usage/wallet/").size(), 1u);

  ASSERT_TRUE(running.get());
  EXPECT_EQ(wallets_.lock_ignoring_poison()->in_flight_scope, std::nullopt);
}

// The mark must go after a failure too, or later calls would be told that a query is still
// running.
TEST_F(WalletFetchTest, ADeadlineEndsTheQueryAndClearsTheMark) {
  fake_.set_route("GET", kWalletPath, ScriptedResponse{200, {}, R"({"amount":1})", std::chrono::seconds(5)});
  // Deadline and default clock both use the real steady_clock; 200 ms runs out long before the 5 s
  // answer.
  const auto late = fetch_wallet_balance_shared(wallets_, *client_, fake_.base_url(), kFakeServiceKey,
                                                std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().kind(), AppError::Kind::Network);
  EXPECT_EQ(wallets_.lock_ignoring_poison()->in_flight_scope, std::nullopt);
}

}  // namespace
}  // namespace velmora
