#pragma once

// XLSB workbooks (BIFF12 records in ZIP parts), read into worksheets.

#include <string>
#include <string_view>
#include <vector>

#include "documents/prompt_document_workbook.h"

namespace velmora {

WorkbookResult<Workbook> read_xlsb_sheets(std::string bytes);

}  // namespace velmora
