// The platform's pending list read item by item: a delivery that does not read is skipped, the others stay.

#include "video/offline_delivery.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(PendingDeliveries, AMalformedItemIsSkippedAndTheOthersKept) {
  // Three items are malformed: 300 does not fit the 8-bit progress, d-3 has no status, and a bare
  // string is no record. The array item is valid, its six values being read in the order of the
  // schema's fields, with null as the absent download address.
  const Json envelope = *parse_json(R"({"data":[
      {"id":"d-1","localTaskId":"t-1","status":"completed","progress":100,"downloadUrl":"https://x/1.mp4","error":null},
      {"id":"d-2","localTaskId":"t-2","status":"completed","progress":300},
      {"id":"d-3","localTaskId":"t-3","progress":10},
      ["d-4","t-4","failed",40,null,"超时"],
      "not a delivery"],"requestId":"r"})");
  const auto deliveries = pending_deliveries(envelope);
  ASSERT_TRUE(deliveries);
  // Five items go in and two come out in list order, which puts d-4 at index 1.
  ASSERT_EQ(deliveries->size(), 2u);
  EXPECT_EQ((*deliveries)[0].downloadUrl, "https://x/1.mp4");
  EXPECT_EQ((*deliveries)[1].id, "d-4");
  EXPECT_EQ((*deliveries)[1].status, "failed");
  EXPECT_EQ((*deliveries)[1].progress, 40);
  EXPECT_EQ((*deliveries)[1].error, "超时");
}

TEST(PendingDeliveries, AListWithoutDataIsANetworkFailure) {
  // No "data" key, a "data" that is not a list, and an envelope that is not an object.
  for (const char* text : {R"({"items":[]})", R"({"data":{}})", "[]"}) {
    const auto deliveries = pending_deliveries(*parse_json(text));
    ASSERT_FALSE(deliveries) << text;
    EXPECT_EQ(deliveries.error().kind(), AppError::Kind::Network);
  }
}

}  // namespace
}  // namespace velmora
