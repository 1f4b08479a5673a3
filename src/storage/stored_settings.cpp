/*
 * Reads and writes the single settings row, with id 1, as JSON text. Reading goes in layers: the
 * raw text, then the decoded record with a reason if it did not read, then the plain settings with
 * that reason sent to standard error.
 */
#include "storage/stored_settings.h"

#include <cstdio>
#include <string>

#include "core/text.h"
#include "core/time.h"
#include "storage/settings_defaults.h"

namespace velmora {

Result<std::optional<std::string>> read_stored_settings_text(Database& local) {
  return local.query_optional<std::string>("SELECT json FROM settings WHERE id = 1");
}

Result<StoredSettings> read_stored_settings(Database& local) {
  const auto text = VL_TRY(read_stored_settings_text(local));
  if (!text) return settings_from_stored_text(std::nullopt);
  // The view points into text, which lives until this call has returned.
  return settings_from_stored_text(std::string_view(*text));
}

Result<AppSettings> read_settings(Database& local) {
  auto stored = VL_TRY(read_stored_settings(local));
  if (stored.unreadable_reason) {
    const std::string report = "stored settings do not read, using the built-in settings: " +
                               *stored.unreadable_reason + "\n";
    std::fputs(report.c_str(), stderr);
  }
  return std::move(stored.settings);
}

Result<AppSettings> read_settings_locked(DatabaseState& databases) {
  // The guard must outlive the read, and it is released when this function returns.
  auto local = VL_TRY(lock_local_database(databases));
  return read_settings(*local);
}

Status write_settings(Database& local, const AppSettings& settings) {
  // A first save inserts the row. Later ones hit the conflict on id and overwrite both columns, so
  // there is never a second row.
  return local.execute(
      "INSERT INTO settings (id, json, updated_at) VALUES (1, ?1, ?2)\n"
      "ON CONFLICT(id) DO UPDATE SET json = excluded.json, updated_at = excluded.updated_at",
      write_settings_json(settings), rfc3339_utc());
}

std::filesystem::path effective_output_directory(const AppSettings& settings) {
  if (is_blank(settings.outputDirectory)) return default_output_directory();
  return settings.outputDirectory;
}

}  // namespace velmora
