/*
 * Each row holds a work as JSON text, which is parsed one row at a time into the answer; a failed
 * query or a failed walk over the rows fails the whole call.
 */
#include "image_library/image_work_list.h"

#include <iostream>
#include <string>

namespace velmora {

Result<std::vector<ImageWork>> list_image_works_for_account(Database& history, std::string_view account_id) {
  Statement rows = VL_TRY(history.query(
      "SELECT json, id FROM image_works WHERE account_id = ?1 ORDER BY created_at DESC, id DESC", account_id));
  std::vector<ImageWork> works;
  VL_TRY_STATUS(rows.for_each_row([&](const Row& row) -> Status {
    const auto json = row.get<std::string>(0);
    // An unreadable column is turned into a failed parse, so both sorts of damage end in the same
    // branch.
    auto work = json ? parse_image_work_json(*json) : Result<ImageWork>(fail(json.error()));
    if (work) {
      works.push_back(std::move(*work));
    } else {
      // Read only for the message; the id may be damaged too, hence the "?".
      const auto id = row.get<std::string>(1);
      std::cerr << "image work " << (id ? *id : std::string("?")) << " is left out of the list: "
                << app_error_text(work.error()) << '\n';
    }
    return {};
  }));
  return works;
}

}  // namespace velmora
