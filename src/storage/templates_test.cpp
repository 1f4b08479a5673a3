/*
 * Tests prompt templates and media templates mainly through the commands a client would call,
 * comparing the JSON answers. Listings are read back through `bootstrap_app`, while row counts and
 * planted rows go straight to the local database. The media tests also look at the disk, since a
 * saved media template is both a row and a copied image, and the two must appear and disappear
 * together.
 */
#include <gtest/gtest.h>

#include "storage/media_templates.h"
#include "storage/prompt_templates.h"
#include "support/storage_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::count_rows;
using testing::write_text_file;

// The member order and the closing brace both matter: one test compares the stored JSON as exact
// text, and another cuts off the last character to append a member.
const std::string kTemplate =
    R"({"id":"p1","name":"旧名","category":"广告","description":"","prompt":"镜头","builtin":false,"favorite":true})";

class TemplatesTest : public testing::StorageTest {
 protected:
  Json bundle() {
    const auto answer = caller_.call("bootstrap_app");
    EXPECT_TRUE(answer.resolved()) << answer.json;
    return parse_json(answer.json).value_or(Json());
  }
  // Counts stored rows, including those a listing leaves out because they do not read or their
  // file is missing.
  std::int64_t rows(const std::string& table) {
    return with_local([&](Database& db) { return count_rows(db, table); });
  }

  // Both `path` and `extra` are pasted into the JSON as they are, so the path must need no
  // escaping and `extra` must start with its own comma. The reference carries a padded alias and a
  // size of 1, which lets tests see where the saved name and size come from.
  CommandAnswer save_image(const fs::path& path, const std::string& kind = "image",
                           const std::string& extra = R"(,"name":null)") {
    const std::string reference = R"({"id":"r","name":"原图.png","path":")" + path.string() + R"(","kind":")" + kind +
                                  R"(","size":1,"alias":"  别名  "})";
    return caller_.call("save_media_template", R"({"reference":)" + reference + extra + "}");
  }
};

TEST_F(TemplatesTest, PromptTemplatesAreReplacedInPlaceListedNewestFirstAndDeletedQuietly) {
  ASSERT_EQ(caller_.call("save_template", R"({"template":)" + kTemplate + "}").json, "null");
  // The same command also accepts a template as an array of its fields in order: id, name,
  // category, description, prompt, builtin, favorite.
  ASSERT_EQ(caller_.call("save_template",
                         R"({"template":["p2","第二","广告","","p",false,false]})").json, "null");
  std::string renamed = kTemplate;
  // `find` and `size` both count bytes, so the multi-byte name is replaced whole.
  renamed.replace(renamed.find("旧名"), std::string("旧名").size(), "新名");
  // Drops the closing brace, adds an unknown member, then closes the template and the argument
  // object.
  ASSERT_EQ(caller_.call("save_template", R"({"template":)" + renamed.substr(0, renamed.size() - 1) +
                                              R"(,"extra":1}})").json, "null");

  const Json templates = bundle()["templates"];
  ASSERT_EQ(templates.size(), 2u);
  // p1 was saved last but still comes second, so replacing a template keeps its place. The stored
  // text below has no "extra", which shows that the record is written out again and the caller's
  // JSON is not kept.
  EXPECT_EQ(templates[0]["id"], "p2");
  EXPECT_EQ(templates[1]["name"], "新名");
  EXPECT_EQ(with_local([](Database& db) { return *db.query_optional<std::string>("SELECT json FROM templates WHERE id = 'p1'"); }),
            R"({"id":"p1","name":"新名","category":"广告","description":"","prompt":"镜头","builtin":false,"favorite":true})");

  EXPECT_EQ(caller_.call("delete_template", R"({"id":"p1"})").json, "null");
  // Deleting an unknown id gives the same answer as deleting a real one.
  EXPECT_EQ(caller_.call("delete_template", R"({"id":"never"})").json, "null");
  EXPECT_EQ(rows("templates"), 1);
}

TEST_F(TemplatesTest, PromptTemplateArgumentsAndStoredRowsFollowTheReadingRules) {
  // The object lacks `favorite` and the array below has six entries instead of seven; neither form
  // lets a field be left out.
  EXPECT_FALSE(caller_.call("save_template", R"({"template":{"id":"x","name":"","category":"","description":"","prompt":"","builtin":false}})")
                   .resolved());
  EXPECT_FALSE(caller_.call("save_template", R"({"template":["p2","第二","广告","","p",false]})").resolved());
  with_local([](Database& db) {
    // The 'broken' row is valid JSON with only an id, so it is the missing fields that keep it out
    // of the listing.
    EXPECT_TRUE(db.execute_batch(
        R"(INSERT INTO templates VALUES ('broken', 0, '{"id":"broken"}');)"
        R"(INSERT INTO templates VALUES ('ok', 0, '{"id":"ok","name":"n","category":"c","description":"","prompt":"p","builtin":false,"favorite":false}');)"));
    return 0;
  });
  const Json templates = bundle()["templates"];
  ASSERT_EQ(templates.size(), 1u);
  EXPECT_EQ(templates[0]["id"], "ok");
}

TEST_F(TemplatesTest, AMediaTemplateIsACopyInTheLibraryNamedByItsId) {
  // The extension is upper case here and lower case in the library path. The content is 10 bytes
  // long, so a saved size of 10 comes from the file and not from the reference, which says 1.
  write_text_file(folder_.path() / "pictures" / "photo.JPG", "jpeg bytes");
  const auto answer = save_image(folder_.path() / "pictures" / "photo.JPG");
  ASSERT_TRUE(answer.resolved()) << answer.json;
  const auto saved = *parse_record<MediaTemplate>(answer.json);
  EXPECT_EQ(saved.name, "别名");
  EXPECT_EQ(saved.size, 10u);
  EXPECT_EQ(fs::path(saved.path), media_library_dir(data_dir()) / (saved.id + ".jpg"));
  EXPECT_EQ(saved.id.size(), 36u);
  EXPECT_TRUE(fs::exists(folder_.path() / "pictures" / "photo.JPG"));

  // An explicit name wins over the alias and is trimmed like it.
  const auto second = save_image(folder_.path() / "pictures" / "photo.JPG", "image", R"(,"name":" 我的图 ")");
  EXPECT_EQ(parse_record<MediaTemplate>(second.json)->name, "我的图");
  EXPECT_EQ(bundle()["mediaTemplates"].size(), 2u);

  // Removes the row and the copy; the second template, made from the same picture, stays.
  EXPECT_EQ(caller_.call("delete_media_template", R"({"id":")" + saved.id + R"("})").json, "null");
  EXPECT_FALSE(fs::exists(saved.path));
  EXPECT_EQ(rows("media_templates"), 1);
}

TEST_F(TemplatesTest, MediaTemplateRefusalsComeInTheirOrder) {
  write_text_file(folder_.path() / "clip.png", "png");
  write_text_file(folder_.path() / "anim.gif", "gif");
  // Each case passes the checks before the one it tests. "missing.txt" is both absent and of an
  // unsupported type, and the answer about absence shows that existence is checked first. A folder
  // counts as a missing file.
  EXPECT_EQ(save_image(folder_.path() / "clip.png", "video").json, R"("只有图片素材可以保存到素材库。")");
  EXPECT_EQ(save_image(folder_.path() / "missing.txt").json, R"("当前图片文件不存在，无法保存素材模板。")");
  EXPECT_EQ(save_image(folder_.path()).json, R"("当前图片文件不存在，无法保存素材模板。")");
  EXPECT_EQ(save_image(folder_.path() / "anim.gif").json, R"("素材模板只支持 JPG、PNG 或 WEBP 图片。")");
  // A refused save does not even create the library folder.
  EXPECT_FALSE(fs::exists(media_library_dir(data_dir())));
}

TEST_F(TemplatesTest, AFailedSaveLeavesNoCopyBehind) {
  write_text_file(folder_.path() / "photo.webp", "webp");
  // Poisoning the database lock makes the save fail at the database. `is_empty` throws for a
  // folder that does not exist, so the last check also requires that the library folder was
  // created.
  state().databases.local_db.lock_ignoring_poison().poison();
  EXPECT_EQ(save_image(folder_.path() / "photo.webp").json, R"("无法访问本地数据库。")");
  EXPECT_TRUE(fs::is_empty(media_library_dir(data_dir())));
}

TEST_F(TemplatesTest, DeletingNeverReachesOutsideTheLibraryAndMissingFilesHideTemplates) {
  write_text_file(folder_.path() / "outside.png", "keep me");
  write_text_file(folder_.path() / "photo.png", "png");
  const auto saved = *parse_record<MediaTemplate>(save_image(folder_.path() / "photo.png").json);
  with_local([&](Database& db) {
    // Planted by SQL because the save command stores only paths inside the library. Deleting this
    // template must drop the row and leave the outside file alone.
    MediaTemplate foreign{"foreign", "外部", (folder_.path() / "outside.png").string(), 7, "2020-01-01T00:00:00+00:00"};
    EXPECT_TRUE(db.execute("INSERT INTO media_templates (id, created_at, json) VALUES (?1, ?2, ?3)", foreign.id,
                           foreign.createdAt, write_media_template_json(foreign)));
    return 0;
  });
  EXPECT_EQ(caller_.call("delete_media_template", R"({"id":"foreign"})").json, "null");
  EXPECT_TRUE(fs::exists(folder_.path() / "outside.png"));

  // Moving the file away hides the template and moving it back shows it again, so listing must not
  // delete rows whose file is missing.
  fs::rename(saved.path, folder_.path() / "aside.png");
  EXPECT_TRUE(bundle()["mediaTemplates"].empty());
  fs::rename(folder_.path() / "aside.png", saved.path);
  EXPECT_EQ(bundle()["mediaTemplates"].size(), 1u);
  EXPECT_EQ(caller_.call("delete_media_template", R"({"id":"never"})").json, "null");
}

}  // namespace
}  // namespace velmora
