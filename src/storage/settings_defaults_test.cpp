/*
 * Checks the built-in settings record and the default output folder. The record tests cover the
 * JSON round trip, the service lists and the long built-in instruction. The folder tests steer the
 * lookup through environment variables, which ScopedEnv sets and restores, and through a
 * user-dirs.dirs file in a temporary home.
 */
#include "storage/settings_defaults.h"

#include <cstdlib>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/text.h"
#include "records/settings.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

using ::testing::StartsWith;

// Sets an environment variable for one test and puts the old value back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    // The old value is copied before the change, because setenv and unsetenv may invalidate the
    // pointer from getenv.
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
  }
  // A variable that was unset before is unset again, not left as an empty string.
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
  // A copy would restore the variable a second time, possibly over a newer value.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; string literals do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DefaultSettings, WritesAndReadsBackUnchanged) {
  const AppSettings defaults = default_settings();
  const std::string written = write_settings_json(defaults);
  const auto read_back = parse_record<AppSettings>(written);
  ASSERT_TRUE(read_back);
  EXPECT_EQ(*read_back, defaults);
  // Counts the top-level members of the written record, so a member added or removed must be
  // reflected here.
  EXPECT_EQ(parse_json(written)->size(), 57u);
  // Pins the member order and the number format as well: 1.0 must not shrink to 1.
  EXPECT_THAT(written, ::testing::HasSubstr(R"("fontScale":1.1,"menuScale":1.0,)"));
  EXPECT_TRUE(defaults.promptAiModelMigrated);
  // The literal 2 makes a change of kCurrentPromptAiModelRevision show up here.
  EXPECT_EQ(defaults.promptAiModelRevision, 2);
  EXPECT_TRUE(defaults.storyboardPromptInitialized);
}

TEST(DefaultSettings, OneRelayAddressAndOneBuiltinProfilePerKind) {
  const AppSettings d = default_settings();
  const std::string relay = relay_base_url();
  EXPECT_THAT(relay, StartsWith("http"));
  EXPECT_FALSE(relay.ends_with('/'));
  EXPECT_EQ(d.apiBaseUrl, relay);
  EXPECT_EQ(d.openAiBaseUrl, relay);
  EXPECT_EQ(d.imageAiBaseUrl, relay);

  // The members refer into d, which outlives the loop.
  struct Kind {
    const std::vector<ApiServiceProfile>& list;
    const std::string& active_id;
    const char* protocol;
  };
  for (const Kind& kind : {Kind{d.videoApiServices, d.activeVideoApiServiceId, "seedance-video"},
                           Kind{d.promptApiServices, d.activePromptApiServiceId, "seedance-chat"},
                           Kind{d.imageApiServices, d.activeImageApiServiceId, "seedance-image"}}) {
    ASSERT_EQ(kind.list.size(), 1u);
    EXPECT_TRUE(kind.list[0].builtin);
    EXPECT_FALSE(kind.list[0].keyConfigured);
    EXPECT_EQ(kind.list[0].baseUrl, relay);
    EXPECT_EQ(kind.list[0].protocol, kind.protocol);
    EXPECT_EQ(kind.active_id, kind.list[0].id);
  }
}

TEST(DefaultSettings, EveryCallBuildsFreshLists) {
  auto first = default_video_api_services();
  // If the lists were shared, this change would show in the two calls below.
  first[0].baseUrl = "https://changed.example";
  EXPECT_EQ(default_video_api_services()[0].baseUrl, relay_base_url());
  EXPECT_EQ(default_settings().videoApiServices[0].baseUrl, relay_base_url());
}

TEST(DefaultSettings, ImageReverseInstructionIsTheBuiltinText) {
  const std::string text = default_image_reverse_prompt_template();
  // Counts code points, not bytes; a Chinese character takes three bytes in UTF-8.
  EXPECT_EQ(code_point_count(text), 1176u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 92);
  EXPECT_THAT(text, StartsWith("把图片完整拆解为结构化信息"));
  EXPECT_TRUE(text.ends_with("\n【9. 终版提示词】（只返回此结果给我，即是除了终版提示词，其他内容都不要出现）"));
  // normalize_prompt_ai_settings trims this text, so outer whitespace would make the defaults
  // change on their first normalisation.
  EXPECT_EQ(trim(text), text);
}

TEST(DefaultOutputDirectory, UsesTheVideosFolderOfTheUser) {
  testing::TempFolder home;
  const ScopedEnv home_env("HOME", home.path().string());
  // Both XDG variables are cleared so that the settings of the machine running the test cannot
  // leak in.
  const ScopedEnv config_env("XDG_CONFIG_HOME", std::nullopt);
  const ScopedEnv videos_env("XDG_VIDEOS_DIR", std::nullopt);
  const auto write_user_dirs = [&](const std::string& content) {
    std::filesystem::create_directories(home.path() / ".config");
    // The temporary stream truncates the file and closes it at the end of the statement, so the
    // next lookup sees just this content.
    std::ofstream(home.path() / ".config" / "user-dirs.dirs") << content;
  };

  EXPECT_EQ(default_output_directory(), (home.path() / "Videos" / "Velmora AI").string());

  write_user_dirs("# written by xdg-user-dirs-update\nXDG_MUSIC_DIR=\"$HOME/Musik\"\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
  EXPECT_EQ(default_output_directory(), (home.path() / "Filme" / "Velmora AI").string());

  // After C++ unescaping the file holds \" around shared, and the reader must turn each into a
  // plain quote instead of ending the value there.
  write_user_dirs("XDG_VIDEOS_DIR=\"/media/videos \\\"shared\\\"\"\n");
  EXPECT_EQ(default_output_directory(), "/media/videos \"shared\"/Velmora AI");

  // "$HOME" alone switches the folder off; the usual folder stands in.
  write_user_dirs("XDG_VIDEOS_DIR=\"$HOME\"\n");
  EXPECT_EQ(default_output_directory(), (home.path() / "Videos" / "Velmora AI").string());
}

TEST(DefaultOutputDirectory, ReplacesBytesThatAreNotUtf8) {
  const ScopedEnv home_env("HOME", "/home/caf\xe9");
  // The byte E9 alone is not valid UTF-8 and comes out as U+FFFD, the three bytes EF BF BD below.
  const ScopedEnv config_env("XDG_CONFIG_HOME", "/nonexistent-velmora-config");
  EXPECT_EQ(default_output_directory(), "/home/caf\xEF\xBF\xBD/Videos/Velmora AI");
}

}  // namespace
}  // namespace velmora
