/*
 * Builds the complete default settings record and works out the default output folder from the
 * user's environment. The folder lookup goes from the home directory to the user-dirs.dirs file,
 * then to the XDG_VIDEOS_DIR variable, and ends at "Videos" under the home. default_settings calls
 * it afresh each time, so its result follows the environment of the moment. The active service ids
 * are taken from the lists just built, which keeps the two in step.
 */
#include "storage/settings_defaults.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/text.h"
#include "records/settings.h"

namespace velmora {
namespace {

constexpr std::string_view kOutputFolderName = "Velmora AI";

std::optional<std::filesystem::path> home_directory() {
  // An empty HOME counts as unset, otherwise the output folder would become a relative path.
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
  // Without $HOME (a service started with a bare environment) the password database still knows it.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system names no limit, so a fixed size stands in.
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  passwd entry{};
  passwd* found = nullptr;
  // A return of 0 with a null found means that the user has no entry. The strings of the entry lie
  // in buffer, so the path is built from pw_dir before buffer goes away.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir) {
    return std::filesystem::path(found->pw_dir);
  }
  return std::nullopt;
}

// The value of XDG_VIDEOS_DIR in user-dirs.dirs: a quoted "$HOME/..." or absolute path, shell-escaped.
std::optional<std::filesystem::path> videos_directory_from_user_dirs(const std::filesystem::path& home) {
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored in favour of ~/.config.
  const std::filesystem::path config =
      config_home && *config_home && config_home[0] == '/' ? std::filesystem::path(config_home) : home / ".config";
  std::ifstream file(config / "user-dirs.dirs");
  std::string line;
  // A missing file ends this loop at once and gives nullopt, just like a file without a usable
  // entry.
  while (std::getline(file, line)) {
    std::string_view rest = trim(line);
    constexpr std::string_view key = "XDG_VIDEOS_DIR=\"";
    if (!rest.starts_with(key)) continue;
    rest.remove_prefix(key.size());
    std::string value;
    bool closed = false;
    // Reads up to the first unescaped quote: from $HOME/Filme" it collects $HOME/Filme, and the
    // six characters of "$HOME/" are then replaced by the home path. A backslash adds the next
    // character literally, so an escaped quote does not end the value.
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == '\\' && i + 1 < rest.size()) {
        value.push_back(rest[++i]);
      } else if (rest[i] == '"') {
        closed = true;
        break;
      } else {
        value.push_back(rest[i]);
      }
    }
    // A value without its closing quote is skipped, and the search goes on with the next line.
    if (!closed) continue;
    // "$HOME" alone means the folder is switched off; the usual folder then stands in.
    if (value.starts_with("$HOME/")) return home / value.substr(6);
    if (value.starts_with('/')) return std::filesystem::path(value);
  }
  return std::nullopt;
}

}  // namespace

std::string default_output_directory() {
  const auto home = home_directory();
  // Without a home the videos lookup is skipped altogether, even when XDG_VIDEOS_DIR is set.
  if (!home) return lossy_utf8((std::filesystem::path(".") / kOutputFolderName).native());
  std::filesystem::path videos;
  if (auto from_file = videos_directory_from_user_dirs(*home)) {
    videos = std::move(*from_file);
  } else if (const char* from_env = std::getenv("XDG_VIDEOS_DIR"); from_env && from_env[0] == '/') {
    videos = from_env;
  } else {
    videos = *home / "Videos";
  }
  // Linux paths may hold any bytes, while the settings are stored as JSON text, so bytes that are
  // not UTF-8 are replaced.
  return lossy_utf8((videos / kOutputFolderName).native());
}

AppSettings default_settings() {
  AppSettings s;
  s.providerMode = settings_literal::provider_mode();
  s.providerChannelsMigrated = false;
  s.providerModelLibraryMigrated = false;
  s.apiBaseUrl = relay_base_url();
  s.videoApiServices = default_video_api_services();
  // front() needs a list with at least one profile; the same holds for the text and image ids
  // below.
  s.activeVideoApiServiceId = s.videoApiServices.front().id;
  s.videoAiModel = settings_literal::video_ai_model();
  s.outputDirectory = default_output_directory();
  s.canvasAutoSaveIntervalSeconds = settings_literal::canvas_auto_save_interval_seconds();
  s.concurrency = 3;
  s.theme = "system";
  s.fontScale = settings_literal::font_scale();
  s.menuScale = settings_literal::menu_scale();
  s.accentColor = default_accent_color();
  s.cornerRadius = 0;
  s.uploadOptimization = default_upload_optimization();
  s.minimizeOnActiveTask = true;
  s.notifyOnComplete = true;
  s.openAiBaseUrl = default_prompt_ai_base_url();
  s.promptApiServices = default_prompt_api_services();
  s.activePromptApiServiceId = s.promptApiServices.front().id;
  s.openAiModel = default_prompt_ai_model();
  s.videoReverseSpeechModel = default_video_reverse_speech_model();
  s.videoReverseVisualModel = default_video_reverse_visual_model();
  s.videoReverseRewriteModel = default_video_reverse_rewrite_model();
  s.imageReverseModel = default_image_reverse_model();
  s.imageReversePromptTemplate = default_image_reverse_prompt_template();
  // With this flag and the current revision set, normalize_prompt_ai_settings replaces the model
  // of this record only when it is blank.
  s.promptAiModelMigrated = true;
  s.promptAiModelRevision = kCurrentPromptAiModelRevision;
  s.imageAiBaseUrl = default_image_ai_base_url();
  s.imageApiServices = default_image_api_services();
  s.activeImageApiServiceId = s.imageApiServices.front().id;
  s.imageAiModel = default_image_ai_model();
  s.storyboardPromptInitialized = true;
  s.logRetentionDays = 30;
  s.seedanceKeyConfigured = false;
  s.openAiKeyConfigured = false;
  s.imageAiKeyConfigured = false;
  return s;
}

}  // namespace velmora
