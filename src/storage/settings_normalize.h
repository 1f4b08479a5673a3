#pragma once

// The normal form of the settings that every consumer may rely on: legacy single values migrated into the
// lists, retired model ids replaced, templates tidied, the legacy key flags cleared. Every read computes it
// anew, and a save stores the same form, so nothing downstream repairs settings on its own.

#include <optional>
#include <string>
#include <string_view>

#include "records/settings.h"

namespace velmora {

enum class SettingsNormalization {
  ForRead,  // fills a blank output folder as well
  ForSave,  // keeps a blank output folder blank, so the default follows the user's machine
};

// Runs every step in its fixed order, changing the record in place. Cannot fail.
void normalize_settings(AppSettings& settings, SettingsNormalization purpose);

// The named steps, each changing the record in place.
void normalize_upload_optimization(AppSettings& settings);
void normalize_video_ai_settings(AppSettings& settings);
void normalize_prompt_ai_settings(AppSettings& settings);
void normalize_prompt_optimization_settings(AppSettings& settings);
void normalize_image_prompt_presets(AppSettings& settings);
void normalize_storyboard_prompt_templates(AppSettings& settings);

// What a read of the settings row gives: the normalised settings, and when the row held text that did not read,
// the reader's reason. The caller keeps an untouched copy of such text before anything can overwrite it.
struct StoredSettings {
  AppSettings settings;
  std::optional<std::string> unreadable_reason;
};

// The pure part of reading the settings row: its text (none when there is no row) decoded and upgraded, or the
// built-in settings when there is nothing readable, then normalised for reading.
StoredSettings settings_from_stored_text(std::optional<std::string_view> row_text);

}  // namespace velmora
