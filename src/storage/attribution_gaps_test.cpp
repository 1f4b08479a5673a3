#include "storage/attribution_gaps.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "core/text.h"
#include "storage/database_schema.h"
#include "storage/task_store.h"
#include "support/storage_fixture.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

using testing::sample_task;
using testing::TempFolder;

std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::vector<std::string> listed_ids(Database& history) {
  std::vector<std::string> ids;
  const auto listed = tasks_that_may_lack_attribution(history);
  EXPECT_TRUE(listed);
  for (const auto& owned : listed.value_or(std::vector<OwnedRecord<VideoTask>>{})) {
    ids.push_back(owned.account + "/" + owned.record.id);
  }
  return ids;
}

class AttributionGapsTest : public testing::StorageTest {};

TEST_F(AttributionGapsTest, EveryTaskABackFillCouldChangeIsListedAndNoAttributedOne) {
  struct Case {
    std::string id;
    std::optional<std::string> service_id;
    std::optional<std::string> base_url;
    bool listed;
  };
  std::vector<Case> cases = {
      {"attributed", "svc-a", "https://a.example", false},
      {"no-service", std::nullopt, "https://a.example", true},
      {"empty-service", "", "https://a.example", true},
      {"no-address", "svc-a", std::nullopt, true},
      {"empty-address", "svc-a", "", true},
      {"nothing", std::nullopt, std::nullopt, true},
      // A leading space does not make a value blank; listing it costs one read and changes nothing.
      {"padded", " svc-a", "https://a.example", true},
  };
  // Every code point `is_blank` trims, alone as the service id and as the address.
  for (char32_t c = 0; c <= 0x3000; ++c) {
    if (!is_white_space(c)) continue;
    const std::string blank = utf8(c) + utf8(c);
    cases.push_back({"blank-service-" + std::to_string(c), blank, "https://a.example", true});
    cases.push_back({"blank-address-" + std::to_string(c), "svc-a", blank, true});
  }
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    VideoTask task = sample_task(c.id);
    task.apiServiceId = c.service_id;
    task.apiBaseUrl = c.base_url;
    store_task(task, "u-2");
    if (c.listed) expected.push_back("u-2/" + c.id);
  }
  VideoTask own = sample_task("own-legacy", "2025-03-01T00:00:00+00:00");
  store_task(own, "u-1");
  store_task(sample_task("ownerless", "2025-02-01T00:00:00+00:00"), "");

  with_history([&](Database& db) {
    auto listed = listed_ids(db);
    // Owners in order, so the ownerless task first and the other account last.
    EXPECT_EQ(listed.front(), "/ownerless");
    EXPECT_EQ(listed[1], "u-1/own-legacy");
    listed.erase(listed.begin(), listed.begin() + 2);
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    return 0;
  });
}

// A history file of an earlier version: the tables, rows a strict reader refuses, and an index of the same name
// built on another condition. Opening it brings the index to this version's condition without failing on them.
TEST(AttributionGapsMigration, AnEarlierHistoryFileGetsTheIndexesItsRowsAllowAndKeepsTakingWrites) {
  TempFolder folder("velmora-attribution-gaps");
  const auto path = folder.path() / "velmora-history.db";
  {
    auto db = *Database::open(path.string());
    ASSERT_TRUE(db.execute_batch(
        "CREATE TABLE tasks (id TEXT PRIMARY KEY, account_id TEXT NOT NULL DEFAULT '', status TEXT NOT NULL,"
        " created_at TEXT NOT NULL, json TEXT NOT NULL);"
        "CREATE TABLE image_works (id TEXT PRIMARY KEY, account_id TEXT NOT NULL, created_at TEXT NOT NULL,"
        " json TEXT NOT NULL);"
        "INSERT INTO tasks VALUES ('blob', 'u-2', 'queued', '2025-01-01', x'7b7d');"
        "INSERT INTO tasks VALUES ('broken', 'u-2', 'queued', '2025-01-01', '{\"apiServiceId\":');"
        "INSERT INTO image_works VALUES ('blob', 'u-2', '2025-01-01', x'7b7d');"
        "CREATE INDEX tasks_lacking_attribution_idx ON tasks(account_id) WHERE 0;"));
    ASSERT_TRUE(write_task(db, sample_task("legacy"), "u-2"));
  }

  auto opened = init_history_database(path);
  ASSERT_TRUE(opened) << app_error_text(opened.error());
  Database& db = *opened;
  const auto stored =
      db.query_optional<std::string>("SELECT sql FROM sqlite_master WHERE name = 'tasks_lacking_attribution_idx'");
  ASSERT_TRUE(stored && *stored);
  EXPECT_NE(**stored, "CREATE INDEX tasks_lacking_attribution_idx ON tasks(account_id) WHERE 0");
  EXPECT_EQ(listed_ids(db), (std::vector<std::string>{"u-2/legacy"}));

  // Rows the JSON functions refuse are still written, and the file opens again.
  EXPECT_TRUE(db.execute("INSERT INTO image_works VALUES ('blob-2', 'u-2', '2025-01-02', x'00')"));
  EXPECT_TRUE(db.execute("UPDATE tasks SET json = 'not json' WHERE id = 'legacy'"));
  EXPECT_TRUE(init_history_database(path));
  EXPECT_TRUE(listed_ids(db).empty());
}

}  // namespace
}  // namespace velmora
