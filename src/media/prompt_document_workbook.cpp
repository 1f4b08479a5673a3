/*
 * Turns a spreadsheet file into plain text. read_workbook_text loads the bytes, picks a format
 * from the extension or the content, passes them to that format's reader and gives the resulting
 * Workbook to workbook_text, which joins it into rows of tab-separated values. A reader fills the
 * Workbook through WorkbookBuilder: a text is added first, then cells that name it by index, so
 * one text can serve many cells. The builder keeps two running totals, held_bytes_ for memory and
 * text_bytes_ for the text the cells will make, and refuses a workbook that passes either limit.
 */
#include "media/prompt_document_workbook.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/fs.h"
#include "core/text.h"
#include "media/zip_archive.h"

namespace velmora {

// The match is exact, including case, and the first of several entries with one name wins.
std::optional<std::size_t> find_zip_entry(const ZipReader& zip, std::string_view name) {
  const auto& entries = zip.entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name == name) return i;
  }
  return std::nullopt;
}

WorkbookResult<std::string> read_workbook_part(const ZipReader& zip, std::string_view name) {
  const auto index = find_zip_entry(zip, name);
  if (!index) return std::unexpected("the workbook has no part " + std::string(name));
  auto bytes = zip.read(*index, kMaxWorkbookPartBytes);
  if (!bytes) return std::unexpected(std::string(name) + ": " + bytes.error().reason);
  return std::move(*bytes);
}

// Resolves a target against the folder of the part that names it. From "xl/worksheets/sheet1.xml",
// "../media/a.png" starts with the steps xl and worksheets, drops worksheets at ".." and gives
// "xl/media/a.png". A target with a leading slash starts at the root instead. The result never
// begins with a slash, which is the form in which this code looks up entries.
std::string resolve_part_target(std::string_view source, std::string_view target) {
  std::vector<std::string_view> steps;
  if (!target.starts_with('/')) {
    const auto slash = source.rfind('/');
    std::string_view folder = slash == std::string_view::npos ? std::string_view() : source.substr(0, slash);
    while (!folder.empty()) {
      const auto cut = folder.find('/');
      steps.push_back(folder.substr(0, cut));
      folder = cut == std::string_view::npos ? std::string_view() : folder.substr(cut + 1);
    }
  }
  while (!target.empty()) {
    const auto cut = target.find('/');
    const std::string_view step = target.substr(0, cut);
    target = cut == std::string_view::npos ? std::string_view() : target.substr(cut + 1);
    // Empty steps come from a leading or doubled slash.
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      // A ".." at the root is ignored, so the path cannot climb above it.
      if (!steps.empty()) steps.pop_back();
      continue;
    }
    steps.push_back(step);
  }
  std::string part;
  for (const auto step : steps) {
    if (!part.empty()) part += '/';
    part += step;
  }
  return part;
}

std::string cell_integer_text(std::int64_t value) { return std::to_string(value); }

std::string cell_number_text(double value) {
  // Below 9.0e15 a whole double converts to a 64-bit integer exactly; converting an infinity, a
  // NaN or a value out of range would be undefined behaviour. Negative zero also takes this path
  // and becomes "0".
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e15) {
    return cell_integer_text(static_cast<std::int64_t>(value));
  }
  // Fixed notation without a precision is the shortest text that reads back as the same double.
  std::array<char, 400> digits;
  // The longest double in this notation needs fewer than 330 characters, so the buffer always
  // suffices and the error code is not consulted. Infinities and NaN come out as words such as
  // "inf".
  const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
  return std::string(digits.data(), written.ptr);
}

std::string cell_error_text(std::uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    case 0x2B: return "#GETTING_DATA";
    // An unlisted code still gives a visible text, since add_cell drops a cell whose text is
    // empty.
    default: return "#ERR";
  }
}

// The two low bits are flags and the upper 30 hold the value: bit 1 marks a signed integer, bit 0
// a value to divide by 100. For (1234 << 2) | 3 both are set, so 1234 / 100.0 gives "12.34".
std::string rk_number_text(std::uint32_t rk) {
  const bool divided = rk & 0x01;
  if (rk & 0x02) {
    const auto whole = static_cast<std::int32_t>(rk) >> 2;  // arithmetic shift keeps the sign
    return divided ? cell_number_text(whole / 100.0) : cell_integer_text(whole);
  }
  // Without the integer flag the 30 bits are the top of a double whose other bits are zero:
  // 0x3FF00000 becomes 0x3FF0000000000000, which is 1.0.
  const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFF'FFFCu) << 32;
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return cell_number_text(divided ? value / 100.0 : value);
}

namespace {

constexpr std::string_view kTooManyCells = "the workbook holds too many cells";

// The heap bytes a string holds beyond its object: none while it fits the object's own small buffer.
std::uint64_t string_heap_bytes(const std::string& text) {
  return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}

}  // namespace

// Charges storage by capacity, not by size, so only a push that has to grow the vector can be
// refused, and the vector is then unchanged. Heap memory owned by the item itself is not counted
// here; add_text charges that.
template <class T>
WorkbookResult<void> WorkbookBuilder::push_within_budget(std::vector<T>& items, T item) {
  if (items.size() == items.capacity()) {
    // Growing holds the old storage and the new one at once, so the new one must fit beside everything held.
    const std::size_t grown = std::max<std::size_t>(16, items.capacity() * 2);
    if (held_bytes_ + grown * sizeof(T) > kMaxWorkbookHeldBytes) return std::unexpected(std::string(kTooManyCells));
    held_bytes_ -= items.capacity() * sizeof(T);
    items.reserve(grown);
    held_bytes_ += grown * sizeof(T);
  }
  items.push_back(std::move(item));
  return {};
}

// Stores the text and returns its index. Empty texts take an index too, which keeps the positions
// in a shared string table aligned with the indexes its cells use.
WorkbookResult<std::uint32_t> WorkbookBuilder::add_text(std::string text) {
  auto& texts = workbook_.texts;
  if (texts.size() >= 0xFFFF'FFFFu) return std::unexpected(std::string(kTooManyCells));
  text.shrink_to_fit();
  // Measured before the move below, which leaves the string without its contents.
  const std::uint64_t heap = string_heap_bytes(text);
  if (held_bytes_ + heap > kMaxWorkbookHeldBytes) return std::unexpected(std::string(kTooManyCells));
  VL_WORKBOOK_TRY(push_within_budget(texts, std::move(text)));
  held_bytes_ += heap;
  return static_cast<std::uint32_t>(texts.size() - 1);
}

WorkbookResult<void> WorkbookBuilder::begin_sheet() { return push_within_budget(workbook_.sheets, Worksheet{}); }

// Charges the full text for every cell that names it, because workbook_text will write it out each
// time: three cells sharing a 10-byte text cost 33. The text must have been added before the cell.
WorkbookResult<void> WorkbookBuilder::add_cell(std::uint32_t row, std::uint32_t column, std::uint32_t text) {
  if (text >= workbook_.texts.size()) return std::unexpected("a cell names a text the workbook does not hold");
  const std::size_t size = workbook_.texts[text].size();
  if (size == 0) return {};
  // Its text and the separator before it, in the text this cell will make.
  text_bytes_ += size + 1;
  if (text_bytes_ > kMaxWorkbookTextBytes) return std::unexpected("the workbook's text is too large");
  // A cell that arrives before any begin_sheet opens the first sheet itself.
  if (workbook_.sheets.empty()) VL_WORKBOOK_TRY(begin_sheet());
  return push_within_budget(workbook_.sheets.back().cells, WorkbookCell{row, column, text});
}

// Takes the workbook by value because it sorts the cells in place.
WorkbookResult<std::string> workbook_text(Workbook workbook) {
  std::string text;
  const auto append = [&](std::string_view piece) -> WorkbookResult<void> {
    if (text.size() + piece.size() > kMaxWorkbookTextBytes) return std::unexpected("the workbook's text is too large");
    text += piece;
    return {};
  };
  // Long enough for any gap between two columns, since the check below keeps each column under
  // kMaxSheetColumns.
  const std::string tabs(kMaxSheetColumns, '\t');
  for (Worksheet& sheet : workbook.sheets) {
    auto& cells = sheet.cells;
    for (const WorkbookCell& cell : cells) {
      if (cell.row >= kMaxSheetRows || cell.column >= kMaxSheetColumns) {
        // The message counts rows and columns from one; adding in 64 bits keeps the largest 32-bit
        // value from wrapping to zero.
        return std::unexpected("a cell lies outside the largest sheet (row " + std::to_string(cell.row + 1ull) +
                               ", column " + std::to_string(cell.column + 1ull) + ")");
      }
    }
    // Stable, so that of two cells at one place the later one read stays last and wins below.
    std::stable_sort(cells.begin(), cells.end(), [](const WorkbookCell& a, const WorkbookCell& b) {
      return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    bool sheet_started = false;
    for (std::size_t begin = 0; begin < cells.size();) {
      std::size_t end = begin;
      while (end < cells.size() && cells[end].row == cells[begin].row) ++end;
      // The row's cells, one per column (the last written), trimmed, blanks dropped.
      std::vector<std::pair<std::uint32_t, std::string_view>> kept;
      for (std::size_t i = begin; i < end; ++i) {
        // Only the last cell of a run at one column is looked at, so a blank written later also
        // removes an earlier value.
        if (i + 1 < end && cells[i + 1].column == cells[i].column) continue;
        const std::string_view value = trim(workbook.texts[cells[i].text]);
        if (!value.empty()) kept.emplace_back(cells[i].column, value);
      }
      begin = end;
      if (kept.empty()) continue;
      // A sheet writes its separator only once it has a row to show, so blank sheets leave no gap
      // in the text.
      if (sheet_started) VL_WORKBOOK_TRY(append("\n"));
      else if (!text.empty()) VL_WORKBOOK_TRY(append("\n\n"));
      sheet_started = true;
      // Starting at the first kept column means a row has no leading tabs: values at columns 2 and
      // 5 are written with three tabs between them and none before.
      std::uint32_t column = kept.front().first;
      for (const auto& [at, value] : kept) {
        // Empty cells between two values stay as empty fields, so columns keep their places.
        VL_WORKBOOK_TRY(append(std::string_view(tabs).substr(0, at - column)));
        VL_WORKBOOK_TRY(append(value));
        column = at;
      }
    }
  }
  // The XML layer passes bytes through unchecked; the page only ever gets UTF-8.
  return is_valid_utf8(text) ? text : lossy_utf8(text);
}

namespace {

enum class WorkbookFormat { Xls, Xlsx, Xlsb, Ods };

constexpr std::string_view kOleSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// What a file with an extension in another case is: the first of XLS, XLSX, XLSB and OpenDocument that it holds
// the workbook of.
std::optional<WorkbookFormat> detect_format(const std::string& bytes) {
  if (bytes.starts_with(kOleSignature)) return WorkbookFormat::Xls;
  auto zip = ZipReader::from_bytes(bytes);
  if (!zip) return std::nullopt;
  const auto has = [&](std::string_view name) {
    return std::ranges::any_of(zip->entries(), [&](const ZipEntry& entry) { return entry.name == name; });
  };
  if (has("xl/workbook.xml")) return WorkbookFormat::Xlsx;
  if (has("xl/workbook.bin")) return WorkbookFormat::Xlsb;
  if (has("content.xml")) return WorkbookFormat::Ods;
  return std::nullopt;
}

// OpenDocument has no extension here and is reached only through detect_format.
std::optional<WorkbookFormat> format_of_lower_case(std::string_view extension) {
  if (extension == "xls") return WorkbookFormat::Xls;
  if (extension == "xlsx" || extension == "xlsm") return WorkbookFormat::Xlsx;
  if (extension == "xlsb") return WorkbookFormat::Xlsb;
  return std::nullopt;
}

}  // namespace

// A lower-case extension decides the format without a look at the content, while one with a
// capital letter leaves it to detect_format. An OpenDocument file is therefore read when named
// .XLSX but handed to the XLSX reader when named .xlsx.
WorkbookResult<std::string> read_workbook_text(const std::filesystem::path& path, std::string_view extension) {
  auto bytes = read_file(path, kMaxWorkbookPartBytes);
  if (!bytes) return std::unexpected(app_error_text(bytes.error()));
  const bool lower_case = std::ranges::none_of(extension, [](char c) { return c >= 'A' && c <= 'Z'; });
  const auto format = lower_case ? format_of_lower_case(extension) : detect_format(*bytes);
  if (!format) return std::unexpected("Cannot detect file format");
  WorkbookResult<Workbook> sheets;
  switch (*format) {
    case WorkbookFormat::Xls: sheets = read_xls_sheets(*bytes); break;
    case WorkbookFormat::Xlsx: sheets = read_xlsx_sheets(std::move(*bytes)); break;
    case WorkbookFormat::Xlsb: sheets = read_xlsb_sheets(std::move(*bytes)); break;
    case WorkbookFormat::Ods: sheets = read_ods_sheets(std::move(*bytes)); break;
  }
  if (!sheets) return std::unexpected(std::move(sheets).error());
  return workbook_text(std::move(*sheets));
}

}  // namespace velmora
