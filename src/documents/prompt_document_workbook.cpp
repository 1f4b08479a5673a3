/*
 * Holds the steps that spreadsheet readers share: finding and unpacking ZIP parts, resolving the
 * targets that link parts, and writing numbers and error codes as cell text. Last comes
 * workbook_text, which sorts a sheet's cells by place, settles duplicates and writes the rows as
 * tab-separated lines. Nothing is remembered between calls.
 */
#include "documents/prompt_document_workbook.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/fs.h"
#include "core/text.h"
#include "media/zip_archive.h"

namespace velmora {

std::optional<std::size_t> find_zip_entry(const ZipReader& zip, std::string_view name) {
  const auto& entries = zip.entries();
  // Entries are compared in archive order, so of two with the same name the first is used.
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

// Works on a stack of folder names. Source "xl/worksheets/sheet1.xml" puts xl and worksheets on
// it; target "../media/a.png" then removes worksheets and adds its own steps, giving
// "xl/media/a.png". A target starting with "/" begins with an empty stack.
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
    // This also drops the empty step before a leading "/" and those from doubled slashes.
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      // A ".." with nothing left to remove is ignored, so the result cannot climb above the
      // package root.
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
  // The range is tested before the cast, because converting a double that does not fit the integer
  // type is undefined. The bound lies just under 2^53, below which whole numbers are exact in a
  // double.
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e15) {
    return cell_integer_text(static_cast<std::int64_t>(value));
  }
  // Fixed notation without a precision is the shortest text that reads back as the same double.
  std::array<char, 400> digits;
  // The buffer has room for the extremes: the largest double has 309 digits before the point, and
  // the smallest needs 324 places after it.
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
    default: return "#ERR";
  }
}

// The two low bits are flags: bit 0 asks for division by 100 and bit 1 marks an integer in the
// other 30 bits. For example, 0xC0E7 has both set and holds 12345, so the text is "123.45".
std::string rk_number_text(std::uint32_t rk) {
  const bool divided = rk & 0x01;
  if (rk & 0x02) {
    const auto whole = static_cast<std::int32_t>(rk) >> 2;  // arithmetic shift keeps the sign
    return divided ? cell_number_text(whole / 100.0) : cell_integer_text(whole);
  }
  // Here the 30 bits are the top of a double whose remaining bits are zero: 0x3FF00000 becomes
  // 0x3FF0000000000000, which is 1.
  const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFF'FFFCu) << 32;
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return cell_number_text(divided ? value / 100.0 : value);
}

WorkbookResult<std::string> workbook_text(std::vector<Worksheet> sheets) {
  std::string text;
  for (Worksheet& sheet : sheets) {
    auto& cells = sheet.cells;
    for (const WorkbookCell& cell : cells) {
      // Checked for the whole sheet before its rows are built, since column gaps are written out
      // as tabs. The message counts from 1, and the 64-bit 1ull keeps the largest index from
      // wrapping to 0.
      if (cell.row >= kMaxSheetRows || cell.column >= kMaxSheetColumns) {
        return std::unexpected("a cell lies outside the largest sheet (row " + std::to_string(cell.row + 1ull) +
                               ", column " + std::to_string(cell.column + 1ull) + ")");
      }
    }
    // Stable, so that of two cells at one place the later one read stays last and wins below.
    std::stable_sort(cells.begin(), cells.end(), [](const WorkbookCell& a, const WorkbookCell& b) {
      return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    std::string sheet_text;
    // Each pass takes one run of cells with the same row, from begin up to but not including end.
    for (std::size_t begin = 0; begin < cells.size();) {
      std::size_t end = begin;
      while (end < cells.size() && cells[end].row == cells[begin].row) ++end;
      // The row's cells, one per column (the last written), trimmed, blanks dropped.
      std::vector<std::pair<std::uint32_t, std::string_view>> kept;
      for (std::size_t i = begin; i < end; ++i) {
        // After the sort, duplicates are neighbours with the last one read at the end, so a cell
        // is skipped when the next has its column. This precedes the blank test: a later blank
        // hides an earlier value.
        if (i + 1 < end && cells[i + 1].column == cells[i].column) continue;
        const std::string_view value = trim(cells[i].text);
        if (!value.empty()) kept.emplace_back(cells[i].column, value);
      }
      begin = end;
      // A row without values adds no line, so gaps between rows do not show in the text.
      if (kept.empty()) continue;
      if (!sheet_text.empty()) sheet_text += '\n';
      // Starting at the first kept column makes its gap zero, so a line has no leading tabs:
      // values in columns 2 and 5 are joined by three tabs.
      std::uint32_t column = kept.front().first;
      for (const auto& [at, value] : kept) {
        // Empty cells between two values stay as empty fields, so columns keep their places.
        sheet_text.append(at - column, '\t');
        sheet_text += value;
        column = at;
      }
      if (sheet_text.size() + text.size() > kMaxWorkbookTextBytes) return std::unexpected("the workbook's text is too large");
    }
    if (sheet_text.empty()) continue;
    // Depends on text already written, not on the sheet's position, so skipped sheets leave no
    // extra separators.
    if (!text.empty()) text += "\n\n";
    text += sheet_text;
  }
  // The XML layer passes bytes through unchecked; the page only ever gets UTF-8.
  return is_valid_utf8(text) ? text : lossy_utf8(text);
}

}  // namespace velmora
