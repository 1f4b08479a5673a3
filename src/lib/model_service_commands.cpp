/*
 * Puts connection tests, model discovery, wallet queries and cost refreshes within the page's
 * reach as named commands. A call's arguments are decoded into a record through its schema, a run
 * function passes the fields on together with an access object built from the app state, and the
 * result goes back as JSON. The functions keep nothing between calls; what they share lives in the
 * `AppState` behind the context. A table at the end binds each name to its function, with every
 * entry on the async path.
 */
#include "image_library/image_work_costs.h"
#include "lib/app_state.h"
#include "lib/argument_records.h"
#include "lib/command_table.h"
#include "lib/connection_tests.h"
#include "services/model_discovery.h"
#include "services/video_costs.h"
#include "services/wallet_queries.h"
#include "records/video_task.h"

namespace velmora {
namespace {

// Built afresh for each command from the context's state. The wallet query state travels with the
// service access, so connection tests and cost refreshes receive the same bundle as the wallet
// queries.
ModelServiceAccess model_service_access(AppState& state) {
  return ModelServiceAccess{state.service_access(), state.wallet_query_state};
}

}  // namespace

// Every connection test and discovery names the service, its address under the key the page has always used,
// and the protocol to speak.
struct TestSeedanceConnectionArguments {
  std::string serviceId;
  // The address key differs between records: `apiBaseUrl` here, `openAiBaseUrl`, `imageAiBaseUrl`
  // and plain `baseUrl` in the others. They are not interchangeable; a discovery call that sends
  // `apiBaseUrl` is refused for lacking `baseUrl`.
  std::string apiBaseUrl;
  std::string protocol;
  // The account the page believes is signed in. It is passed on untouched and compared further
  // down: with `u-1` signed in, a call carrying `u-2` or an empty string is cancelled before any
  // request goes out.
  std::string expectedAccountId;
};

template <>
struct RecordSchema<TestSeedanceConnectionArguments> {
  using R = TestSeedanceConnectionArguments;
  static constexpr std::string_view name = "TestSeedanceConnectionArguments";
  // All four keys must be present and hold strings. A `serviceId` of 7, for example, is refused
  // with a message that names that key, and the function below never runs.
  static inline const auto fields = std::make_tuple(required("serviceId", &R::serviceId), required("apiBaseUrl", &R::apiBaseUrl), required("protocol", &R::protocol), required("expectedAccountId", &R::expectedAccountId));
};

// Answers a record of `success`, `statusCode`, `latencyMs` and `message`. An error status does not
// by itself mean failure: a 404 from the service can come back with `success` true. No model is
// passed, unlike the two tests below.
Result<Json> run_test_seedance_connection(CommandContext& context, const TestSeedanceConnectionArguments& args) {
  return encode_json(VL_TRY(test_seedance_connection(model_service_access(context.state), args.serviceId,
                                                     args.apiBaseUrl, args.protocol, args.expectedAccountId)));
}

struct TestOpenAiConnectionArguments {
  std::string serviceId;
  std::string openAiBaseUrl;
  // This record and the image one also name a model, under a key of their own; leaving it out or
  // sending null refuses the call.
  std::string openAiModel;
  std::string protocol;
  std::string expectedAccountId;
};

template <>
struct RecordSchema<TestOpenAiConnectionArguments> {
  using R = TestOpenAiConnectionArguments;
  static constexpr std::string_view name = "TestOpenAiConnectionArguments";
  static inline const auto fields = std::make_tuple(required("serviceId", &R::serviceId), required("openAiBaseUrl", &R::openAiBaseUrl), required("openAiModel", &R::openAiModel), required("protocol", &R::protocol), required("expectedAccountId", &R::expectedAccountId));
};

// The service function takes five strings in a row, so swapping two of them would still compile.
// Keep the order service, address, model, protocol, account.
Result<Json> run_test_open_ai_connection(CommandContext& context, const TestOpenAiConnectionArguments& args) {
  return encode_json(VL_TRY(test_open_ai_connection(model_service_access(context.state), args.serviceId,
                                                    args.openAiBaseUrl, args.openAiModel, args.protocol,
                                                    args.expectedAccountId)));
}

struct TestImageAiConnectionArguments {
  std::string serviceId;
  std::string imageAiBaseUrl;
  std::string imageAiModel;
  std::string protocol;
  std::string expectedAccountId;
};

template <>
struct RecordSchema<TestImageAiConnectionArguments> {
  using R = TestImageAiConnectionArguments;
  static constexpr std::string_view name = "TestImageAiConnectionArguments";
  static inline const auto fields = std::make_tuple(required("serviceId", &R::serviceId), required("imageAiBaseUrl", &R::imageAiBaseUrl), required("imageAiModel", &R::imageAiModel), required("protocol", &R::protocol), required("expectedAccountId", &R::expectedAccountId));
};

Result<Json> run_test_image_ai_connection(CommandContext& context, const TestImageAiConnectionArguments& args) {
  return encode_json(VL_TRY(test_image_ai_connection(model_service_access(context.state), args.serviceId,
                                                     args.imageAiBaseUrl, args.imageAiModel, args.protocol,
                                                     args.expectedAccountId)));
}

// Has no model field, since the models are what the call asks for.
struct DiscoverServiceModelsArguments {
  std::string serviceId;
  std::string baseUrl;
  std::string protocol;
  std::string expectedAccountId;
};

template <>
struct RecordSchema<DiscoverServiceModelsArguments> {
  using R = DiscoverServiceModelsArguments;
  static constexpr std::string_view name = "DiscoverServiceModelsArguments";
  static inline const auto fields = std::make_tuple(required("serviceId", &R::serviceId), required("baseUrl", &R::baseUrl), required("protocol", &R::protocol), required("expectedAccountId", &R::expectedAccountId));
};

// Answers a plain JSON array of model names, such as ["A-model","b-model"], and not a record with
// named fields.
Result<Json> run_discover_service_models(CommandContext& context, const DiscoverServiceModelsArguments& args) {
  return encode_json(VL_TRY(discover_service_models(model_service_access(context.state), args.serviceId,
                                                    args.baseUrl, args.protocol, args.expectedAccountId)));
}

// `AccountArguments` carries only the expected account, so the page does not choose a service for
// either wallet command.
Result<Json> run_query_wallet_balance(CommandContext& context, const AccountArguments& args) {
  return encode_json(VL_TRY(query_wallet_balance(model_service_access(context.state), args.expectedAccountId)));
}

Result<Json> run_query_wallet_balances(CommandContext& context, const AccountArguments& args) {
  return encode_json(VL_TRY(query_wallet_balances(model_service_access(context.state), args.expectedAccountId)));
}

// Takes no arguments, so there is no expected account to compare here, unlike the tests and wallet
// queries. The answer is a list, which is empty when there is nothing to report.
Result<Json> run_refresh_video_task_costs(CommandContext& context, const NoArguments&) {
  return encode_json(VL_TRY(refresh_local_video_task_costs(model_service_access(context.state))));
}

// Answers a bare boolean, so the value goes straight into `Json` without a record encoding.
Result<Json> run_refresh_image_work_costs(CommandContext& context, const NoArguments&) {
  return Json(VL_TRY(refresh_image_work_costs(model_service_access(context.state))));
}

namespace {

// The strings are what the page calls, so renaming one breaks its callers even though the C++
// still compiles. Entry order differs from definition order, which does no harm because each entry
// names its own function.
constexpr CommandEntry kModelServiceCommands[] = {
    command<&run_test_seedance_connection>("test_seedance_connection", CommandPath::Async),
    command<&run_discover_service_models>("discover_service_models", CommandPath::Async),
    command<&run_query_wallet_balance>("query_wallet_balance", CommandPath::Async),
    command<&run_query_wallet_balances>("query_wallet_balances", CommandPath::Async),
    command<&run_refresh_video_task_costs>("refresh_video_task_costs", CommandPath::Async),
    command<&run_test_open_ai_connection>("test_open_ai_connection", CommandPath::Async),
    command<&run_test_image_ai_connection>("test_image_ai_connection", CommandPath::Async),
    command<&run_refresh_image_work_costs>("refresh_image_work_costs", CommandPath::Async),
};

}  // namespace

std::span<const CommandEntry> model_service_commands() { return kModelServiceCommands; }

}  // namespace velmora
