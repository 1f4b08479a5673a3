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

#include "core/expected.h"

namespace velmora {

class ZipReader;

// A cell names its text by index into the workbook's texts, so a shared string named by many cells, or a
// repeated cell, is held once however often it is used.
struct WorkbookCell {
  std::uint32_t row = 0;
  std::uint32_t column = 0;
  std::uint32_t text = 0;
};

// One worksheet in workbook order; its cells in any order (a later cell at the same place wins).
struct Worksheet {
  std::vector<WorkbookCell> cells;
};

struct Workbook {
  std::vector<std::string> texts;
  std::vector<Worksheet> sheets;
};

// A reader's failure is its own description, shown after "无法解析 Excel 文档：".
template <class T>
using WorkbookResult = Expected<T, std::string>;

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
// What the cells and texts of one workbook may hold in memory, counted at what each really costs (the cell, the
// string object, its heap bytes, the spare room of growing vectors). A few kilobytes of repeat counts or shared
// string references can name far more than any prompt can use.
inline constexpr std::uint64_t kMaxWorkbookHeldBytes = 48ull << 20;

// Builds one workbook under one budget for all its sheets: the memory its cells and texts hold, and the text
// its cells will make (a cell naming a shared string of a megabyte will make a megabyte, however small the
// reference), each refused as soon as it passes its bound rather than once everything is read.
class WorkbookBuilder {
 public:
  // Keeps a text once; cells name it by the index answered.
  WorkbookResult<std::uint32_t> add_text(std::string text);
  // Cells go to the sheet begun last.
  WorkbookResult<void> begin_sheet();
  // A cell with an empty text is left out.
  WorkbookResult<void> add_cell(std::uint32_t row, std::uint32_t column, std::uint32_t text);
  std::size_t text_count() const { return workbook_.texts.size(); }
  Workbook finish() && { return std::move(workbook_); }

 private:
  template <class T>
  WorkbookResult<void> push_within_budget(std::vector<T>& items, T item);

  Workbook workbook_;
  std::uint64_t held_bytes_ = 0;
  std::uint64_t text_bytes_ = 0;
};

// Where a workbook's shared strings sit among its texts: the shared string i is the text `first + i`.
struct SharedStrings {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

// A workbook's text: each worksheet's non-empty rows as lines of trimmed cells joined with "\t" from the first to
// the last non-empty cell, sheets without lines left out, sheets joined with "\n\n". The text's bound is checked
// before each piece is added, never after.
WorkbookResult<std::string> workbook_text(Workbook workbook);

}  // namespace velmora
