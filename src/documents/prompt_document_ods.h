#pragma once

// OpenDocument spreadsheets, read into worksheets.

#include <string>
#include <string_view>
#include <vector>

#include "documents/prompt_document_workbook.h"

namespace velmora {

WorkbookResult<Workbook> read_ods_sheets(std::string bytes);

}  // namespace velmora
