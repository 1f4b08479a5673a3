/*
 * Checks how the quota figures in a relay's cost log become costs on stored video tasks. The first
 * tests pass JSON and wallet values straight to the parsing and rate functions. The fixture tests
 * store tasks, script a fake relay and run refresh_local_video_task_costs against it, then compare
 * the returned tasks, the database and the requests the fake received. Tasks, log rows and wallet
 * have to be set up before the refresh, because that one call picks its candidates and sends its
 * requests.
 */
#include "services/video_costs.h"

#include <gtest/gtest.h>

#include "storage/task_store.h"
#include "support/model_services_fixture.h"

namespace velmora {
namespace {

using testing::FakeModelServices;
using testing::kFakeServiceKey;
using testing::sample_task;

TEST(ParseVideoCostQuotas, ReadsTheRowsRelaysWrite) {
  // `other` may be an object or JSON text holding one. Ids are trimmed, and the second r1 row,
  // with 5, leaves 1239974 in place. 12.5 rounds to 13 and -4 becomes 0, yet the text " 8" drops
  // its row although "7" is accepted. Rows with a blank or numeric id, or without a usable
  // `other`, are skipped without failing the list.
  const auto quotas = parse_video_cost_quotas(parse_json(R"({"success":true,"data":[
      {"other":{"task_id":" r1 ","actual_quota":1239974}},
      {"other":"{\"task_id\":\"r2\",\"actual_quota\":12.5}"},
      {"other":{"task_id":"r1","actual_quota":5}},
      {"other":{"task_id":"r3","actual_quota":"7"}},
      {"other":{"task_id":"r4","actual_quota":" 8"}},
      {"other":{"task_id":"r5","actual_quota":-4}},
      {"other":{"task_id":"  ","actual_quota":1}},
      {"other":{"task_id":6,"actual_quota":1}},
      {"other":"not json"},
      {"other":"[1]"},
      {"task_id":"r7","actual_quota":1},
      7
  ]})").value());
  ASSERT_TRUE(quotas);
  EXPECT_EQ(*quotas, (CostQuotas{{"r1", 1239974}, {"r2", 13}, {"r3", 7}, {"r5", 0}}));
}

TEST(ParseVideoCostQuotas, Refusals) {
  // The relay's message is used whenever it is present, even when empty; the general text appears
  // only when it is absent. A `data` that is an object is refused in the same words as a missing
  // one.
  const std::pair<const char*, const char*> cases[] = {
      {"[]", "费用日志响应中缺少 data。"},
      {R"({"success":false,"message":"no rights"})", "no rights"},
      {R"({"success":false,"message":""})", ""},
      {R"({"success":false})", "费用日志查询失败。"},
      {R"({"success":true,"data":{}})", "费用日志响应中缺少 data。"},
      {R"({"success":true})", "费用日志响应中缺少 data。"},
  };
  for (const auto& [body, message] : cases) {
    const auto quotas = parse_video_cost_quotas(parse_json(body).value());
    ASSERT_FALSE(quotas) << body;
    EXPECT_EQ(app_error_text(quotas.error()), message);
  }
}

TEST(WalletQuotaRate, FromUsageElseFromBalanceElseTheDefault) {
  // The spent pair comes first here, while WalletBalance starts with the remaining amount, so the
  // initializer reorders the arguments.
  auto wallet = [](double used_amount, std::uint64_t used_quota, double amount, std::uint64_t quota,
                   std::string currency = "CNY") {
    return WalletBalance{amount, used_amount, std::move(currency), quota, used_quota, 0, "", ""};
  };
  EXPECT_DOUBLE_EQ(wallet_quota_rate(wallet(2, 1000000, 0, 0))->quota_per_money_unit, 500000);
  // Nothing was spent in money, so the spent pair cannot give a rate and the remaining pair does:
  // 3000000 / 3 = 1000000.
  EXPECT_DOUBLE_EQ(wallet_quota_rate(wallet(0, 1000000, 3, 3000000))->quota_per_money_unit, 1000000);
  EXPECT_DOUBLE_EQ(wallet_quota_rate(wallet(0, 0, 0, 0))->quota_per_money_unit, 500000);
  EXPECT_EQ(wallet_quota_rate(wallet(2, 1000000, 0, 0, " USD "))->currency, "USD");
  // The usage figures alone would give 500000, but a blank currency leaves the money without a
  // unit, so there is no rate at all.
  EXPECT_FALSE(wallet_quota_rate(wallet(2, 1000000, 0, 0, "  ")));
}

class VideoCostsTest : public testing::ModelServicesTest {
 protected:
  // Both pairs of this wallet give the same rate, 1000000 / 2 and 9000000 / 18, which is 500000
  // quota units per money unit. It names no currency, so the costs come out in CNY.
  VideoCostsTest() {
    save_services({on_fake("sd", "seedance-video", "/v1")}, {}, {});
    store_key("sd");
    fake_.set_wallet(Json{{"data", {{"quota", 9000000}, {"used_quota", 1000000}, {"used_amount", 2}, {"amount", 18}}}});
  }

  // An empty `base_url` means the fake relay. Any other address keeps service id "sd" but places
  // the task on a host that service may not point to.
  VideoTask relay_task(std::string id, std::string remote_id, std::string base_url = {}) {
    VideoTask task = sample_task(std::move(id));
    task.remoteId = std::move(remote_id);
    task.apiServiceId = "sd";
    task.apiBaseUrl = base_url.empty() ? fake_.base_url() : std::move(base_url);
    task.apiProtocol = "seedance-video";
    return task;
  }

  // Reads the task back from the database, so an assertion on it covers what was written and not
  // just what the refresh returned.
  VideoTask stored(std::string_view id) {
    return with_history([&](Database& db) { return get_task(db, id, testing::kSignedInUser).value(); });
  }
};

TEST_F(VideoCostsTest, OneLogAndOneWalletRequestPerEndpointAndTheKeyOnlyThere) {
  // A listening server that no saved service names. Task t6 points to it, so a request sent by the
  // task's own address would show up here.
  FakeModelServices removed_host;
  store_task(relay_task("t1", " r1 "), testing::kSignedInUser);
  store_task(relay_task("t2", "r2"), testing::kSignedInUser);
  // From here on each task has one reason to be left out: t3 already has an actual cost, t4 is
  // marked unverifiable, t5 is still running and t6 is on the unconfigured host.
  VideoTask actual = relay_task("t3", "r3");
  actual.costSource = "provider_actual";
  store_task(actual, testing::kSignedInUser);
  VideoTask unverifiable = relay_task("t4", "r4");
  unverifiable.costSource = "legacy_unverifiable";
  store_task(unverifiable, testing::kSignedInUser);
  VideoTask running = relay_task("t5", "r5");
  running.status = "in_progress";
  store_task(running, testing::kSignedInUser);
  store_task(relay_task("t6", "r6", removed_host.base_url()), testing::kSignedInUser);
  // The log has a row for every remote id, so t3, t4 and t5 cannot stay unchanged merely because
  // their row is missing.
  for (const char* remote : {"r1", "r2", "r3", "r4", "r5", "r6"}) fake_.add_cost(remote, 1239974);

  const auto changed = refresh_local_video_task_costs(access());
  ASSERT_TRUE(changed) << app_error_text(changed.error());
  ASSERT_EQ(changed->size(), 2u);
  for (const VideoTask& task : *changed) {
    // 1239974 quota units at 500000 per money unit.
    EXPECT_DOUBLE_EQ(task.costAmount.value(), 2.479948);
    EXPECT_EQ(task.costCurrency, "CNY");
    EXPECT_EQ(task.costQuota, 1239974u);
    EXPECT_EQ(task.costSource, "provider_actual");
    EXPECT_EQ(stored(task.id).costSource, "provider_actual");
  }
  EXPECT_EQ(fake_.requests_to("/api/log/token").size(), 1u);
  EXPECT_EQ(fake_.requests_to("/api/usage/wallet/").size(), 1u);
  // The total also rules out requests to paths that the two checks above do not count.
  EXPECT_EQ(fake_.requests().size(), 2u);
  expect_key_only_in(fake_.requests(), "authorization", "Bearer " + std::string(kFakeServiceKey));
  EXPECT_TRUE(removed_host.requests().empty());
  EXPECT_FALSE(stored("t3").costQuota);

  const auto again = refresh_local_video_task_costs(access());
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->empty());
  EXPECT_EQ(fake_.requests().size(), 2u) << "no candidate left, no request";
}

TEST_F(VideoCostsTest, WithoutACurrencyOnlyTheQuotaIsKeptAndTheTaskStaysACandidate) {
  store_task(relay_task("t1", "r1"), testing::kSignedInUser);
  fake_.add_cost("r1", 1000);
  // The amount makes this a valid wallet, but the blank display type gives no currency and
  // therefore no rate.
  fake_.set_wallet(Json{{"data", {{"amount", 1}, {"display_type", " "}}}});
  const auto first = refresh_local_video_task_costs(access());
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 1u);
  EXPECT_EQ(first->front().costQuota, 1000u);
  // The missing source is what keeps the task a candidate for the next refresh.
  EXPECT_FALSE(first->front().costSource);
  EXPECT_FALSE(first->front().costAmount);

  const auto second = refresh_local_video_task_costs(access());
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->empty()) << "the same quota is not written again";
  EXPECT_EQ(fake_.requests_to("/api/log/token").size(), 2u) << "the task was asked about again";
}

TEST_F(VideoCostsTest, AWalletFailureLeavesTheMoneyOutButNotTheQuota) {
  store_task(relay_task("t1", "r1"), testing::kSignedInUser);
  fake_.add_cost("r1", 1000);
  // Only the wallet route fails. The log still supplies 1000 units, which are stored without an
  // amount because there is no rate to convert them.
  fake_.set_route("GET", "/api/usage/wallet/", testing::ScriptedResponse{403, {}, R"({"message":"no"})"});
  const auto changed = refresh_local_video_task_costs(access());
  ASSERT_TRUE(changed);
  ASSERT_EQ(changed->size(), 1u);
  EXPECT_EQ(changed->front().costQuota, 1000u);
  EXPECT_FALSE(changed->front().costAmount);
}

TEST_F(VideoCostsTest, GroupFailuresFailTheCallOnlyWhenNothingChanged) {
  store_task(relay_task("t1", "r1"), testing::kSignedInUser);
  fake_.set_route("GET", "/api/log/token", testing::ScriptedResponse{401, {}, R"({"message":"bad"})"});
  const auto failed = refresh_local_video_task_costs(access());
  ASSERT_FALSE(failed);
  EXPECT_EQ(app_error_text(failed.error()), "401：API Key 无效或已失效。bad");

  // A 200 status does not help when the body is not JSON: the endpoint still counts as failed.
  fake_.set_route("GET", "/api/log/token", testing::ScriptedResponse{200, {}, "<html>"});
  const auto unreadable = refresh_local_video_task_costs(access());
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(app_error_text(unreadable.error()), "费用日志接口返回了无法解析的响应。");

  // A second endpoint that works: its task is returned and the first endpoint's failure is dropped.
  FakeModelServices second;
  save_services({on_fake("sd", "seedance-video", "/v1"),
                 testing::service_profile("other", second.base_url(), "seedance-video")},
                {}, {});
  store_key("other");
  VideoTask elsewhere = relay_task("t2", "r2", second.base_url());
  elsewhere.apiServiceId = "other";
  store_task(elsewhere, testing::kSignedInUser);
  second.add_cost("r2", 500000);
  const auto partly = refresh_local_video_task_costs(access());
  ASSERT_TRUE(partly) << app_error_text(partly.error());
  ASSERT_EQ(partly->size(), 1u);
  EXPECT_EQ(partly->front().id, "t2");
}

TEST_F(VideoCostsTest, NoCandidateMeansNoRequest) {
  // This task has a usable remote id but another protocol; t2 below has the right protocol but a
  // blank remote id. Either is enough to be left out.
  VideoTask other_protocol = relay_task("t1", "r1");
  other_protocol.apiProtocol = "gemini-veo";
  store_task(other_protocol, testing::kSignedInUser);
  store_task(relay_task("t2", "  "), testing::kSignedInUser);
  const auto changed = refresh_local_video_task_costs(access());
  ASSERT_TRUE(changed);
  EXPECT_TRUE(changed->empty());
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(VideoCostsTest, NeedsTheSignedInSession) {
  // No task is stored, so the error can only come from the session check and not from a relay.
  sign_out();
  const auto changed = refresh_local_video_task_costs(access());
  ASSERT_FALSE(changed);
  EXPECT_EQ(app_error_text(changed.error()), "请先登录 Velmora 账号。");
}

}  // namespace
}  // namespace velmora
