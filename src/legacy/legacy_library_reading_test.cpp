/*
 * Builds small legacy libraries on disk in a temporary folder and checks what the reading
 * functions make of them: which source wins, how deep the walks go, which texts resolve to media,
 * and which errors come back. Most tests are tables of cases. Helpers write a database or text
 * file, read_records or a narrower function runs on the result, and ids, titles or error texts are
 * compared. Where cases could disturb each other, each gets its own subfolder, because a test's
 * cases share one root. Error texts are compared literally, so rewording a message in the reader
 * means changing it here too.
 */
#include "legacy/legacy_library_reading.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <thread>

#include "core/fs.h"
#include "core/sqlite.h"
#include "legacy/legacy_database.h"
#include "support/storage_fixture.h"
#include "support/temp_folder.h"

namespace velmora::library_import {
namespace {

namespace fs = std::filesystem;
using velmora::testing::TempFolder;
using velmora::testing::write_text_file;

// A legacy database as older installations wrote it: one JSON text per task row.
void write_database(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& rows) {
  // Creating the parents first lets a case name a nested path such as a/b/c in one call.
  fs::create_directories(path.parent_path());
  auto db = Database::open(path.string());
  ASSERT_TRUE(db);
  // The json column has no declared type, so SQLite keeps the bound text as it is. Every row gets
  // the id 'x', so the ids the tests compare can only come from the JSON text.
  ASSERT_TRUE(db->execute_batch("CREATE TABLE tasks (id TEXT, created_at TEXT, json)"));
  for (const auto& [created, json] : rows) ASSERT_TRUE(db->execute("INSERT INTO tasks VALUES ('x', ?1, ?2)", created, json));
}

// A record without an id shows up as "?" instead of vanishing, and the order is kept, so comparing
// the lists also checks sorting and count.
std::vector<std::string> ids_of(const Reading& reading) {
  std::vector<std::string> ids;
  for (const Json& record : reading.records) ids.push_back(record.value("id", std::string("?")));
  return ids;
}

// Every file under the folder with its bytes, to show that reading left the folder as it was.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  // The map sorts by path, so two snapshots compare equal whatever order the folder is listed in.
  // A file added by a reader, such as a SQLite side file, would appear as an extra key.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    files[entry.path().string()] = entry.is_regular_file() ? *read_file(entry.path()) : "<folder>";
  }
  return files;
}

class LegacyReadingTest : public ::testing::Test {
 protected:
  fs::path root() const { return folder_.path(); }
  TempFolder folder_{"velmora-legacy"};
};

// Each case runs in its own numbered folder and states both the ids and whether a database
// supplied them, since a fallback could otherwise pass unnoticed.
TEST_F(LegacyReadingTest, TheSourceIsChosenInItsOrder) {
  const std::string tasks_json = R"([{"id":"from-json"}])";
  struct Case {
    std::string_view name;
    std::function<void(const fs::path&)> make;
    std::string chosen;  // relative to the library folder
    std::vector<std::string> ids;
    bool from_database;
  };
  const Case cases[] = {
      {"the database wins over tasks.json",
       [&](const fs::path& at) {
         // The rows go in oldest first and are expected back newest first. The third has the
         // latest created_at but is not JSON, so it is left out without failing the read.
         write_database(at / "velmora.db", {{"1", R"({"id":"old"})"}, {"2", R"({"id":"new"})"}, {"3", "not json"}});
         write_text_file(at / "tasks.json", tasks_json);
       },
       "", {"new", "old"}, true},
      {"an empty database falls back to tasks.json",
       [&](const fs::path& at) {
         // The table exists but has no rows: this counts as nothing found, not as an error, and
         // the reading must then not name a database.
         write_database(at / "velmora.db", {});
         write_text_file(at / "tasks.json", tasks_json);
       },
       "", {"from-json"}, false},
      {"a database three levels down is found",
       [&](const fs::path& at) { write_database(at / "a/b/c/Velmora-old.SQLITE", {{"1", R"({"id":"deep"})"}}); },
       "", {"deep"}, true},
      {"a database four levels down is not, and the loose videos are read",
       [&](const fs::path& at) {
         // Folder a is level one, so d is level four, one past the limit of the walk. The video
         // beside it makes the fallback visible.
         write_database(at / "a/b/c/d/velmora.db", {{"1", R"({"id":"too-deep"})"}});
         write_text_file(at / "clip.mp4", "v");
       },
       "", {"imported-media-"}, false},
      {"a chosen empty old.sqlite gives the videos of its folder",
       [&](const fs::path& at) {
         // The chosen path is a file here, so the search for videos has to move to the folder
         // holding it, and from there down into x.
         write_database(at / "old.sqlite", {});
         write_text_file(at / "x" / "clip.webm", "v");
       },
       "old.sqlite", {"imported-media-"}, false},
      {"a chosen export.JSON is an export",
       [&](const fs::path& at) { write_text_file(at / "export.JSON", tasks_json); }, "export.JSON", {"from-json"},
       false},
      {"vl-tasks.json is found when tasks.json is missing",
       [&](const fs::path& at) { write_text_file(at / "vl-tasks.json", tasks_json); }, "", {"from-json"}, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path library = root() / std::to_string(n++);
    fs::create_directories(library);
    c.make(library);
    // Joining an empty path would append a trailing separator, so an empty choice passes the
    // library folder itself.
    auto reading = read_records(c.chosen.empty() ? library : library / c.chosen);
    ASSERT_TRUE(reading) << app_error_text(reading.error());
    auto ids = ids_of(*reading);
    for (auto& id : ids) {
      // The rest of the id depends on the path, which differs with each temporary folder, so only
      // the prefix is compared.
      if (id.starts_with("imported-media-")) id = "imported-media-";
    }
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(reading->database.has_value(), c.from_database);
  }
}

TEST_F(LegacyReadingTest, DatabaseNamesOfTheWalk) {
  // The files are empty, so the name alone decides. Case does not matter, "velmora" may be
  // followed by more text but still needs a database extension, and "databases.db" shows that
  // "database" may not.
  const std::pair<std::string_view, bool> names[] = {
      {"Database.DB", true}, {"velmora-2024.sqlite3", true}, {"velmora_backup.sqlite3", true},
      {"databases.db", false}, {"velmora.json", false}, {"velmora", false}, {"old.db", false},
  };
  for (const auto& [name, found] : names) {
    const fs::path library = root() / ("walk-" + std::string(name));
    // One folder for each name keeps a matching file from hiding the result of another.
    write_text_file(library / "sub" / std::string(name), "");
    EXPECT_EQ(find_database(library).has_value(), found) << name;
  }
}

TEST_F(LegacyReadingTest, AFailingDatabaseIsNeverSkipped) {
  {
    // The block closes the database before it is read. Its name matches the walk, but it has no
    // tasks table.
    auto db = Database::open((root() / "velmora-cache.db").string());
    ASSERT_TRUE(db && db->execute_batch("CREATE TABLE other (x)"));
  }
  // This export is valid, so falling back to it would succeed with no records. The failure below
  // therefore proves that the database error was reported and not passed over.
  write_text_file(root() / "tasks.json", "[]");
  auto reading = read_records(root());
  ASSERT_FALSE(reading);
  EXPECT_EQ(app_error_text(reading.error()), "旧数据库不是有效的 Velmora 作品库：no such table: tasks");
}

TEST_F(LegacyReadingTest, JsonExportShapes) {
  // The vector alternative holds the expected ids, the string the beginning of the expected error.
  // An empty array is a valid library without records, while an object without any list is
  // refused. A key whose value has the wrong shape is passed over: "data" holding text leads on to
  // "tasks", and "records" holding {} leads on to "works".
  const std::pair<std::string_view, std::variant<std::vector<std::string>, std::string>> shapes[] = {
      {R"([])", std::vector<std::string>{}},
      {R"([{"id":"a"},{"id":"b"}])", std::vector<std::string>{"a", "b"}},
      {R"({"data":{"items":[{"id":"i"}]}})", std::vector<std::string>{"i"}},
      {R"({"data":"text","tasks":[{"id":"t"}]})", std::vector<std::string>{"t"}},
      {R"({"records":{},"works":[{"id":"w"}]})", std::vector<std::string>{"w"}},
      {R"({})", std::string("旧作品库文件中没有找到作品记录。")},
      {R"(3)", std::string("旧作品库文件中没有找到作品记录。")},
      {R"([1,)", std::string("旧作品库 JSON 格式无效：")},
  };
  for (const auto& [text, expected] : shapes) {
    SCOPED_TRACE(text);
    // Each round overwrites the same file, the only one in the folder, so no other source can
    // answer.
    write_text_file(root() / "works.json", std::string(text));
    auto reading = read_records(root());
    if (const auto* ids = std::get_if<std::vector<std::string>>(&expected)) {
      ASSERT_TRUE(reading) << app_error_text(reading.error());
      EXPECT_EQ(ids_of(*reading), *ids);
    } else {
      ASSERT_FALSE(reading);
      // Only the beginning is compared, because for malformed JSON more detail may follow the
      // colon.
      EXPECT_TRUE(app_error_text(reading.error()).starts_with(std::get<std::string>(expected)))
          << app_error_text(reading.error());
    }
  }
}

TEST_F(LegacyReadingTest, LooseVideosReachSixFoldersDown) {
  // This clip lies in the sixth folder down and must be found; the next file lies in the seventh
  // and must not. The upper-case extension counts as a video too.
  write_text_file(root() / "1/2/3/4/5/6/clip.MOV", "v");
  write_text_file(root() / "1/2/3/4/5/6/7/lost.mp4", "v");
  write_text_file(root() / "cover.png", "i");
  ::timespec times[2] = {{1700000000, 250000000}, {1700000000, 250000000}};
  // A fixed modification time makes createdAt predictable: 1700000000 seconds is
  // 2023-11-14T22:13:20 UTC, and 250000000 nanoseconds become the .250.
  ASSERT_EQ(::utimensat(AT_FDCWD, (root() / "1/2/3/4/5/6/clip.MOV").c_str(), times, 0), 0);
  auto reading = read_records(root());
  ASSERT_TRUE(reading) << app_error_text(reading.error());
  // Stops the test before records[0] is touched if the count is wrong. The image is media but not
  // a video, so it makes no record.
  ASSERT_EQ(reading->records.size(), 1u);
  const Json& record = reading->records[0];
  EXPECT_EQ(record["title"], "clip");
  EXPECT_EQ(record["createdAt"], "2023-11-14T22:13:20.250+00:00");
  EXPECT_EQ(record["outputPath"], (root() / "1/2/3/4/5/6/clip.MOV").string());
  EXPECT_EQ(record["parameters"], Json({{"mode", "t2v"}}));

  const fs::path empty = root() / "empty";
  fs::create_directories(empty);
  // An image alone does not make a folder a library, so this one is refused.
  write_text_file(empty / "a.png", "i");
  auto nothing = read_records(empty);
  ASSERT_FALSE(nothing);
  EXPECT_EQ(app_error_text(nothing.error()),
            "没有识别到旧作品库。请选择包含 velmora.db 的旧数据目录、JSON 导出文件，或至少包含视频文件的目录。");
}

TEST(LegacyLooseVideo, TheIdIsTheHashOfThePath) {
  const Json record = loose_video_record("/Users/demo/Old/clip.final.mp4", "t");
  // No such file exists, so the record is made from the path and the given time alone. The literal
  // id pins the hash: changing how it is computed would give already imported videos new ids.
  EXPECT_EQ(loose_video_record("/Users/demo/Old/clip.mp4", "t")["id"], "imported-media-fae4569cab16d3e");
  // Only the last extension is cut from the title.
  EXPECT_EQ(record["title"], "clip.final");
  // A name that is not valid UTF-8 cannot serve as a title, so a fixed one takes its place.
  EXPECT_EQ(loose_video_record("/Users/demo/Old/\xff.mp4", "t")["title"], "导入作品");
}

TEST(LegacyExtension, LastComponentRules) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a.MP4", "mp4"}, {"a.tar.gz", "gz"}, {".mp4", ""}, {"a", ""}, {"a.", ""}, {"dir.v/..", ""}, {"x.\xff", ""},
  };
  // The path is passed as raw bytes, so "x.\xff" reaches the function undecoded. In "dir.v/.." the
  // dot of the folder name must not count.
  for (const auto& [path, expected] : cases) EXPECT_EQ(extension(std::string(path)), expected) << path;
}

TEST_F(LegacyReadingTest, MediaIsResolvedOnlyToMediaFiles) {
  const fs::path library = root() / "library";
  const fs::path outside = root() / "home";
  write_text_file(library / "videos" / "a.mp4", "a");
  write_text_file(library / "covers" / "Cover.PNG", "c");
  write_text_file(outside / ".ssh" / "id_rsa", "secret");
  write_text_file(outside / "clip.mp4", "elsewhere");
  // The link has a video's name but its target has no media extension, and it is the target that
  // counts, both for the index and for a direct path.
  fs::create_symlink(outside / ".ssh" / "id_rsa", library / "videos" / "stolen.mp4");
  MediaIndex index;
  collect_media(library, index);
  EXPECT_EQ(index.count("stolen.mp4"), 0u);

  const std::string absolute = (library / "videos" / "a.mp4").string();
  const std::pair<std::optional<std::string>, std::optional<fs::path>> cases[] = {
      {std::nullopt, std::nullopt},
      {"  ", std::nullopt},
      {"  file://" + absolute + " ", absolute},
      {"https://cdn/a.mp4", std::nullopt},
      {"videos/a.mp4", library / "videos/a.mp4"},
      {"C:\\old\\videos\\A.MP4", library / "videos/a.mp4"},
      {"/gone/cover.png", library / "covers/Cover.PNG"},
      {(outside / "clip.mp4").string(), outside / "clip.mp4"},
      // The threats: a key file named outright, through a link dressed as a video, or by climbing out.
      {(outside / ".ssh/id_rsa").string(), std::nullopt},
      {(library / "videos/stolen.mp4").string(), std::nullopt},
      {"../home/.ssh/id_rsa", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(resolve_media(text, library, index), expected) << text.value_or("<none>");
  }
}

TEST_F(LegacyReadingTest, RelativeTextsAreNotLookedUpFromTheWorkingFolder) {
  const fs::path library = root() / "library";
  // The same relative path exists under the working folder but not in the library, so a lookup
  // from the wrong base would find this file.
  write_text_file(root() / "cwd" / "videos" / "a.mp4", "from the working folder");
  fs::create_directories(library);
  const fs::path before = fs::current_path();
  fs::current_path(root() / "cwd");
  // The empty index rules out a match by file name, leaving only the lookup by path.
  const auto resolved = resolve_media("videos/a.mp4", library, {});
  // The working folder belongs to the whole process, so it is put back before anything else runs.
  fs::current_path(before);
  EXPECT_EQ(resolved, std::nullopt);
}

TEST_F(LegacyReadingTest, AHostileViewIsStoppedByTheClock) {
  {
    auto db = Database::open((root() / "velmora.db").string());
    // A view can stand where the reader expects the tasks table. This recursion has no end
    // condition, so without a time limit the query would not finish.
    ASSERT_TRUE(db && db->execute_batch(
                          "CREATE VIEW tasks AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                          "SELECT i AS json, i AS created_at FROM n"));
  }
  auto records = read_database_records(root() / "velmora.db", std::chrono::milliseconds(200));
  ASSERT_FALSE(records);
  EXPECT_EQ(app_error_text(records.error()), "无法读取旧作品记录：interrupted");
}

// The rows of a genuine library take our own code time to read; only SQLite's work is on the clock.
TEST_F(LegacyReadingTest, TheClockCountsTheQueryNotTheReadingOfRows) {
  std::vector<std::pair<std::string, std::string>> rows;
  // Starting at 100 keeps each created_at three digits long, so text order and number order agree.
  for (int i = 0; i < 20; ++i) rows.emplace_back(std::to_string(100 + i), R"({"id":")" + std::to_string(i) + R"("})");
  write_database(root() / "velmora.db", rows);
  int taken = 0;
  const auto read = for_each_database_row(
      root() / "velmora.db",
      [&taken](std::string_view) {
        ++taken;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // twenty rows: five times the clock
      },
      std::chrono::milliseconds(200));
  // Twenty rows sleep for 1000 ms in all. A clock that counted the sleeps would run out of its 200
  // ms after about four rows and stop the read early.
  ASSERT_TRUE(read) << app_error_text(read.error());
  EXPECT_EQ(taken, 20);
}

// What a crafted folder holds in place of a library: links to files without end and to folders far outside.
TEST_F(LegacyReadingTest, LinksOutOfTheFolderOrToEndlessFilesAreNotFollowed) {
  // Both names are ones the walks would accept, so their absence from the results shows that the
  // link was not followed.
  const fs::path elsewhere = root() / "elsewhere";
  write_text_file(elsewhere / "stranger.mp4", "v");
  write_database(elsewhere / "velmora-other.db", {{"1", R"({"id":"stranger"})"}});
  struct Case {
    std::string_view name;
    std::function<void(const fs::path&)> make;
    std::string outcome;  // the ids read, or the refusal
  };
  // The pagemap under /proc announces a size of zero yet delivers data when read, so a reader must
  // stop by itself. This makes the test depend on Linux.
  const Case cases[] = {
      {"tasks.json linked to the pagemap",
       [](const fs::path& at) { fs::create_symlink("/proc/self/pagemap", at / "tasks.json"); },
       "文件操作失败：File too large"},
      {"velmora.db linked to the pagemap",
       [](const fs::path& at) { fs::create_symlink("/proc/self/pagemap", at / "velmora.db"); },
       "无法打开旧作品库数据库：File too large"},
      {"folder links to the root and elsewhere beside one video",
       [&](const fs::path& at) {
         write_text_file(at / "own" / "clip.mp4", "v");
         fs::create_directory_symlink("/", at / "everything");
         // Followed, this link would add the title "stranger" to the outcome and the file to the
         // index.
         fs::create_directory_symlink(elsewhere, at / "own" / "more");
       },
       "clip"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path library = root() / ("library-" + std::to_string(n++));
    fs::create_directories(library);
    c.make(library);
    auto reading = read_records(library);
    std::string outcome;
    if (!reading) outcome = app_error_text(reading.error());
    // On failure the loop runs over an empty list, so the outcome is either the error text or the
    // joined titles, never a mix.
    for (const Json& record : reading ? reading->records : std::vector<Json>{}) outcome += record.value("title", "?");
    EXPECT_EQ(outcome, c.outcome);
    MediaIndex index;
    collect_media(library, index);
    EXPECT_FALSE(index.contains("stranger.mp4"));
    const auto database = find_database(library);
    // Finding some database is allowed, as in the case of the linked velmora.db; only the one
    // behind the folder link must not turn up.
    EXPECT_FALSE(database && database->filename() == "velmora-other.db");
  }
}

TEST_F(LegacyReadingTest, ReadingLeavesTheLegacyFolderAsItWas) {
  // A library whose newest row is still in the write-ahead journal, as a program that was killed leaves it.
  const fs::path library = root() / "library";
  fs::create_directories(library);
  {
    auto db = Database::open((root() / "live.db").string());
    ASSERT_TRUE(db);
    // The TRUNCATE checkpoint moves the first row into the main file and empties the journal. With
    // automatic checkpoints off, the second row then stays in the journal alone.
    ASSERT_TRUE(db->execute_batch("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                                  "CREATE TABLE tasks (created_at TEXT, json TEXT);"
                                  "INSERT INTO tasks VALUES ('1', '{\"id\":\"in-main\"}');"
                                  "PRAGMA wal_checkpoint(TRUNCATE);"
                                  "INSERT INTO tasks VALUES ('2', '{\"id\":\"in-journal\"}');"));
    // The copies are taken while the connection is open, because closing the last one would merge
    // the journal into the main file and delete it.
    fs::copy_file(root() / "live.db", library / "velmora.db");
    fs::copy_file(root() / "live.db-wal", library / "velmora.db-wal");
  }
  write_text_file(library / "clip.mp4", "v");
  const auto before = snapshot(library);
  auto reading = read_records(library);
  ASSERT_TRUE(reading) << app_error_text(reading.error());
  // The row "in-journal" proves that the journal was read along with the main file.
  EXPECT_EQ(ids_of(*reading), (std::vector<std::string>{"in-journal", "in-main"}));
  // Opening a WAL database in place can create side files or merge the journal, and either would
  // change the snapshot.
  EXPECT_EQ(snapshot(library), before);
}

}  // namespace
}  // namespace velmora::library_import
