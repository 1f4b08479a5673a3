#include "lib/command_bodies.h"
#include "lib/credential_context.h"

namespace velmora {

Result<Json> run_store_service_secret(CommandContext& context, const Arguments& args) {
  const auto service_id = VL_TRY(args.get<std::string>("serviceId"));
  const auto value = VL_TRY(args.get<std::string>("value"));
  const auto expected_account_id = VL_TRY(args.get<std::string>("expectedAccountId"));
  return Json(VL_TRY(store_service_secret(VL_TRY(credential_context(context.state)), service_id, value,
                                          expected_account_id)));
}

Result<Json> run_remove_service_secret(CommandContext& context, const Arguments& args) {
  const auto service_id = VL_TRY(args.get<std::string>("serviceId"));
  const auto expected_account_id = VL_TRY(args.get<std::string>("expectedAccountId"));
  VL_TRY_STATUS(remove_service_secret(VL_TRY(credential_context(context.state)), service_id, expected_account_id));
  return Json(nullptr);
}

Result<Json> run_service_secret_statuses(CommandContext& context, const Arguments& args) {
  const auto service_ids = VL_TRY(args.get<std::vector<std::string>>("serviceIds"));
  const auto expected_account_id = VL_TRY(args.get<std::string>("expectedAccountId"));
  return encode_json(
      VL_TRY(service_secret_statuses(VL_TRY(credential_context(context.state)), service_ids, expected_account_id)));
}

Result<Json> run_store_secret(CommandContext& context, const Arguments& args) {
  const auto kind = VL_TRY(args.get<std::string>("kind"));
  const auto value = VL_TRY(args.get<std::string>("value"));
  const auto expected_account_id = VL_TRY(args.get<std::string>("expectedAccountId"));
  VL_TRY_STATUS(store_secret(VL_TRY(credential_context(context.state)), kind, value, expected_account_id));
  return Json(nullptr);
}

Result<Json> run_remove_secret(CommandContext& context, const Arguments& args) {
  const auto kind = VL_TRY(args.get<std::string>("kind"));
  const auto expected_account_id = VL_TRY(args.get<std::string>("expectedAccountId"));
  VL_TRY_STATUS(remove_secret(VL_TRY(credential_context(context.state)), kind, expected_account_id));
  return Json(nullptr);
}

Result<Json> run_has_local_api_key(CommandContext& context, const Arguments& args) {
  const auto expected_account_id = VL_TRY(args.get<std::string>("expectedAccountId"));
  return Json(VL_TRY(has_local_api_key(VL_TRY(credential_context(context.state)), expected_account_id)));
}

}  // namespace velmora
