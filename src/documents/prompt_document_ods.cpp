// OpenDocument spreadsheets: the tables of content.xml in order. Repeated rows and cells are counted, not
// copied: empty repeats only move the position, and a repeated row with values is one row written that many
// times, so a row repeated a million times costs nothing until it has text.

#include "documents/prompt_document_ods.h"

#include <charconv>

#include "documents/prompt_document_workbook.h"
#include "documents/prompt_document_xml.h"
#include "media/zip_archive.h"

namespace velmora {
namespace {

// The largest sheet an OpenDocument program makes; repeat counts are held within it.
constexpr std::uint64_t kMaxRows = 1'048'576;
constexpr std::uint64_t kMaxColumns = 16'384;
// A workbook's cells are held to this many bytes of text, so repeated rows cannot grow without bound.
constexpr std::uint64_t kMaxCellTextBytes = 256ull << 20;

std::uint64_t repeat_count(const pugi::xml_node& node, std::string_view attribute) {
  const std::uint64_t count = attribute_named(node, attribute).as_ullong(1);
  return count == 0 ? 1 : count;
}

// Spans within spans, and row groups within row groups, are followed this deep and no deeper, so a nested
// document cannot exhaust the stack.
constexpr int kMaxNesting = 64;

// The text of a cell's paragraphs joined by line breaks, with its spaces, tabs and line breaks as elements.
void append_paragraph(std::string& out, const pugi::xml_node& node, int depth = 0) {
  if (depth > kMaxNesting) return;
  for (const auto& child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      out += child.value();
    } else if (has_local_name(child, "s")) {
      out.append(std::min<std::uint64_t>(repeat_count(child, "c"), kMaxColumns), ' ');
    } else if (has_local_name(child, "tab")) {
      out += '\t';
    } else if (has_local_name(child, "line-break")) {
      out += '\n';
    } else if (child.type() == pugi::node_element && !has_local_name(child, "annotation")) {
      append_paragraph(out, child, depth + 1);
    }
  }
}

std::string cell_text(const pugi::xml_node& cell) {
  const std::string_view type = attribute_named(cell, "value-type").value();
  if (type == "float" || type == "percentage" || type == "currency") {
    const std::string_view stored = attribute_named(cell, "value").value();
    double value = 0;
    const auto parsed = std::from_chars(stored.data(), stored.data() + stored.size(), value);
    if (parsed.ec == std::errc() && parsed.ptr == stored.data() + stored.size()) return cell_number_text(value);
    return std::string(stored);
  }
  if (type == "boolean") {
    const std::string_view stored = attribute_named(cell, "boolean-value").value();
    return stored == "true" || stored == "1" ? "true" : "false";
  }
  if (type == "date") return attribute_named(cell, "date-value").value();
  if (type == "time") return attribute_named(cell, "time-value").value();
  std::string text;
  bool first = true;
  for (const auto& paragraph : cell.children()) {
    if (!has_local_name(paragraph, "p")) continue;
    if (!first) text += '\n';
    first = false;
    append_paragraph(text, paragraph);
  }
  return text;
}

struct SheetBuilder {
  Worksheet sheet;
  std::uint64_t row = 0;
  std::uint64_t text_bytes = 0;

  WorkbookResult<void> add_rows(const pugi::xml_node& parent, int depth = 0) {
    if (depth > kMaxNesting) return std::unexpected("row groups are nested too deeply");
    for (const auto& node : parent.children()) {
      if (has_local_name(node, "table-row")) {
        VL_WORKBOOK_TRY(add_row(node));
      } else if (has_local_name(node, "table-rows") || has_local_name(node, "table-row-group") ||
                 has_local_name(node, "table-header-rows")) {
        VL_WORKBOOK_TRY(add_rows(node, depth + 1));
      }
    }
    return {};
  }

  WorkbookResult<void> add_row(const pugi::xml_node& node) {
    const std::uint64_t repeats = repeat_count(node, "number-rows-repeated");
    std::vector<WorkbookCell> cells;
    std::uint64_t column = 0;
    for (const auto& cell : node.children()) {
      if (!has_local_name(cell, "table-cell") && !has_local_name(cell, "covered-table-cell")) continue;
      const std::uint64_t across = repeat_count(cell, "number-columns-repeated");
      std::string text = cell_text(cell);
      if (!text.empty()) {
        for (std::uint64_t i = 0; i < across && column + i < kMaxColumns; ++i) {
          cells.push_back({0, static_cast<std::uint32_t>(column + i), text});
        }
      }
      column += across;
      if (column >= kMaxColumns) break;
    }
    if (cells.empty()) {
      row += repeats;
      return {};
    }
    std::uint64_t row_bytes = 0;
    for (const auto& cell : cells) row_bytes += cell.text.size() + 1;
    for (std::uint64_t i = 0; i < repeats && row < kMaxRows; ++i, ++row) {
      text_bytes += row_bytes;
      if (text_bytes > kMaxCellTextBytes) return std::unexpected("the sheet's repeated rows hold too much text");
      for (const auto& cell : cells) sheet.cells.push_back({static_cast<std::uint32_t>(row), cell.column, cell.text});
    }
    return {};
  }
};

}  // namespace

WorkbookResult<std::vector<Worksheet>> read_ods_sheets(std::string bytes) {
  auto zip = ZipReader::from_bytes(std::move(bytes));
  if (!zip) return std::unexpected(zip.error().reason);
  const auto content = VL_WORKBOOK_TRY(parse_workbook_xml_part(*zip, "content.xml"));
  const pugi::xml_node spreadsheet =
      child_named(child_named(child_named(content->document, "document-content"), "body"), "spreadsheet");
  std::vector<Worksheet> sheets;
  for (const auto& table : spreadsheet.children()) {
    if (!has_local_name(table, "table")) continue;
    SheetBuilder builder;
    VL_WORKBOOK_TRY(builder.add_rows(table));
    sheets.push_back(std::move(builder.sheet));
  }
  return sheets;
}

}  // namespace velmora
