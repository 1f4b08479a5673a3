/*
 * Connects the page's key commands to the functions that manage service keys. Each command pairs
 * an argument record and its schema with a run function, which takes service access from the
 * application state, passes the arguments on unchanged and turns the outcome into JSON. An error
 * leaves the run function early and becomes the command's answer. The checks on ids, kinds and
 * accounts happen in the called functions, not here. The table at the end binds the command names
 * to the run functions.
 */
#include "lib/app_state.h"
#include "lib/argument_records.h"
#include "lib/command_table.h"
#include "services/service_key_commands.h"

namespace velmora {

struct StoreServiceSecretArguments {
  std::string serviceId;
  std::string value;
  // The account the caller believes is signed in. It goes along with every call, so an action
  // begun under one login is refused after a switch to another.
  std::string expectedAccountId;
};

template <>
struct RecordSchema<StoreServiceSecretArguments> {
  using R = StoreServiceSecretArguments;
  static constexpr std::string_view name = "StoreServiceSecretArguments";
  // The string is the JSON key and the pointer is the member it fills, so renaming one side alone
  // changes what callers must send.
  static inline const auto fields = std::make_tuple(required("serviceId", &R::serviceId), required("value", &R::value),
                                                    required("expectedAccountId", &R::expectedAccountId));
};

Result<Json> run_store_service_secret(CommandContext& context, const StoreServiceSecretArguments& args) {
  // The value returned on success is itself the answer, true for a stored key, unlike the other
  // storing and removing commands, which answer null.
  return Json(VL_TRY(store_service_secret(context.state.service_access(), args.serviceId, args.value,
                                          args.expectedAccountId)));
}

struct RemoveServiceSecretArguments {
  std::string serviceId;
  std::string expectedAccountId;
};

template <>
struct RecordSchema<RemoveServiceSecretArguments> {
  using R = RemoveServiceSecretArguments;
  static constexpr std::string_view name = "RemoveServiceSecretArguments";
  static inline const auto fields =
      std::make_tuple(required("serviceId", &R::serviceId), required("expectedAccountId", &R::expectedAccountId));
};

Result<Json> run_remove_service_secret(CommandContext& context, const RemoveServiceSecretArguments& args) {
  VL_TRY_STATUS(remove_service_secret(context.state.service_access(), args.serviceId, args.expectedAccountId));
  return Json(nullptr);
}

struct ServiceSecretStatusesArguments {
  std::vector<std::string> serviceIds;
  std::string expectedAccountId;
};

template <>
struct RecordSchema<ServiceSecretStatusesArguments> {
  using R = ServiceSecretStatusesArguments;
  static constexpr std::string_view name = "ServiceSecretStatusesArguments";
  static inline const auto fields =
      std::make_tuple(required("serviceIds", &R::serviceIds), required("expectedAccountId", &R::expectedAccountId));
};

Result<Json> run_service_secret_statuses(CommandContext& context, const ServiceSecretStatusesArguments& args) {
  // The answer is a JSON array with the ids that have a key, such as ["relay-video"], and never
  // the keys themselves.
  return encode_json(VL_TRY(
      service_secret_statuses(context.state.service_access(), args.serviceIds, args.expectedAccountId)));
}

// The single-key commands of earlier versions name the key by its kind.
struct StoreSecretArguments {
  // Matched exactly further down: "openai" is accepted and "OpenAI" is refused.
  std::string kind;
  std::string value;
  std::string expectedAccountId;
};

template <>
struct RecordSchema<StoreSecretArguments> {
  using R = StoreSecretArguments;
  static constexpr std::string_view name = "StoreSecretArguments";
  static inline const auto fields = std::make_tuple(required("kind", &R::kind), required("value", &R::value),
                                                    required("expectedAccountId", &R::expectedAccountId));
};

Result<Json> run_store_secret(CommandContext& context, const StoreSecretArguments& args) {
  VL_TRY_STATUS(store_secret(context.state.service_access(), args.kind, args.value, args.expectedAccountId));
  return Json(nullptr);
}

struct RemoveSecretArguments {
  // Must be a supported kind, but does not narrow the removal: "imageai" also clears the account's
  // video and text keys.
  std::string kind;
  std::string expectedAccountId;
};

template <>
struct RecordSchema<RemoveSecretArguments> {
  using R = RemoveSecretArguments;
  static constexpr std::string_view name = "RemoveSecretArguments";
  static inline const auto fields =
      std::make_tuple(required("kind", &R::kind), required("expectedAccountId", &R::expectedAccountId));
};

Result<Json> run_remove_secret(CommandContext& context, const RemoveSecretArguments& args) {
  VL_TRY_STATUS(remove_secret(context.state.service_access(), args.kind, args.expectedAccountId));
  return Json(nullptr);
}

// The account is the only input, so the shared AccountArguments record serves and no schema is
// declared here.
Result<Json> run_has_local_api_key(CommandContext& context, const AccountArguments& args) {
  return Json(VL_TRY(has_local_api_key(context.state.service_access(), args.expectedAccountId)));
}

namespace {

// The string is the name callers use, so it must stay as it is even if the function is renamed.
constexpr CommandEntry kKeyCommands[] = {
    command<&run_store_service_secret>("store_service_secret", CommandPath::Keychain),
    command<&run_remove_service_secret>("remove_service_secret", CommandPath::Keychain),
    command<&run_service_secret_statuses>("service_secret_statuses", CommandPath::Keychain),
    command<&run_store_secret>("store_secret", CommandPath::Keychain),
    command<&run_remove_secret>("remove_secret", CommandPath::Keychain),
    command<&run_has_local_api_key>("has_local_api_key", CommandPath::Keychain),
};

}  // namespace

// The span points into a constant table with static storage, so it stays valid for the whole run
// and the caller owns nothing.
std::span<const CommandEntry> key_commands() { return kKeyCommands; }

}  // namespace velmora
