/*
 * Passes the page's settings, with the account id the page expects, to save_settings and answers
 * with its result.
 */
#include "lib/app_state.h"
#include "lib/command_table.h"
#include "lib/save_settings.h"

namespace velmora {

// Both members are required, so a call without expectedAccountId is refused before anything is
// saved.
struct SaveSettingsArguments {
  AppSettings settings;
  std::string expectedAccountId;
};

template <>
struct RecordSchema<SaveSettingsArguments> {
  using R = SaveSettingsArguments;
  static constexpr std::string_view name = "SaveSettingsArguments";
  static inline const auto fields =
      std::make_tuple(required("settings", &R::settings), required("expectedAccountId", &R::expectedAccountId));
};

Result<Json> run_save_settings(CommandContext& context, SaveSettingsArguments args) {
  // The page gets back what save_settings returns, not an echo of its input; args.settings has
  // been moved from by then.
  return encode_json(VL_TRY(
      save_settings(context.state.service_access(), std::move(args.settings), args.expectedAccountId)));
}

namespace {

constexpr CommandEntry kSettingsCommands[] = {
    command<&run_save_settings>("save_settings", CommandPath::Sync),
};

}  // namespace

std::span<const CommandEntry> settings_commands() { return kSettingsCommands; }

}  // namespace velmora
