/*
 * Tests the cost refresh from start to end, with stored works on one side and a fake relay serving
 * the cost log and wallet on the other. Each test stores works, sets what the relay answers and
 * runs the refresh, then checks the rows, the side files and often the number of requests. The
 * cases cover success, nothing to do, unusable wallet data and failing endpoints.
 */
#include "image_library/image_work_costs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "storage/image_work_store.h"
#include "support/model_services_fixture.h"

namespace velmora {
namespace {

using testing::FakeModelServices;
using testing::kFakeServiceKey;

class ImageWorkCostsTest : public testing::ModelServicesTest {
 protected:
  ImageWorkCostsTest() {
    // One service with a key is configured, and `relay_work` points at it, so its works pass the
    // attribution check unless a test changes them.
    save_services({}, {}, {on_fake("img", "seedance-image", "/v1")});
    store_key("img");
    // A quota of 1000000 is worth 2 USD, so one dollar is 500000 quota units.
    fake_.set_wallet(Json{{"data", {{"quota", 1000000}, {"amount", 2}, {"display_type", "USD"}}}});
  }

  // A work of the relay whose image file exists unless `keep_file` is false.
  ImageWork relay_work(std::string id, std::optional<std::string> remote_id, bool keep_file = true) {
    const auto image = folder_.path() / "output" / (id + ".png");
    testing::write_text_file(image, "png");
    if (!keep_file) std::filesystem::remove(image);
    ImageWork work = testing::sample_image_work(std::move(id), image.string());
    work.remoteId = std::move(remote_id);
    // Id and address are both set, so the back-fill has nothing to add and the tests see only the
    // effect of the refresh.
    work.apiServiceId = "img";
    work.apiBaseUrl = fake_.url("/v1");
    return work;
  }

  ImageWork stored(std::string_view id) {
    return with_history([&](Database& db) { return read_image_work(db, id, testing::kSignedInUser).value(); });
  }

  static std::string text_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
};

TEST_F(ImageWorkCostsTest, RecordsTheActualCostInTheRowAndTheSideFile) {
  // The blanks around the id are deliberate: the log lists plain `r1`, so the work is found only
  // if its id is trimmed.
  const ImageWork kept = relay_work("w1", " r1 ");
  store_image_work(kept, testing::kSignedInUser);
  store_image_work(relay_work("w2", "r2", false), testing::kSignedInUser);
  ImageWork unverifiable = relay_work("w3", "r3");
  unverifiable.costSource = "legacy_unverifiable";  // still a candidate: only the provider's cost ends it
  store_image_work(unverifiable, testing::kSignedInUser);
  ImageWork actual = relay_work("w4", "r4");
  actual.costSource = "provider_actual";
  store_image_work(actual, testing::kSignedInUser);
  for (const char* remote : {"r1", "r2", "r3", "r4"}) fake_.add_cost(remote, 250000);

  const auto changed = refresh_image_work_costs(access());
  ASSERT_TRUE(changed) << app_error_text(changed.error());
  EXPECT_TRUE(*changed);
  for (const char* id : {"w1", "w2", "w3"}) {
    const ImageWork work = stored(id);
    // 250000 logged units divided by 500000 per dollar make 0.5.
    EXPECT_DOUBLE_EQ(work.costAmount.value_or(0), 0.5) << id;
    EXPECT_EQ(work.costCurrency, "USD") << id;
    EXPECT_EQ(work.costSource, "provider_actual") << id;
  }
  // The log lists r4 as well, but w4 already had the final source, so it is not touched and still
  // has no amount.
  EXPECT_FALSE(stored("w4").costAmount);
  const std::string side_file = kept.output.path + ".parameters.json";
  ASSERT_TRUE(std::filesystem::exists(side_file));
  EXPECT_NE(text_of(side_file).find("\"provider_actual\""), std::string::npos);
  // w2 got its cost in the row, yet no side file, because its image is gone.
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "output" / "w2.png.parameters.json"));
  // One log request and one wallet request serve all three works, since they share an endpoint.
  EXPECT_EQ(fake_.requests().size(), 2u);
  expect_key_only_in(fake_.requests(), "authorization", "Bearer " + std::string(kFakeServiceKey));
}

TEST_F(ImageWorkCostsTest, NoWalletRequestWhenTheLogListsNoneOfTheEndpointsWorks) {
  store_image_work(relay_work("w1", "r1"), testing::kSignedInUser);
  // The log answers properly but names only a foreign id, so the refresh ends before the wallet
  // step.
  fake_.add_cost("someone-else", 10);
  const auto changed = refresh_image_work_costs(access());
  ASSERT_TRUE(changed);
  EXPECT_FALSE(*changed);
  EXPECT_EQ(fake_.requests().size(), 1u);
  EXPECT_EQ(fake_.requests().front().path(), "/api/log/token");
}

TEST_F(ImageWorkCostsTest, ABlankCurrencyLeavesTheWorksUntouched) {
  store_image_work(relay_work("w1", "r1"), testing::kSignedInUser);
  fake_.add_cost("r1", 10);
  // The wallet answers, but an amount without a currency gives no usable rate. That counts as
  // nothing changed, not as a failure.
  fake_.set_wallet(Json{{"data", {{"amount", 2}, {"currency", ""}}}});
  const auto changed = refresh_image_work_costs(access());
  ASSERT_TRUE(changed);
  EXPECT_FALSE(*changed);
  EXPECT_FALSE(stored("w1").costSource);
}

TEST_F(ImageWorkCostsTest, AWalletQueryRunningElsewhereIsTheRememberedFailure) {
  store_image_work(relay_work("w1", "r1"), testing::kSignedInUser);
  fake_.add_cost("r1", 10);
  // Stands in for another wallet query still under way. The log lists r1, so the refresh gets as
  // far as the wallet and is turned away there.
  state().wallet_query_state.lock_ignoring_poison()->in_flight_scope = 42;
  const auto changed = refresh_image_work_costs(access());
  // No other endpoint changed a work, so the remembered failure becomes the answer.
  ASSERT_FALSE(changed);
  EXPECT_EQ(app_error_text(changed.error()), "钱包余额正在查询，请稍候。");
}

TEST_F(ImageWorkCostsTest, ASilentRelayIsGivenUpAndTheNextEndpointStillRuns) {
  FakeModelServices slow;
  // The list is saved again with both services, because the works of each relay need their own
  // configured service to be attributed.
  save_services({}, {}, {on_fake("img", "seedance-image", "/v1"), testing::service_profile("slow", slow.url("/v1"), "seedance-image")});
  store_key("slow");
  ImageWork late = relay_work("w-slow", "rs");
  late.apiServiceId = "slow";
  late.apiBaseUrl = slow.url("/v1");
  store_image_work(late, testing::kSignedInUser);
  store_image_work(relay_work("w1", "r1"), testing::kSignedInUser);
  fake_.add_cost("r1", 10);
  // Three seconds is far beyond the 300 milliseconds allowed below, so the log request to this
  // relay runs into its deadline.
  slow.set_answer_delay(std::chrono::seconds(3));

  const auto changed = refresh_image_work_costs(access(), std::chrono::milliseconds(300));
  // The slow endpoint failed here too, but w1 got its cost, and a change takes precedence over the
  // failure.
  ASSERT_TRUE(changed) << app_error_text(changed.error());
  EXPECT_TRUE(*changed);
  EXPECT_EQ(stored("w1").costSource, "provider_actual");

  // Only the silent relay's work is left now.
  const auto silent = refresh_image_work_costs(access(), std::chrono::milliseconds(300));
  ASSERT_FALSE(silent);
  // The message names the relay's root address, without the `/v1` the work was saved with.
  EXPECT_EQ(app_error_text(silent.error()), "图像费用查询超时：" + slow.base_url() + "。");
}

TEST_F(ImageWorkCostsTest, NoCandidateMeansFalseWithoutARequest) {
  // This work has a service and an address but no remote id, so there is nothing to look up in the
  // log.
  store_image_work(relay_work("w1", std::nullopt), testing::kSignedInUser);
  // Only one service is configured, yet the back-fill does not assume the work came from it, so
  // the address stays blank and the work is no candidate.
  ImageWork no_address = relay_work("w2", "r2");  // a work of an older version: no service, no address
  no_address.apiServiceId.clear();
  no_address.apiBaseUrl = " ";
  store_image_work(no_address, testing::kSignedInUser);
  const auto changed = refresh_image_work_costs(access());
  ASSERT_TRUE(changed) << app_error_text(changed.error());
  EXPECT_FALSE(*changed);
  EXPECT_TRUE(fake_.requests().empty());
}

}  // namespace
}  // namespace velmora
