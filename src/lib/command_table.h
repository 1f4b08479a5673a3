#pragma once

// How the program's commands are declared and put in order.
//
// Each lib/<room>_commands.cpp declares its commands beside their bodies: an argument record with its
// RecordSchema, a body that takes the record, and one entry in the room's list:
//
//   struct DeleteTaskArguments { std::string id; bool deleteFiles = false; };
//   template <> struct RecordSchema<DeleteTaskArguments> { ... required("id", ...), required("deleteFiles", ...) };
//   Result<Json> run_delete_task(CommandContext& context, const DeleteTaskArguments& args) { ... }
//   constexpr CommandEntry kStorageCommands[] = {command<&run_delete_task>("delete_task", CommandPath::Sync), ...};
//
// The table reads the record before the body runs, so every argument is checked the same way. A command whose
// answer hands the page a right (a path to write, a file to show) names that grant in its entry.
// command_table.cpp holds only the registration order of the names.

#include <span>
#include <string_view>
#include <vector>

#include "lib/arguments.h"

namespace velmora {

using CommandBody = Result<Json> (*)(CommandContext&, const Arguments&);

enum class ArgumentNeed { Required, Optional };

struct ArgumentKey {
  std::string_view key;
  ArgumentNeed need;
};

struct CommandEntry {
  std::string_view name;
  CommandPath path;
  CommandBody run;
  // The keys of the command's argument record in declaration order; none for a table that reads by hand.
  std::vector<ArgumentKey> (*argument_keys)() = nullptr;
  CommandGrant grant = CommandGrant::None;
};

// The record of a command that takes no arguments.
struct NoArguments {};

template <>
struct RecordSchema<NoArguments> {
  static constexpr std::string_view name = "NoArguments";
  static inline const auto fields = std::make_tuple();
};

namespace command_detail {

template <class Body>
struct BodyArguments;

template <class Args>
struct BodyArguments<Result<Json> (*)(CommandContext&, const Args&)> {
  using type = Args;
};

// A body that keeps parts of its record takes it by value.
template <class Args>
struct BodyArguments<Result<Json> (*)(CommandContext&, Args)> {
  using type = Args;
};

template <auto Body>
Result<Json> read_then_run(CommandContext& context, const Arguments& arguments) {
  using Args = typename BodyArguments<decltype(Body)>::type;
  return Body(context, VL_TRY(arguments.template read<Args>()));
}

template <class Record, class T>
ArgumentKey argument_key(const Field<Record, T>& field) {
  return {field.key, is_optional_v<T> ? ArgumentNeed::Optional : ArgumentNeed::Required};
}

template <class Args>
std::vector<ArgumentKey> argument_keys() {
  std::vector<ArgumentKey> keys;
  std::apply([&](const auto&... field) { (keys.push_back(argument_key(field)), ...); }, RecordSchema<Args>::fields);
  return keys;
}

}  // namespace command_detail

// One command: its name, its path, a body `Result<Json> (CommandContext&, const Args&)` (or `Args` by value)
// whose record `Args` is read first, and what its answer grants the page.
template <auto Body>
constexpr CommandEntry command(std::string_view name, CommandPath path, CommandGrant grant = CommandGrant::None) {
  using Args = typename command_detail::BodyArguments<decltype(Body)>::type;
  return {name, path, &command_detail::read_then_run<Body>, &command_detail::argument_keys<Args>, grant};
}

// The commands of each room, declared in lib/<room>_commands.cpp.
std::span<const CommandEntry> session_commands();
std::span<const CommandEntry> storage_commands();
std::span<const CommandEntry> key_commands();
std::span<const CommandEntry> settings_commands();
std::span<const CommandEntry> model_service_commands();
std::span<const CommandEntry> media_commands();
std::span<const CommandEntry> project_commands();
std::span<const CommandEntry> prompt_document_commands();
std::span<const CommandEntry> video_commands();
std::span<const CommandEntry> image_library_commands();
std::span<const CommandEntry> text_commands();
std::span<const CommandEntry> library_import_commands();

// Every declared entry of every room, in no particular order.
std::vector<CommandEntry> declared_commands();

// The names of all commands in registration order; the order is part of the interface.
std::span<const std::string_view> command_order();

// The registration table: one entry per name of `command_order()`, in that order.
std::span<const CommandEntry> command_table();

}  // namespace velmora
