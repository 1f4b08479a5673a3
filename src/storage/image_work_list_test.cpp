/*
 * Checks how the image works of one account are listed from a history database: their order, the
 * filter by owner, and what happens when a row or the whole query fails. Rows are inserted with
 * plain SQL, so a test can also store contents that the JSON writer would not produce.
 */
#include "storage/image_work_store.h"

#include <gtest/gtest.h>

#include "storage/database_schema.h"
#include "support/storage_fixture.h"

namespace velmora {
namespace {

using testing::sample_image_work;
using testing::TempFolder;

class ImageWorkListTest : public ::testing::Test {
 protected:
  // history_ is opened inside folder_, so folder_ has to stay declared first; members are
  // initialised in that order.
  ImageWorkListTest() : history_(*init_history_database(folder_.path() / "velmora-history.db")) {}

  void store(const ImageWork& work, std::string_view account_id) {
    ASSERT_TRUE(history_.execute("INSERT INTO image_works (id, account_id, created_at, json) VALUES (?1, ?2, ?3, ?4)",
                                 work.id, account_id, work.createdAt, write_image_work_json(work)));
  }

  std::vector<std::string> listed_ids(std::string_view account_id) {
    const auto works = list_image_works_for_account(history_, account_id);
    EXPECT_TRUE(works) << app_error_text(works.error());
    std::vector<std::string> ids;
    // A failed listing is reported by the expectation above and then treated as empty, so the
    // helper still returns.
    for (const auto& work : works.value_or(std::vector<ImageWork>{})) ids.push_back(work.id);
    return ids;
  }

  TempFolder folder_;
  Database history_;
};

// Two works share a time and are ordered by id, "w-same-b" before "w-same-a". The fraction .5 is
// later than .250 although it has fewer digits. The work of "acc-2" is the newest of all, so a
// missing owner filter would put it first.
TEST_F(ImageWorkListTest, NewestFirstThenIdDescendingOnlyOfTheAccount) {
  store(sample_image_work("w-old", "/out/a.png", "2025-01-01T00:00:00+00:00"), "acc-1");
  store(sample_image_work("w-same-a", "/out/b.png", "2025-01-02T00:00:00.250+00:00"), "acc-1");
  store(sample_image_work("w-same-b", "/out/c.png", "2025-01-02T00:00:00.250+00:00"), "acc-1");
  store(sample_image_work("w-fraction", "/out/d.png", "2025-01-02T00:00:00.5+00:00"), "acc-1");
  store(sample_image_work("w-other", "/out/e.png", "2026-01-01T00:00:00+00:00"), "acc-2");

  EXPECT_EQ(listed_ids("acc-1"), (std::vector<std::string>{"w-fraction", "w-same-b", "w-same-a", "w-old"}));
  EXPECT_EQ(listed_ids("acc-2"), (std::vector<std::string>{"w-other"}));
  EXPECT_TRUE(listed_ids("nobody").empty());

  const auto works = list_image_works_for_account(history_, "acc-2");
  ASSERT_TRUE(works);
  // Comparing the whole work, not just its id, shows that the stored JSON reads back unchanged.
  EXPECT_EQ(works->front(), sample_image_work("w-other", "/out/e.png", "2026-01-01T00:00:00+00:00"));
}

// One bad row holds JSON with nothing but an id, the other a bare number. Neither may cost the
// account its readable work, and both ids must appear on the error output so the loss can be
// traced.
TEST_F(ImageWorkListTest, AnUnreadableRowIsLeftOutAndTheOthersStay) {
  store(sample_image_work("w-good", "/out/a.png"), "acc-1");
  ASSERT_TRUE(history_.execute("INSERT INTO image_works VALUES ('w-bad', 'acc-1', '2025-02-01T00:00:00+00:00', ?1)",
                               R"({"id":"w-bad"})"));
  ASSERT_TRUE(history_.execute("INSERT INTO image_works VALUES ('w-number', 'acc-1', '2025-03-01T00:00:00+00:00', 42)"));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(listed_ids("acc-1"), (std::vector<std::string>{"w-good"}));
  const std::string reported = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(reported.find("w-bad"), std::string::npos) << reported;
  EXPECT_NE(reported.find("w-number"), std::string::npos) << reported;
}

TEST_F(ImageWorkListTest, DatabaseFailureIsReturned) {
  // Without its table the query itself fails. Unlike a single unreadable row, that must come back
  // as an error and not as an empty list.
  ASSERT_TRUE(history_.execute_batch("DROP TABLE image_works"));
  const auto works = list_image_works_for_account(history_, "acc-1");
  ASSERT_FALSE(works);
  EXPECT_EQ(works.error().kind(), AppError::Kind::Database);
}

}  // namespace
}  // namespace velmora
