// Prompt documents: text read from the documents the user picks or drops, for the prompt box.

#include <string>
#include <vector>

#include "lib/argument_records.h"
#include "lib/command_table.h"
#include "media/prompt_documents.h"

namespace velmora {

struct ReadPromptDocumentsArguments {
  std::vector<std::string> paths;
};

template <>
struct RecordSchema<ReadPromptDocumentsArguments> {
  using R = ReadPromptDocumentsArguments;
  static constexpr std::string_view name = "ReadPromptDocumentsArguments";
  static inline const auto fields = std::make_tuple(required("paths", &R::paths));
};

Result<Json> run_read_prompt_documents(CommandContext&, const ReadPromptDocumentsArguments& args) {
  return encode_json(VL_TRY(read_prompt_documents(args.paths)));
}

namespace {

constexpr CommandEntry kPromptDocumentCommands[] = {
    command<&run_read_prompt_documents>("read_prompt_documents", CommandPath::Ordered),
};

}  // namespace

std::span<const CommandEntry> prompt_document_commands() { return kPromptDocumentCommands; }

}  // namespace velmora
