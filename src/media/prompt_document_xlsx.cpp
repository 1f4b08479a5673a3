// XLSX and XLSM workbooks: the sheets named in xl/workbook.xml, in that order, found through its relationships;
// shared strings, inline strings, booleans, errors, numbers (dates are stored as serial numbers) and the cached
// values of formulas.

#include <charconv>
#include <optional>
#include <set>

#include "core/text.h"
#include "media/prompt_document_workbook.h"
#include "media/prompt_document_xml.h"
#include "media/zip_archive.h"

namespace velmora {
namespace {

constexpr std::string_view kWorkbookPart = "xl/workbook.xml";

// "AB12" as zero-based column 27 and row 11; absent when it is no cell reference.
std::optional<std::pair<std::uint32_t, std::uint32_t>> cell_reference(std::string_view text) {
  std::uint64_t column = 0, row = 0;
  std::size_t at = 0;
  for (; at < text.size() && at < 4; ++at) {
    const char c = text[at];
    if (c >= 'A' && c <= 'Z') column = column * 26 + static_cast<std::uint64_t>(c - 'A' + 1);
    else if (c >= 'a' && c <= 'z') column = column * 26 + static_cast<std::uint64_t>(c - 'a' + 1);
    else break;
  }
  if (at == 0 || at == text.size()) return std::nullopt;
  const auto parsed = std::from_chars(text.data() + at, text.data() + text.size(), row);
  if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() || row == 0 || row > 0xFFFF'FFFFull) {
    return std::nullopt;
  }
  return std::pair{static_cast<std::uint32_t>(column - 1), static_cast<std::uint32_t>(row - 1)};
}

// The text of a shared or inline string: its own `t` and those of its runs; phonetic runs are readings, not text.
std::string rich_text(const pugi::xml_node& item) {
  std::string text;
  for (const auto& child : item.children()) {
    if (has_local_name(child, "t")) {
      text += child.text().get();
    } else if (has_local_name(child, "r")) {
      text += child_named(child, "t").text().get();
    }
  }
  return text;
}

std::string number_text(std::string_view stored) {
  double value = 0;
  const auto parsed = std::from_chars(stored.data(), stored.data() + stored.size(), value);
  if (parsed.ec != std::errc() || parsed.ptr != stored.data() + stored.size()) return std::string(stored);
  return cell_number_text(value);
}

// The index of the cell's text among the workbook's texts: a shared string's own, or a new text; nothing for a
// cell without a value (a styled blank, say), which then costs no text.
WorkbookResult<std::optional<std::uint32_t>> cell_text(const pugi::xml_node& cell, const SharedStrings& shared,
                                        WorkbookBuilder& builder) {
  const std::string_view type = cell.attribute("t").value();
  if (type == "inlineStr") return VL_WORKBOOK_TRY(builder.add_text(rich_text(child_named(cell, "is"))));
  const pugi::xml_node value_node = child_named(cell, "v");
  if (!value_node) return std::nullopt;
  const std::string_view value = value_node.text().get();
  if (type == "s") {
    std::size_t index = 0;
    const auto parsed = std::from_chars(value.data(), value.data() + value.size(), index);
    if (parsed.ec != std::errc() || index >= shared.count) {
      return std::unexpected("a cell names the shared string " + std::string(value) + ", which does not exist");
    }
    return static_cast<std::uint32_t>(shared.first + index);
  }
  if (type == "b") return VL_WORKBOOK_TRY(builder.add_text(value == "1" || value == "true" ? "true" : "false"));
  if (type == "e" || type == "str" || type == "d") return VL_WORKBOOK_TRY(builder.add_text(std::string(value)));
  return VL_WORKBOOK_TRY(builder.add_text(number_text(value)));
}

WorkbookResult<void> read_sheet(const ZipReader& zip, std::string_view name, const SharedStrings& shared,
                                WorkbookBuilder& builder) {
  const auto part = VL_WORKBOOK_TRY(parse_workbook_xml_part(zip, name));
  VL_WORKBOOK_TRY(builder.begin_sheet());
  const pugi::xml_node data = child_named(child_named(part->document, "worksheet"), "sheetData");
  std::uint32_t next_row = 0;
  for (const auto& row : data.children()) {
    if (!has_local_name(row, "row")) continue;
    std::uint32_t row_index = next_row;
    if (const auto r = row.attribute("r")) {
      const std::uint64_t number = r.as_ullong();
      if (number >= 1 && number <= 0xFFFF'FFFFull) row_index = static_cast<std::uint32_t>(number - 1);
    }
    next_row = row_index + 1;
    std::uint32_t next_column = 0;
    for (const auto& cell : row.children()) {
      if (!has_local_name(cell, "c")) continue;
      std::uint32_t column = next_column;
      if (const auto reference = cell_reference(cell.attribute("r").value())) column = reference->first;
      next_column = column + 1;
      const auto text = VL_WORKBOOK_TRY(cell_text(cell, shared, builder));
      if (text) VL_WORKBOOK_TRY(builder.add_cell(row_index, column, *text));
    }
  }
  return {};
}

}  // namespace

WorkbookResult<Workbook> read_xlsx_sheets(std::string bytes) {
  auto zip = ZipReader::from_bytes(std::move(bytes));
  if (!zip) return std::unexpected(zip.error().reason);
  const auto workbook = VL_WORKBOOK_TRY(parse_workbook_xml_part(*zip, kWorkbookPart));
  const auto relationships = VL_WORKBOOK_TRY(read_part_relationships(*zip, kWorkbookPart));

  WorkbookBuilder builder;
  SharedStrings shared;
  for (const auto& [id, relationship] : relationships) {
    if (!relationship.type.ends_with("/sharedStrings") || !find_zip_entry(*zip, relationship.part)) continue;
    const auto strings = VL_WORKBOOK_TRY(parse_workbook_xml_part(*zip, relationship.part));
    for (const auto& item : child_named(strings->document, "sst").children()) {
      if (!has_local_name(item, "si")) continue;
      const std::uint32_t index = VL_WORKBOOK_TRY(builder.add_text(rich_text(item)));
      if (shared.count == 0) shared.first = index;
      ++shared.count;
    }
  }

  // A worksheet part is read once, at the first sheet entry naming it; later entries naming it again add nothing.
  std::set<std::string, std::less<>> parts_read;
  for (const auto& entry : child_named(child_named(workbook->document, "workbook"), "sheets").children()) {
    if (!has_local_name(entry, "sheet")) continue;
    const auto relationship = relationships.find(std::string_view(attribute_named(entry, "id").value()));
    // Chart sheets and dialog sheets hold no cells.
    if (relationship == relationships.end() || !relationship->second.type.ends_with("/worksheet")) continue;
    if (!parts_read.insert(relationship->second.part).second) continue;
    VL_WORKBOOK_TRY(read_sheet(*zip, relationship->second.part, shared, builder));
  }
  return std::move(builder).finish();
}

}  // namespace velmora
