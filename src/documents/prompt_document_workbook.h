#pragma once

// What every spreadsheet reader shares. Each format's reader (XLS, XLSX and XLSM, XLSB, OpenDocument) turns a
// workbook into its worksheets' cells, already as text, with the helpers here; the rows of those cells become
// tab-separated lines here, the same way for every format. Which reader a file goes to is
// prompt_document_spreadsheet.h's choice.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class ZipReader;

struct WorkbookCell {
  std::uint32_t row = 0;
  std::uint32_t column = 0;
  std::string text;
};

// One worksheet in workbook order; its cells in any order (a later cell at the same place wins).
struct Worksheet {
  std::vector<WorkbookCell> cells;
};

// A reader's failure is its own description, shown after "无法解析 Excel 文档：".
template <class T>
using WorkbookResult = std::expected<T, std::string>;

// Passes a reader's failure on, otherwise yields the value.
#define VL_WORKBOOK_TRY(expr)                                                          \
  ({                                                                                   \
    auto&& vl_workbook_result_ = (expr);                                               \
    if (!vl_workbook_result_) return std::unexpected(std::move(vl_workbook_result_).error()); \
    std::move(vl_workbook_result_).value();                                            \
  })

// Every ZIP part and OLE stream a workbook reader takes is held to this many unpacked bytes, so a 25 MB file
// cannot inflate to gigabytes.
inline constexpr std::uint64_t kMaxWorkbookPartBytes = 256ull << 20;

// The index of the ZIP entry named exactly `name`.
std::optional<std::size_t> find_zip_entry(const ZipReader& zip, std::string_view name);

// The unpacked bytes of a workbook's ZIP part, held to kMaxWorkbookPartBytes.
WorkbookResult<std::string> read_workbook_part(const ZipReader& zip, std::string_view name);

// The part a relationship target names, seen from the part at `source` ("xl/workbook.xml"): a target starting
// with "/" is taken from the package root, any other from the source's folder, with ".." steps applied.
std::string resolve_part_target(std::string_view source, std::string_view target);

// The cell text of a number: whole numbers in decimal, others in the shortest form that reads back to the same
// value, never with an exponent and never with a trailing ".0".
std::string cell_number_text(double value);
std::string cell_integer_text(std::int64_t value);

// The text of an error cell from its BIFF code (0x07 is "#DIV/0!"); unknown codes give "#ERR".
std::string cell_error_text(std::uint8_t code);

// An RK number of the binary formats: a 30-bit integer or the high bits of a double, optionally divided by 100.
std::string rk_number_text(std::uint32_t rk);

// The largest sheet Excel makes. A cell beyond it is refused: its place alone would ask for billions of tabs.
inline constexpr std::uint32_t kMaxSheetRows = 1'048'576;
inline constexpr std::uint32_t kMaxSheetColumns = 16'384;
// A workbook's text is held to this many bytes; empty fields between far-apart cells could otherwise fill memory.
inline constexpr std::size_t kMaxWorkbookTextBytes = 256u << 20;

// A workbook's text: each worksheet's non-empty rows as lines of trimmed cells joined with "\t" from the first to
// the last non-empty cell, sheets without lines left out, sheets joined with "\n\n".
WorkbookResult<std::string> workbook_text(std::vector<Worksheet> sheets);

}  // namespace velmora
