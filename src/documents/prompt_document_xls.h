#pragma once

// XLS workbooks (BIFF8 in an OLE compound document), read into worksheets.

#include <string>
#include <string_view>
#include <vector>

#include "documents/prompt_document_workbook.h"

namespace velmora {

WorkbookResult<Workbook> read_xls_sheets(const std::string& bytes);
// The BIFF8 records of an XLS's Workbook stream, once taken out of its compound document.
WorkbookResult<Workbook> read_xls_workbook_stream(std::string_view stream);

}  // namespace velmora
