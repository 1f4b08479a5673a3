/*
 * Runs database set-up on real files in temporary folders and checks what a start creates,
 * upgrades and leaves alone. Most tests go through start(), which opens the local and the history
 * database together. The upgrade tests first plant an older state, either by hand or through
 * restart_after, and then start again. Row counts and text dumps of whole databases serve as
 * evidence. The last tests call the path and history-opening functions directly, for folder names
 * that are unusual or cannot be opened.
 */
#include "storage/database_schema.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "storage/history_copy.h"
#include "storage/startup_databases.h"
#include "support/storage_fixture.h"

namespace velmora {
namespace {

using testing::count_rows;
using testing::TempFolder;

// Everything a start could change in a database: its schema and every row of every table, as text.
std::string dump(Database& db) {
  std::string out;
  // SQLite keeps NULL as the sql of the indexes it makes itself for a primary key, hence the
  // coalesce. The fixed order makes two dumps comparable as plain strings.
  auto tables = *db.prepare("SELECT type, name, coalesce(sql, '') FROM sqlite_master ORDER BY type, name");
  std::vector<std::string> names;
  (void)tables.for_each_row([&](const Row& row) -> Status {
    out += *row.get<std::string>(0) + " " + *row.get<std::string>(1) + ": " + *row.get<std::string>(2) + "\n";
    if (*row.get<std::string>(0) == "table") names.push_back(*row.get<std::string>(1));
    return {};
  });
  // A table name cannot be a bound parameter, so it is joined into the statement; the names come
  // from the schema just read.
  for (const auto& name : names) {
    auto rows = *db.prepare("SELECT * FROM " + name + " ORDER BY rowid");
    (void)rows.for_each_row([&](const Row& row) -> Status {
      for (int i = 0; i < row.column_count(); ++i) {
        // Reading as optional text covers text and NULL, which prints as "NULL". An integer column
        // fails that read and is read again as a number, so 1 becomes "1".
        auto text = row.get<std::optional<std::string>>(i);
        out += text ? text->value_or("NULL") : std::to_string(*row.get<std::int64_t>(i));
        out += "|";
      }
      out += "\n";
      return {};
    });
  }
  return out;
}

Result<StartupDatabases> start(const std::filesystem::path& data_dir,
                               const std::optional<std::string>& user = std::nullopt) {
  return open_startup_databases(data_dir, user);
}

// A first start, a change to the local database as an earlier run left it, then the next start.
Result<StartupDatabases> restart_after(const std::filesystem::path& data_dir, std::string_view local_sql,
                                       const std::optional<std::string>& user = std::nullopt) {
  {
    // The inner block destroys both connections before the next start opens the same files. This
    // first start gets no user, so a `user` argument can only take effect in the second one.
    auto opened = start(data_dir);
    EXPECT_TRUE(opened && opened->local.execute_batch(local_sql));
  }
  return start(data_dir, user);
}

// A local database as the earliest versions left it: tasks without an owner column, nothing else.
void plant_pre_account_database(const std::filesystem::path& data_dir) {
  // Database::open is called here without the set-up code that would create the data folder, so
  // the folder must exist first.
  std::filesystem::create_directories(data_dir);
  auto db = *Database::open((data_dir / "velmora.db").string());
  ASSERT_TRUE(db.execute_batch(R"sql(
    CREATE TABLE tasks (id TEXT PRIMARY KEY, status TEXT NOT NULL, created_at TEXT NOT NULL, json TEXT NOT NULL);
    INSERT INTO tasks VALUES ('old-1', 'completed', '2024-01-01T00:00:00+00:00', '{"old":1}');
    INSERT INTO tasks VALUES ('old-2', 'queued', '2024-01-02T00:00:00+00:00', '{"old":2}');
  )sql"));
}

// The texts of the first start are kept outside the block, so they outlive its connections and can
// be compared once the files have been opened anew.
TEST(DatabaseSchema, FirstStartCreatesEveryTableAndASecondStartChangesNothing) {
  TempFolder folder;
  const auto data_dir = folder.path() / "data";
  std::string local_after_first, history_after_first;
  {
    auto opened = start(data_dir);
    ASSERT_TRUE(opened) << app_error_text(opened.error());
    EXPECT_EQ(opened->history.path, data_dir / "history" / "velmora-history.db");
    for (auto table : {"settings", "api_service_identities", "tasks", "templates", "media_templates", "image_works"}) {
      EXPECT_EQ(count_rows(opened->local, "sqlite_master", std::string("name = '") + table + "'"), 1) << table;
    }
    for (auto name : {"tasks", "image_works", "tasks_account_created_idx", "image_works_account_created_idx"}) {
      EXPECT_EQ(count_rows(opened->history.connection, "sqlite_master", std::string("name = '") + name + "'"), 1);
    }
    // The journal mode is asked of each connection because it is not part of sqlite_master and so
    // would not show in the dumps.
    EXPECT_EQ(opened->local.query_optional<std::string>("PRAGMA journal_mode")->value(), "wal");
    EXPECT_EQ(opened->history.connection.query_optional<std::string>("PRAGMA journal_mode")->value(), "wal");
    local_after_first = dump(opened->local);
    history_after_first = dump(opened->history.connection);
  }
  // The second start has a user while the first had none. Equal dumps show that signing in later
  // changes nothing in a database already up to date, and since rows are dumped too, a copy mark
  // written again with a later time would show.
  auto again = start(data_dir, "u1");
  ASSERT_TRUE(again);
  EXPECT_EQ(dump(again->local), local_after_first);
  EXPECT_EQ(dump(again->history.connection), history_after_first);
}

// Each case plants its own old database, because the owner column can be added only once per file.
// The blank test ignores spaces and tabs, yet an id that passes it is stored as given: " u1 "
// stays " u1 ", while " \t" counts as no user and leaves the owner empty.
TEST(DatabaseSchema, OldTaskRowsGetTheRememberedOwnerOnlyWhenTheColumnIsAdded) {
  struct Case {
    std::string name;
    std::optional<std::string> user;
    std::string expected_owner;
  };
  for (const auto& c : std::vector<Case>{{"signed in", "u1", "u1"},
                                         {"user id kept untrimmed", " u1 ", " u1 "},
                                         {"no session", std::nullopt, ""},
                                         {"blank user id", " \t", ""}}) {
    TempFolder folder;
    const auto data_dir = folder.path() / "data";
    plant_pre_account_database(data_dir);
    auto opened = start(data_dir, c.user);
    ASSERT_TRUE(opened) << c.name << ": " << app_error_text(opened.error());
    const std::string owned = "account_id = '" + c.expected_owner + "'";
    EXPECT_EQ(count_rows(opened->local, "tasks", owned), 2) << c.name;
    // The history must show the same owner as the local rows. The copy selects account_id from the
    // local table, so the column has to be added and filled before the copy runs.
    EXPECT_EQ(count_rows(opened->history.connection, "tasks", owned), 2) << c.name;
  }
}

// The first start creates the tasks table with its owner column, and the row is then inserted with
// an empty owner. The second start knows the user "u1" but finds the column present, so the row
// keeps its empty owner.
TEST(DatabaseSchema, ATableThatAlreadyHasOwnersIsNotAttributedAgain) {
  TempFolder folder;
  auto opened = restart_after(
      folder.path() / "data",
      "INSERT INTO tasks (id, account_id, status, created_at, json) VALUES ('t', '', 'queued', 'x', '{}')", "u1");
  ASSERT_TRUE(opened);
  EXPECT_EQ(count_rows(opened->local, "tasks", "account_id = ''"), 1);
}

// The second value of a template row tells the two apart: the row with 1 is removed by the second
// start and the row with 0 stays. Counting all rows as well as "mine" proves both halves.
TEST(DatabaseSchema, BuiltInPromptTemplatesDoNotSurviveAStart) {
  TempFolder folder;
  auto opened = restart_after(
      folder.path() / "data",
      "INSERT INTO templates VALUES ('builtin', 1, '{}'); INSERT INTO templates VALUES ('mine', 0, '{}');");
  ASSERT_TRUE(opened);
  EXPECT_EQ(count_rows(opened->local, "templates"), 1);
  EXPECT_EQ(count_rows(opened->local, "templates", "id = 'mine'"), 1);
}

// Only the outer blanks go: "  /media/史 记  " loses its four outer spaces and keeps the one inside
// the name. "~/h" stays a relative path that starts with a folder called "~".
TEST(DatabaseSchema, HistoryPathFollowsTheTrimmedSetting) {
  const std::filesystem::path data_dir = "/data";
  EXPECT_EQ(history_database_path("   ", data_dir), "/data/history/velmora-history.db");
  EXPECT_EQ(history_database_path("", data_dir), "/data/history/velmora-history.db");
  EXPECT_EQ(history_database_path("  /media/史 记  ", data_dir), "/media/史 记/velmora-history.db");
  EXPECT_EQ(history_database_path("~/h", data_dir), "~/h/velmora-history.db");
}

TEST(DatabaseSchema, AUriLikeHistoryFolderIsAnOrdinaryFolder) {
  TempFolder folder;
  // The setting under test is a relative path, so the working folder is moved into the temporary
  // folder. The destructor puts it back even when an ASSERT leaves the test early, and as
  // `restore` is declared after `folder`, it does so before the temporary folder is destroyed.
  struct WorkingFolder {
    std::filesystem::path previous = std::filesystem::current_path();
    ~WorkingFolder() { std::filesystem::current_path(previous); }
  } restore;
  std::filesystem::current_path(folder.path());
  {
    const auto path = history_database_path("file:x?mode=memory", folder.path() / "data");
    auto first = init_history_database(path);
    ASSERT_TRUE(first) << app_error_text(first.error());
    ASSERT_TRUE(first->execute(
        "INSERT INTO tasks (id, account_id, status, created_at, json) VALUES ('t', 'u', 'queued', 'x', '{}')"));
    // The whole setting, question mark included, has to appear as one folder name on disk.
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.path() / "file:x?mode=memory" / "velmora-history.db"));
    // A memory database would be empty when opened again.
    auto second = init_history_database(path);
    ASSERT_TRUE(second);
    EXPECT_EQ(count_rows(*second, "tasks"), 1);
  }
}

TEST(DatabaseSchema, PathsThatCannotBeOpenedStopWithTheirErrors) {
  TempFolder folder;
  std::string with_nul = (folder.path() / "a").string();
  // The NUL is appended as a single character, since a C string literal would end at it. The path
  // is then "a", NUL, "b" below the temporary folder.
  with_nul.push_back('\0');
  with_nul += "b";
  const auto nul = init_history_database(std::filesystem::path(with_nul) / "velmora-history.db");
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().kind(), AppError::Kind::Database);
  // A path cut at the NUL would have created the folder "a", so its absence shows that the refusal
  // came before any folder was made.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "a"));

  // A regular file stands where a parent folder is needed, so creating "sub" fails. The error is
  // therefore the file operation one and not a database error.
  testing::write_text_file(folder.path() / "occupied", "a file where a folder should be");
  const auto blocked = init_history_database(folder.path() / "occupied" / "sub" / "velmora-history.db");
  ASSERT_FALSE(blocked);
  EXPECT_THAT(app_error_text(blocked.error()), ::testing::StartsWith("文件操作失败："));
}

}  // namespace
}  // namespace velmora
