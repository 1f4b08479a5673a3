#pragma once

// A spreadsheet read as prompt text: the file goes to the reader of its format, and that reader's worksheets
// become the text.

#include <filesystem>
#include <string>
#include <string_view>

#include "documents/prompt_document_workbook.h"

namespace velmora {

// The text of the workbook at `path`. `extension` is the file's extension as written: in lower case it names the
// format; with any upper-case letter the formats are tried in the order XLS, XLSX, XLSB, OpenDocument.
WorkbookResult<std::string> read_workbook_text(const std::filesystem::path& path, std::string_view extension);

}  // namespace velmora
