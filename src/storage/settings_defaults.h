#pragma once

// The built-in settings. Every call builds fresh values that the caller owns; nothing here is read from a file or
// the network, except the user's home and videos folders for the output folder. The per-key defaults the record
// reads missing keys as are in records/settings_defaults.h.

#include <cstdint>
#include <string>
#include <vector>

#include "records/settings_defaults.h"

namespace velmora {

struct AppSettings;

// Revision of the text-model migration that the current program runs on every read.
inline constexpr std::uint8_t kCurrentPromptAiModelRevision = 2;

// The complete record used when nothing readable is stored.
AppSettings default_settings();

// "Velmora AI" inside the user's videos folder (the XDG videos folder, else ~/Videos); "./Velmora AI" when no
// home folder is known. Only computed, never created.
std::string default_output_directory();

}  // namespace velmora
