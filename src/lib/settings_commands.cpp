#include "lib/command_bodies.h"
#include "lib/credential_context.h"
#include "storage/save_settings.h"

namespace velmora {

Result<Json> run_save_settings(CommandContext& context, const Arguments& args) {
  auto settings = VL_TRY(args.get<AppSettings>("settings"));
  const auto expected_account_id = VL_TRY(args.get<std::string>("expectedAccountId"));
  return encode_json(
      VL_TRY(save_settings(VL_TRY(credential_context(context.state)), std::move(settings), expected_account_id)));
}

}  // namespace velmora
