/*
 * Builds a working application state on real database files and gives storage tests short ways to
 * fill and query it. The fixture's constructor opens the databases in a temporary folder and
 * installs them in the state before a test body runs. The `store_*` helpers then reach a
 * connection only through `with_history` or `with_local`, which hold its lock for the length of
 * one callback. The session helpers, the state and the headless caller share one keychain and one
 * data folder, so what a helper plants is what a command run through the caller finds.
 */
#pragma once

// Records and databases for the storage tests: sample tasks and image works, a data folder with real SQLite
// files, and a shared state whose connections are the ones set-up would open.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "core/secrets.h"
#include "core/sqlite.h"
#include "core/time.h"
#include "records/image_work.h"
#include "lib/app_state.h"
#include "lib/headless.h"
#include "services/platform_session.h"
#include "storage/settings_defaults.h"
#include "records/settings.h"
#include "storage/startup_databases.h"
#include "storage/task_store.h"
#include "support/session_fixture.h"
#include "support/temp_folder.h"
#include "records/video_task.h"

namespace velmora::testing {

// The same `created_at` goes into both timestamps, so a task counts as never updated unless the
// test changes `updatedAt` itself.
inline VideoTask sample_task(std::string id, std::string created_at = "2025-01-01T00:00:00+00:00") {
  VideoTask task;
  task.id = std::move(id);
  task.title = "任务 " + task.id;
  task.prompt = "prompt";
  task.mode = "t2v";
  task.status = "completed";
  task.progress = 100;
  task.createdAt = created_at;
  task.updatedAt = std::move(created_at);
  task.model = "seedance-2.0-standard-t2v";
  task.parameters.mode = "t2v";
  task.parameters.tier = "standard";
  task.parameters.region = "domestic";
  task.parameters.seconds = "5";
  task.parameters.resolution = "720p";
  task.parameters.ratio = "16:9";
  return task;
}

// `id` and `path` are each used several times, so the moves come last: the title and the file name
// must be taken before them. A path of `/out/a.png` gives the output name `a.png`.
inline ImageWork sample_image_work(std::string id, std::string path,
                                   std::string created_at = "2025-01-01T00:00:00+00:00") {
  ImageWork work;
  work.id = id;
  work.title = "作品 " + id;
  work.prompt = "prompt";
  work.createdAt = std::move(created_at);
  work.model = "image-model";
  work.source = "canvas";
  work.parameters = {"1:1", "1k", "seedance-image", "1:1", std::nullopt};
  work.output.id = std::move(id);
  work.output.name = std::filesystem::path(path).filename().string();
  work.output.path = std::move(path);
  work.output.kind = "image";
  return work;
}

// `where` is pasted in as an SQL condition, and the default `1` is true for every row, so it
// counts the whole table.
inline std::int64_t count_rows(Database& db, const std::string& table, const std::string& where = "1") {
  return db.query_optional<std::int64_t>("SELECT count(*) FROM " + table + " WHERE " + where)->value_or(-1);
}

// Creates missing parent folders first, because an output stream does not. An existing file is
// replaced, and binary mode keeps the bytes as given.
inline void write_text_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A data folder whose databases were opened the way set-up opens them, installed in a shared state.
class StorageTest : public ::testing::Test {
 protected:
  // The folder and keychain members are declared before the state, so they already exist here.
  // Failure throws because GoogleTest's fatal assertions cannot be used in a constructor.
  StorageTest() : state_(std::make_shared<AppState>()) {
    state_->paths.data_dir = data_dir();
    state_->secrets = secrets_;
    auto opened = open_startup_databases(data_dir(), std::nullopt);
    if (!opened) throw std::runtime_error(app_error_text(opened.error()));
    install_databases(state_->databases, std::move(*opened));
  }

  // A subfolder rather than the temporary folder itself, which leaves room for files that must lie
  // outside the data folder.
  std::filesystem::path data_dir() const { return folder_.path() / "data"; }
  AppState& state() { return *state_; }

  // Runs `body` with the connection under its lock, as the commands do.
  template <class Body>
  auto with_history(Body&& body) {
    // The handle lives until `body` has returned. The plain `auto` return type hands the result
    // back by value, so no reference outlives the lock that way.
    auto db = lock_history_database(state_->databases);
    EXPECT_TRUE(db);
    return body(**db);
  }
  template <class Body>
  auto with_local(Body&& body) {
    auto db = lock_local_database(state_->databases);
    EXPECT_TRUE(db);
    return body(**db);
  }

  // Signs `user_id` in the way the page does: a remembered session file with its tokens in the keychain.
  void sign_in(std::string_view user_id, std::string_view status = "active",
               SessionFile file = SessionFile::Remembered) {
    // A failed `ASSERT_TRUE` leaves only this helper; the calling test carries on with the failure
    // recorded.
    ASSERT_TRUE(write_platform_session(data_dir(), file, page_session(user_id, status), *secrets_));
  }
  // Clears both session files, since `sign_in` may have written either one.
  void sign_out() {
    ASSERT_TRUE(remove_platform_session(data_dir(), SessionFile::Remembered, *secrets_));
    ASSERT_TRUE(remove_platform_session(data_dir(), SessionFile::Runtime, *secrets_));
  }

  // Stores settings as a save would; `change` adjusts the built-in settings first.
  template <class Change>
  void store_settings(Change&& change) {
    // Each call starts from the defaults, not from the stored row, so changes made by an earlier
    // call are lost unless `change` makes them again.
    AppSettings settings = default_settings();
    change(settings);
    with_local([&](Database& db) {
      EXPECT_TRUE(db.execute("INSERT INTO settings (id, json, updated_at) VALUES (1, ?1, ?2) "
                             "ON CONFLICT(id) DO UPDATE SET json = excluded.json",
                             write_settings_json(settings), rfc3339_utc()));
      return 0;
    });
  }

  void store_task(const VideoTask& task, std::string_view account) {
    with_history([&](Database& db) {
      EXPECT_TRUE(write_task(db, task, account));
      return 0;
    });
  }
  void store_image_work(const ImageWork& work, std::string_view account) {
    with_history([&](Database& db) {
      // The id and creation time are stored as columns as well as inside the JSON; both come from
      // the same record, so they agree.
      EXPECT_TRUE(db.execute("INSERT INTO image_works (id, account_id, created_at, json) VALUES (?1, ?2, ?3, ?4)",
                             work.id, account, work.createdAt, write_image_work_json(work)));
      return 0;
    });
  }

  // Declared first and so destroyed last: the fixture lets go of its state and databases before
  // the folder is deleted.
  TempFolder folder_{"velmora-storage"};
  std::shared_ptr<MemorySecretStore> secrets_ = std::make_shared<MemorySecretStore>();
  std::shared_ptr<AppState> state_;
  // Initialised from `state_`, so it must stay declared after it.
  HeadlessCaller caller_{state_};
};

}  // namespace velmora::testing
