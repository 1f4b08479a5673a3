// The legacy works library: a preview of what an import would bring, and the import itself.

#include <string>

#include "lib/app_state.h"
#include "lib/argument_records.h"
#include "lib/command_table.h"
#include "lib/signed_in_account.h"
#include "legacy/legacy_import.h"

namespace velmora {

struct LibraryPathArguments {
  std::string path;
};

// The string given to `required` is the key looked up in the call's arguments, and the member
// pointer says where its value lands, so renaming the key changes what callers must send.
template <>
struct RecordSchema<LibraryPathArguments> {
  using R = LibraryPathArguments;
  static constexpr std::string_view name = "LibraryPathArguments";
  static inline const auto fields = std::make_tuple(required("path", &R::path));
};

// Opening the library comes before the account lookup, so a path that cannot be opened is reported
// ahead of a missing sign-in. The import starts only once both steps have succeeded.
Result<Json> run_import_library_records(CommandContext& context, const LibraryPathArguments& args) {
  const auto library = VL_TRY(library_import::open_library(args.path));
  const auto account = VL_TRY(signed_in_account(context.state));
  return encode_json(VL_TRY(library_import::import_library(library, context.state.databases, account)));
}

Result<Json> run_inspect_library_import(CommandContext& context, const LibraryPathArguments& args) {
  const auto library = VL_TRY(library_import::open_library(args.path));
  const auto account = VL_TRY(signed_in_account(context.state));
  return encode_json(VL_TRY(library_import::preview_library(library, context.state.databases, account)));
}

namespace {

// The preview shares the ordered path with the import, so a preview called after an import waits
// for it to finish.
constexpr CommandEntry kLibraryImportCommands[] = {
    command<&run_import_library_records>("import_library_records", CommandPath::Ordered),
    command<&run_inspect_library_import>("inspect_library_import", CommandPath::Ordered),
};

}  // namespace

std::span<const CommandEntry> library_import_commands() { return kLibraryImportCommands; }

}  // namespace velmora
