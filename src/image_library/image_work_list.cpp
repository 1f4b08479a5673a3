#include "image_library/image_work_list.h"

#include <string>

namespace velmora {

Result<std::vector<ImageWork>> list_image_works_for_account(Database& history, std::string_view account_id) {
  Statement rows = VL_TRY(history.query(
      "SELECT json FROM image_works WHERE account_id = ?1 ORDER BY created_at DESC, id DESC", account_id));
  std::vector<ImageWork> works;
  VL_TRY_STATUS(rows.for_each_row([&](const Row& row) -> Status {
    const std::string json = VL_TRY(row.get<std::string>(0));
    works.push_back(VL_TRY(parse_image_work_json(json)));
    return {};
  }));
  return works;
}

}  // namespace velmora
