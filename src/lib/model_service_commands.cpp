#include "image_library/image_work_costs.h"
#include "lib/app_state.h"
#include "lib/command_bodies.h"
#include "services/connection_tests.h"
#include "services/model_discovery.h"
#include "services/video_costs.h"
#include "services/wallet_queries.h"
#include "video/video_task.h"

namespace velmora {
namespace {

Result<ModelServiceAccess> model_service_access(AppState& state) {
  if (!state.secrets) return fail(AppError::CredentialStore("the keychain is not available"));
  if (!state.http_client) return fail(AppError::Network("the HTTP client is not set up"));
  return ModelServiceAccess{state.paths.data_dir, *state.secrets, state.databases, *state.http_client,
                            state.wallet_query_state};
}

}  // namespace

Result<Json> run_test_seedance_connection(CommandContext& context, const Arguments& args) {
  const auto service_id = VL_TRY(args.get<std::string>("serviceId"));
  const auto base_url = VL_TRY(args.get<std::string>("apiBaseUrl"));
  const auto protocol = VL_TRY(args.get<std::string>("protocol"));
  const auto expected_account_id = VL_TRY(args.get<std::string>("expectedAccountId"));
  return encode_json(VL_TRY(test_seedance_connection(VL_TRY(model_service_access(context.state)), service_id,
                                                     base_url, protocol, expected_account_id)));
}

Result<Json> run_test_open_ai_connection(CommandContext& context, const Arguments& args) {
  const auto service_id = VL_TRY(args.get<std::string>("serviceId"));
  const auto base_url = VL_TRY(args.get<std::string>("openAiBaseUrl"));
  const auto model = VL_TRY(args.get<std::string>("openAiModel"));
  const auto protocol = VL_TRY(args.get<std::string>("protocol"));
  const auto expected_account_id = VL_TRY(args.get<std::string>("expectedAccountId"));
  return encode_json(VL_TRY(test_open_ai_connection(VL_TRY(model_service_access(context.state)), service_id, base_url,
                                                    model, protocol, expected_account_id)));
}

Result<Json> run_test_image_ai_connection(CommandContext& context, const Arguments& args) {
  const auto service_id = VL_TRY(args.get<std::string>("serviceId"));
  const auto base_url = VL_TRY(args.get<std::string>("imageAiBaseUrl"));
  const auto model = VL_TRY(args.get<std::string>("imageAiModel"));
  const auto protocol = VL_TRY(args.get<std::string>("protocol"));
  const auto expected_account_id = VL_TRY(args.get<std::string>("expectedAccountId"));
  return encode_json(VL_TRY(test_image_ai_connection(VL_TRY(model_service_access(context.state)), service_id,
                                                     base_url, model, protocol, expected_account_id)));
}

Result<Json> run_discover_service_models(CommandContext& context, const Arguments& args) {
  const auto service_id = VL_TRY(args.get<std::string>("serviceId"));
  const auto base_url = VL_TRY(args.get<std::string>("baseUrl"));
  const auto protocol = VL_TRY(args.get<std::string>("protocol"));
  const auto expected_account_id = VL_TRY(args.get<std::string>("expectedAccountId"));
  return encode_json(VL_TRY(discover_service_models(VL_TRY(model_service_access(context.state)), service_id,
                                                    base_url, protocol, expected_account_id)));
}

Result<Json> run_query_wallet_balance(CommandContext& context, const Arguments& args) {
  const auto expected_account_id = VL_TRY(args.get<std::string>("expectedAccountId"));
  return encode_json(VL_TRY(query_wallet_balance(VL_TRY(model_service_access(context.state)), expected_account_id)));
}

Result<Json> run_query_wallet_balances(CommandContext& context, const Arguments& args) {
  const auto expected_account_id = VL_TRY(args.get<std::string>("expectedAccountId"));
  return encode_json(VL_TRY(query_wallet_balances(VL_TRY(model_service_access(context.state)), expected_account_id)));
}

Result<Json> run_refresh_video_task_costs(CommandContext& context, const Arguments&) {
  return encode_json(VL_TRY(refresh_local_video_task_costs(VL_TRY(model_service_access(context.state)))));
}

Result<Json> run_refresh_image_work_costs(CommandContext& context, const Arguments&) {
  return Json(VL_TRY(refresh_image_work_costs(VL_TRY(model_service_access(context.state)))));
}

}  // namespace velmora
