/*
 * Stores prompt templates as JSON rows in the local database, repeating the built-in flag as a
 * column that the listing sorts on.
 */
#include "storage/prompt_templates.h"

#include "storage/json_rows.h"

namespace velmora {

std::string write_prompt_template_json(const PromptTemplate& prompt_template) { return write_record(prompt_template); }

Result<std::vector<PromptTemplate>> list_prompt_templates(Database& local) {
  return readable_json_rows<PromptTemplate>(local, "SELECT json FROM templates ORDER BY builtin DESC, rowid DESC");
}

Status save_template(DatabaseState& databases, const PromptTemplate& prompt_template) {
  auto local = VL_TRY(lock_local_database(databases));
  // Updating in place keeps the rowid, which sets the order within each builtin group; INSERT OR
  // REPLACE would assign a new one and move the template.
  return local->execute(
      "INSERT INTO templates (id, builtin, json) VALUES (?1, ?2, ?3) "
      "ON CONFLICT(id) DO UPDATE SET builtin = excluded.builtin, json = excluded.json",
      prompt_template.id, prompt_template.builtin ? 1 : 0, write_prompt_template_json(prompt_template));
}

Status delete_template(DatabaseState& databases, std::string_view id) {
  auto local = VL_TRY(lock_local_database(databases));
  return local->execute("DELETE FROM templates WHERE id = ?1", id);
}

}  // namespace velmora
