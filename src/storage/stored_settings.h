#pragma once

// The one settings row: the only place that reads or writes it. Nothing keeps the settings between commands: every reader calls this under the
// local database lock and gets the stored record in its normal form, or the built-in settings when there is no
// readable row.

#include <optional>
#include <string>

#include "core/error.h"
#include "core/sqlite.h"
#include "storage/database_state.h"
#include "storage/settings_normalize.h"

namespace velmora {

// The row's text as stored, none without a row.
Result<std::optional<std::string>> read_stored_settings_text(Database& local);

// The row decoded and normalised, with the reader's reason when stored text did not read (a saver keeps that
// text before replacing it). Only a database failure is an error. Never writes.
Result<StoredSettings> read_stored_settings(Database& local);

// The settings alone. An unreadable row is reported on standard error, once per read, and the built-in
// settings stand in for it.
Result<AppSettings> read_settings(Database& local);

// Takes the local lock, reads, and releases the lock before returning.
Result<AppSettings> read_settings_locked(DatabaseState& databases);

// Writes the settings row (compact JSON and the time of the save). The caller holds the local lock and runs it
// inside its transaction.
Status write_settings(Database& local, const AppSettings& settings);

// The folder finished works are written to: `outputDirectory`, or the default folder when it is blank.
std::filesystem::path effective_output_directory(const AppSettings& settings);

}  // namespace velmora
