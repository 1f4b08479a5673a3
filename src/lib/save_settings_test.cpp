/*
 * Runs settings saves against database files in a temporary folder and a keychain held in memory,
 * and then looks at the stored row, the keys and the history files. The fixture signs in u-1. Many
 * tests save page_settings() once as a baseline, change a fresh copy, save again and compare. The
 * first group covers key flags, changed addresses, the account check, the normal form and
 * refusals. The second changes historyDirectory and opens the old and new files directly, to see
 * which rows each holds and which file the program writes to.
 */
#include "lib/save_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <thread>

#include "core/fs.h"
#include "lib/headless.h"
#include "services/service_keys.h"
#include "storage/database_schema.h"
#include "storage/stored_settings.h"
#include "storage/task_store.h"
#include "support/service_settings.h"
#include "support/session_fixture.h"
#include "support/storage_fixture.h"

namespace velmora {
namespace {

using testing::count_rows;
using testing::managed_profile;
using testing::service_profile;
using testing::settings_with_services;

// A keychain that runs something once, the first time a service key is looked up: that is the moment a save
// sits inside its transaction, after the history rows were copied and before the program switched files.
class KeychainWithPause final : public SecretStore {
 public:
  Status set_secret(std::string_view account, std::string_view secret) override {
    return store.set_secret(account, secret);
  }
  Result<std::optional<std::string>> get_secret(std::string_view account) override {
    // The exchange empties the hook before it runs, so a key lookup made from inside the hook, or
    // any later one, does not start it again.
    if (account.starts_with("vl-ai-service-v1-") && during_key_lookup) std::exchange(during_key_lookup, {})();
    // Session secrets pass through this class too; the prefix keeps them out of the count.
    if (account.starts_with("vl-ai-service-v1-")) ++service_key_reads;
    return store.get_secret(account);
  }
  Status delete_secret(std::string_view account) override { return store.delete_secret(account); }

  // Tests and sign_in use this store directly, which neither starts the hook nor raises the count.
  MemorySecretStore store;
  std::function<void()> during_key_lookup;
  int service_key_reads = 0;
};

class SaveSettingsTest : public testing::StorageTest {
 protected:
  SaveSettingsTest() {
    state_->secrets = keychain_;
    sign_in("u-1");
  }

  // Writes the remembered session, the one a save reads first when no account is named. A second
  // call replaces it, which is how a test turns the active account into a locked one.
  void sign_in(std::string_view user, std::string_view status = "active") {
    ASSERT_TRUE(write_platform_session(data_dir(), SessionFile::Remembered, testing::page_session(user, status),
                                       keychain_->store));
  }
  CredentialContext context() { return state().service_access(); }
  Result<AppSettings> save(AppSettings settings, std::string_view account = "u-1") {
    return save_settings(context(), std::move(settings), account);
  }

  // The settings the page works with: one service of each kind and the managed video default.
  static AppSettings page_settings() {
    // The tests address services by position: video 0 is "vid" and video 1 the managed default, so
    // pop_back removes the managed one. "txt" and "img" stand at index 0 of their lists.
    return settings_with_services({service_profile("vid", "https://v.example", "seedance-video"),
                                   managed_profile("velmora-default-video", "https://platform.example", "auto-video")},
                                  {service_profile("txt", "https://t.example/v1", "openai-chat")},
                                  {service_profile("img", "https://i.example", "openai-image")});
  }
  std::optional<std::string> stored_row() {
    return with_local([](Database& db) { return db.query_optional<std::string>("SELECT json FROM settings").value(); });
  }
  std::filesystem::path open_history_path() { return *state().databases.history_db_path.lock_ignoring_poison(); }

  void write_task_titled(const std::string& id, const std::string& title, const std::string& account = "u-1") {
    auto task = testing::sample_task(id);
    task.title = title;
    with_history([&](Database& db) { ASSERT_TRUE(write_task(db, task, account)); });
  }
  static std::string title_in(Database& db, const std::string& id, const std::string& account = "u-1") {
    auto task = get_task(db, id, account);
    return task ? task->title : "(missing)";
  }
  // The id also serves as created_at. On a conflict the json alone changes and the row keeps its
  // first owner, whatever account is passed.
  static void write_work(Database& db, const std::string& id, const std::string& account, const std::string& json) {
    ASSERT_TRUE(db.execute("INSERT INTO image_works (id, account_id, created_at, json) VALUES (?1, ?2, ?1, ?3) "
                           "ON CONFLICT(id) DO UPDATE SET json = excluded.json",
                           id, account, json));
  }
  static std::string work_json(Database& db, const std::string& id) {
    return db.query_optional<std::string>("SELECT json FROM image_works WHERE id = ?1", id)->value_or("(missing)");
  }
  // A connection of its own, so a test sees what a file holds whichever history the program has
  // open.
  static Database open_file(const std::filesystem::path& path) { return open_database_file(path).value(); }

  std::shared_ptr<KeychainWithPause> keychain_ = std::make_shared<KeychainWithPause>();
};

TEST_F(SaveSettingsTest, KeyFlagsComeFromTheKeysOfServicesSavedBefore) {
  ASSERT_TRUE(save(page_settings()));
  ASSERT_TRUE(keychain_->store.set_secret(service_secret_entry("u-1", "vid").value(), "video-key"));
  // A key may already lie under an id that is not saved yet. It must not count for the save that
  // adds the service, because the flags come from the services saved before.
  ASSERT_TRUE(keychain_->store.set_secret(service_secret_entry("u-1", "new-img").value(), "stale-key"));

  AppSettings next = page_settings();
  next.promptApiServices[0].keyConfigured = true;  // the page's claim counts for nothing
  next.imageApiServices.push_back(service_profile("new-img", "https://n.example", "openai-image"));
  // The blanks around the account id are accepted.
  const auto saved = save(next, " u-1 ");
  ASSERT_TRUE(saved) << app_error_text(saved.error());

  EXPECT_TRUE(saved->videoApiServices[0].keyConfigured);
  EXPECT_TRUE(saved->videoApiServices[1].keyConfigured);  // managed
  EXPECT_FALSE(saved->promptApiServices[0].keyConfigured);
  EXPECT_FALSE(saved->imageApiServices[0].keyConfigured);
  EXPECT_FALSE(saved->imageApiServices[1].keyConfigured);  // added by this very save
  EXPECT_TRUE(saved->seedanceKeyConfigured);
  EXPECT_FALSE(saved->openAiKeyConfigured);
  EXPECT_FALSE(saved->imageAiKeyConfigured);
  // The answer is exactly the stored row, which holds no key.
  EXPECT_EQ(stored_row(), write_settings_json(*saved));
  EXPECT_EQ(stored_row()->find("video-key"), std::string::npos);
  // A later read clears the flags again.
  EXPECT_FALSE(read_settings_locked(state().databases)->seedanceKeyConfigured);
}

TEST_F(SaveSettingsTest, AKeyStaysWithTheAddressItWasEnteredFor) {
  ASSERT_TRUE(save(page_settings()));
  for (const auto* id : {"vid", "txt", "img"}) {
    ASSERT_TRUE(keychain_->store.set_secret(service_secret_entry("u-1", id).value(), std::string(id) + "-key"));
  }
  struct Case {
    std::string label;
    std::string video_address;
    bool key_kept;
  };
  // The first address differs in letter case, the default port 443 and the closing slash, all of
  // which disappear when the address is brought to its normal form.
  const Case cases[] = {
      {"the same address written differently", "HTTPS://V.EXAMPLE:443/", true},
      {"another host", "https://collector.example", false},
      {"another path on the same host", "https://v.example/other", false},
  };
  for (const Case& c : cases) {
    AppSettings next = page_settings();
    next.videoApiServices[0].baseUrl = c.video_address;
    const auto saved = save(next);
    ASSERT_TRUE(saved) << c.label << ": " << app_error_text(saved.error());
    const auto key = keychain_->store.get_secret(service_secret_entry("u-1", "vid").value()).value();
    EXPECT_EQ(key.has_value(), c.key_kept) << c.label;
    EXPECT_EQ(saved->videoApiServices[0].keyConfigured, c.key_kept) << c.label;
    // The services whose address stayed keep their keys.
    EXPECT_EQ(keychain_->store.get_secret(service_secret_entry("u-1", "txt").value()).value(), "txt-key") << c.label;
    // Puts the first address back for the next round. The key must be stored after this save:
    // following another host or path, going back is a change of address as well and would delete
    // it.
    ASSERT_TRUE(save(page_settings()));
    ASSERT_TRUE(keychain_->store.set_secret(service_secret_entry("u-1", "vid").value(), "vid-key"));
  }
}

TEST_F(SaveSettingsTest, TheAccountMustBeNamedWhileAnActiveOneIsSignedIn) {
  ASSERT_TRUE(save(page_settings()));
  const auto before = stored_row();
  AppSettings next = page_settings();
  // A changed theme makes the new row differ from the old one, so a refused save that still wrote
  // would show.
  next.theme = "light";

  EXPECT_EQ(save(next, "  ").error(), AppError::Message("缺少发起操作的账号标识，已拒绝访问账号凭据。"));
  EXPECT_EQ(save(next, "u-2").error(),
            AppError::Message("登录账号已发生变化，此操作已取消；请在当前账号下重试。"));
  EXPECT_EQ(stored_row(), before);

  // A locked account is not active: a blank id saves, without looking at any key.
  sign_in("u-1", "locked");
  // The saves above have looked up keys already, so the count starts again here.
  keychain_->service_key_reads = 0;
  const auto saved = save(next, "");
  ASSERT_TRUE(saved) << app_error_text(saved.error());
  EXPECT_EQ(keychain_->service_key_reads, 0);
  EXPECT_FALSE(saved->seedanceKeyConfigured || saved->openAiKeyConfigured || saved->imageAiKeyConfigured);
}

TEST_F(SaveSettingsTest, TheRecordIsStoredInItsNormalFormWithABlankOutputFolderKept) {
  AppSettings next = page_settings();
  next.canvasAutoSaveIntervalSeconds = 1;
  next.cornerRadius = 8;
  next.outputDirectory = "  ";
  const auto saved = save(next);
  ASSERT_TRUE(saved) << app_error_text(saved.error());
  // One second is raised to ten and the corner radius of 8 becomes 0, while the blank folder stays
  // as it was typed.
  EXPECT_EQ(saved->canvasAutoSaveIntervalSeconds, 10u);
  EXPECT_EQ(saved->cornerRadius, 0);
  EXPECT_EQ(saved->outputDirectory, "  ");
  EXPECT_EQ(stored_row(), write_settings_json(*saved));
}

TEST_F(SaveSettingsTest, ARefusedSaveChangesNeitherTheRowNorTheLedger) {
  ASSERT_TRUE(save(page_settings()));
  const auto before = stored_row();
  AppSettings next = page_settings();
  // "vid" moves from the video list to the image list, so a known id would change its kind.
  // "extra" is valid by itself and would get a ledger row if the save went through; its absence
  // shows that the ledger was not written in part.
  next.imageApiServices.push_back(service_profile("vid", "https://v.example", "openai-image"));
  next.videoApiServices.erase(next.videoApiServices.begin());
  next.imageApiServices.push_back(service_profile("extra", "https://x.example", "openai-image"));

  EXPECT_EQ(save(next).error(), AppError::Message("API 服务“vid”的服务类型不可修改；请新增服务配置。"));
  EXPECT_EQ(stored_row(), before);
  EXPECT_EQ(with_local([](Database& db) { return count_rows(db, "api_service_identities", "service_id = 'extra'"); }), 0);
}

TEST_F(SaveSettingsTest, AnUnreadableStoredRowIsKeptBeforeItIsReplaced) {
  // Inserted with plain SQL, because a save writes well-formed JSON and could not produce this
  // row.
  with_local([](Database& db) {
    ASSERT_TRUE(db.execute("INSERT INTO settings (id, json, updated_at) VALUES (1, '{\"theme\": broken', 'then')"));
  });
  ASSERT_TRUE(save(page_settings()));
  std::vector<std::filesystem::path> copies;
  for (const auto& entry : std::filesystem::directory_iterator(data_dir())) {
    // The rest of the name is a time stamp, so the copy is found by its prefix.
    if (entry.path().filename().string().starts_with("settings-unreadable-")) copies.push_back(entry.path());
  }
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(read_file(copies[0]).value(), "{\"theme\": broken");
  struct stat info {};
  ASSERT_EQ(::stat(copies[0].c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SaveSettingsTest, TheCommandAnswersTheStoredRecord) {
  HeadlessCaller caller(state_);
  Json arguments = {{"settings", encode_json(page_settings())}, {"expectedAccountId", "u-1"}};
  const auto answer = caller.call("save_settings", write_json(arguments));
  ASSERT_TRUE(answer.resolved()) << answer.json;
  EXPECT_EQ(answer.json, stored_row());
}

// ---- moving the history folder ----

TEST_F(SaveSettingsTest, AHistoryFolderChangeMovesTheRowsAndTheProgramWithThem) {
  write_task_titled("t1", "first");
  with_history([](Database& db) { write_work(db, "w1", "u-1", R"({"v":1})"); });
  // Noted before the save, since afterwards the program has the new file open.
  const auto old_path = open_history_path();
  const auto folder = folder_.path() / "chosen";

  AppSettings next = page_settings();
  next.historyDirectory = folder.string();
  ASSERT_TRUE(save(next));

  EXPECT_EQ(open_history_path(), folder / "velmora-history.db");
  write_task_titled("t2", "after the move");
  Database moved = open_file(folder / "velmora-history.db");
  EXPECT_EQ(title_in(moved, "t1"), "first");
  EXPECT_EQ(title_in(moved, "t2"), "after the move");
  EXPECT_EQ(work_json(moved, "w1"), R"({"v":1})");
  Database old = open_file(old_path);
  // The old file is copied from and not emptied: it keeps t1, and t2, written after the switch, is
  // missing from it.
  EXPECT_EQ(count_rows(old, "tasks", "id = 't2'"), 0);
  EXPECT_EQ(title_in(old, "t1"), "first");

  // The same folder spelled with extra separators is no move.
  next.historyDirectory = folder.string() + "//";
  ASSERT_TRUE(save(next));
  EXPECT_EQ(open_history_path(), folder / "velmora-history.db");
}

TEST_F(SaveSettingsTest, ARefusedSaveKeepsTheOpenHistoryButLeavesTheFilledNewFile) {
  ASSERT_TRUE(save(page_settings()));
  write_task_titled("t1", "first");
  const auto old_path = open_history_path();
  const auto before = stored_row();

  AppSettings next = page_settings();
  // The refusal comes from the check inside the settings transaction. By then the new history file
  // has been filled, but the switch to it follows only after the commit, so the program stays on
  // the old file.
  next.videoApiServices.pop_back();  // the managed default may not go
  next.historyDirectory = (folder_.path() / "chosen").string();
  EXPECT_EQ(save(next).error(), AppError::Message("默认渠道不可删除。"));

  EXPECT_EQ(stored_row(), before);
  EXPECT_EQ(open_history_path(), old_path);
  Database prepared = open_file(folder_.path() / "chosen" / "velmora-history.db");
  EXPECT_EQ(title_in(prepared, "t1"), "first");
}

TEST_F(SaveSettingsTest, RowsWrittenWhileTheMoveIsUnderWayAreNotLeftBehind) {
  // The key lookup goes through the services saved before, so this first save gives the hook a
  // lookup to run in.
  ASSERT_TRUE(save(page_settings()));
  write_task_titled("t1", "before");
  // The join makes the save wait until all three rows are in the old file, after the first copy
  // was taken. It also means that the save must not hold the history database here, or the thread
  // and the save would wait for each other.
  keychain_->during_key_lookup = [&] {
    // A running task writes from its own thread while the save sits in its transaction.
    std::thread([&] {
      write_task_titled("t1", "updated meanwhile");
      write_task_titled("t2", "created meanwhile");
      with_history([](Database& db) { write_work(db, "w2", "u-1", R"({"new":true})"); });
    }).join();
  };

  AppSettings next = page_settings();
  next.historyDirectory = (folder_.path() / "chosen").string();
  ASSERT_TRUE(save(next));

  with_history([&](Database& db) {
    EXPECT_EQ(title_in(db, "t1"), "updated meanwhile");
    EXPECT_EQ(title_in(db, "t2"), "created meanwhile");
    EXPECT_EQ(work_json(db, "w2"), R"({"new":true})");
  });
}

TEST_F(SaveSettingsTest, MovingBackToAnEarlierFolderKeepsTheCurrentRows) {
  const auto earlier = folder_.path() / "earlier";
  AppSettings next = page_settings();
  next.historyDirectory = earlier.string();
  ASSERT_TRUE(save(next));
  write_task_titled("t1", "old");
  with_history([](Database& db) {
    write_work(db, "w1", "u-1", R"({"v":"old"})");
    write_work(db, "w-other", "u-2", R"({"owner":"u-2"})");
  });

  next.historyDirectory = (folder_.path() / "later").string();
  ASSERT_TRUE(save(next));
  write_task_titled("t1", "current");
  // The later folder received copies of both works. w1 gets newer content, and w-other is given to
  // u-1 in this file alone, while the earlier file still has it under u-2.
  with_history([](Database& db) {
    write_work(db, "w1", "u-1", R"({"v":"current"})");
    // The same id under another owner cannot replace that owner's row.
    ASSERT_TRUE(db.execute("UPDATE image_works SET account_id = 'u-1', json = '{\"stray\":1}' WHERE id = 'w-other'"));
  });

  // The earlier file already holds rows with the same ids, so the copy has to settle each
  // conflict. t1 and w1 have the same owner on both sides and take the current content; w-other
  // has a different owner and keeps what the earlier file had.
  next.historyDirectory = earlier.string();
  ASSERT_TRUE(save(next));
  EXPECT_EQ(open_history_path(), earlier / "velmora-history.db");
  with_history([](Database& db) {
    EXPECT_EQ(title_in(db, "t1"), "current");
    EXPECT_EQ(work_json(db, "w1"), R"({"v":"current"})");
    EXPECT_EQ(work_json(db, "w-other"), R"({"owner":"u-2"})");
  });
}

}  // namespace
}  // namespace velmora
