/*
 * Tests the back-fill of missing service ids and addresses against a real history database in a
 * temporary folder. Each test stores works with gaps, runs the back-fill over all accounts and
 * reads the rows again. The configured services are chosen so that one address fits a single
 * service and another fits two.
 */
#include "image_library/image_work_backfill.h"

#include <gtest/gtest.h>

#include "core/fs.h"
#include "storage/image_work_store.h"
#include "storage/settings_defaults.h"
#include "records/settings.h"
#include "support/storage_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::sample_image_work;
using testing::write_text_file;

// `img-b` and `img-b2` differ only by `/v1`, so their addresses come to the same root and an
// address there cannot tell which of them made a work.
AppSettings settings_with_image_services() {
  AppSettings settings = default_settings();
  settings.imageApiServices = {{"img-a", "A", "https://a.example/v1/", "openai-image", false, false},
                               {"img-b", "B", "https://b.example", "openai-image", false, false},
                               {"img-b2", "B2", "https://b.example/v1", "openai-image", false, false}};
  return settings;
}

class ImageWorkBackfillTest : public testing::StorageTest {
 protected:
  // Returns the work as it was stored, before any back-fill, so a test can still reach its output
  // path.
  ImageWork stored(const std::string& id, std::string service_id, std::string base_url, const std::string& owner) {
    ImageWork work = sample_image_work(id, (folder_.path() / (id + ".png")).string());
    work.apiServiceId = std::move(service_id);
    work.apiBaseUrl = std::move(base_url);
    store_image_work(work, owner);
    return work;
  }
  ImageWork read(const std::string& id, const std::string& owner) {
    return with_history([&](Database& db) { return *read_image_work(db, id, owner); });
  }
};

TEST_F(ImageWorkBackfillTest, FillsCertainAttributionsInRowAndSideFile) {
  const ImageWork blank_address = stored("w1", "img-a", "", "u-1");
  // Only w1 gets an image file, which lets the end of the test compare a work that has one with
  // w2, which has none.
  write_text_file(blank_address.output.path, "png");
  stored("w2", "", "https://a.example", "u-2");
  stored("w3", "", "https://b.example/", "u-2");  // two services share the root
  stored("w4", "gone", "", "u-2");

  const auto changed = with_history([](Database& db) {
    return backfill_all_legacy_image_work_service_ids(db, settings_with_image_services());
  });
  ASSERT_TRUE(changed) << app_error_text(changed.error());
  // w1 gets its address from its service id and w2 its id from its address; w3 is ambiguous and w4
  // names a service that is not configured.
  EXPECT_EQ(*changed, 2u);
  EXPECT_EQ(read("w1", "u-1").apiBaseUrl, "https://a.example");
  EXPECT_EQ(read("w2", "u-2").apiServiceId, "img-a");
  EXPECT_EQ(read("w3", "u-2").apiServiceId, "");
  EXPECT_EQ(read("w4", "u-2").apiBaseUrl, "");

  const auto side_file = read_file(blank_address.output.path + ".parameters.json");
  ASSERT_TRUE(side_file);
  EXPECT_EQ(*side_file, write_image_work_pretty_json(read("w1", "u-1")));
  EXPECT_FALSE(fs::exists(folder_.path() / "w2.png.parameters.json"));  // no image, no side file
}

TEST_F(ImageWorkBackfillTest, AnUnreadableRowDoesNotStopTheOthers) {
  stored("w1", "img-a", "", "u-1");
  with_history([](Database& db) {
    // The JSON is valid, but its id is a number instead of text, so the row cannot be read as a
    // work.
    EXPECT_TRUE(db.execute(
        "INSERT INTO image_works (id, account_id, created_at, json) VALUES ('bad', 'u-1', '9999', '{\"id\":1}')"));
    return 0;
  });
  const auto changed = with_history([](Database& db) {
    return backfill_all_legacy_image_work_service_ids(db, settings_with_image_services());
  });
  ASSERT_TRUE(changed);
  EXPECT_EQ(*changed, 1u);
}

// The same w1 is filled in the tests above, so here the empty service list alone keeps it as it
// was.
TEST_F(ImageWorkBackfillTest, WithoutImageServicesNothingChanges) {
  stored("w1", "img-a", "", "u-1");
  AppSettings settings = settings_with_image_services();
  settings.imageApiServices.clear();
  EXPECT_EQ(with_history([&](Database& db) { return backfill_all_legacy_image_work_service_ids(db, settings); }), 0u);
  EXPECT_EQ(read("w1", "u-1").apiBaseUrl, "");
}

}  // namespace
}  // namespace velmora
