#pragma once

// Prompt templates: named video prompts the user keeps for reuse. They belong to the device, not to an account,
// and live in the local database. Built-in ones never outlive the start that stored them.

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/record.h"
#include "core/sqlite.h"
#include "storage/database_state.h"

namespace velmora {

struct PromptTemplate {
  std::string id;
  std::string name;
  std::string category;
  std::string description;
  std::string prompt;
  bool builtin = false;
  bool favorite = false;

  friend bool operator==(const PromptTemplate&, const PromptTemplate&) = default;
};

template <>
struct RecordSchema<PromptTemplate> {
  using R = PromptTemplate;
  static constexpr std::string_view name = "PromptTemplate";
  static inline const auto fields = std::make_tuple(
      required("id", &R::id), required("name", &R::name), required("category", &R::category),
      required("description", &R::description), required("prompt", &R::prompt), required("builtin", &R::builtin),
      required("favorite", &R::favorite));
};

std::string write_prompt_template_json(const PromptTemplate& prompt_template);

// Every readable template: built-in ones first, then the most recently inserted first. Unreadable rows are
// left out.
Result<std::vector<PromptTemplate>> list_prompt_templates(Database& local);

// Inserts the template, or replaces the content of the row of its id (which keeps its place in the list).
Status save_template(DatabaseState& databases, const PromptTemplate& prompt_template);

// An id without a row is no error.
Status delete_template(DatabaseState& databases, std::string_view id);

}  // namespace velmora
