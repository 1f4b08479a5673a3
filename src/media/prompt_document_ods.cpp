// OpenDocument spreadsheets: the tables of content.xml in order. Empty repeats only move the position; a
// repeated cell or row with values names its text once, and each cell it makes is charged to the workbook's
// budget at what it costs, so a few bytes of repeat counts cannot fill memory.

#include <charconv>

#include "media/prompt_document_workbook.h"
#include "media/prompt_document_xml.h"
#include "media/zip_archive.h"

namespace velmora {
namespace {

// The largest sheet an OpenDocument program makes; repeat counts are held within it.
constexpr std::uint64_t kMaxRows = 1'048'576;
constexpr std::uint64_t kMaxColumns = 16'384;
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

struct SheetReader {
  WorkbookBuilder& builder;
  std::uint64_t row = 0;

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
    // The row's cells as (column, text); a cell repeated across names its one text each time.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> cells;
    std::uint64_t column = 0;
    for (const auto& cell : node.children()) {
      if (!has_local_name(cell, "table-cell") && !has_local_name(cell, "covered-table-cell")) continue;
      const std::uint64_t across = repeat_count(cell, "number-columns-repeated");
      std::string text = cell_text(cell);
      if (!text.empty()) {
        const std::uint32_t index = VL_WORKBOOK_TRY(builder.add_text(std::move(text)));
        for (std::uint64_t i = 0; i < across && column + i < kMaxColumns; ++i) {
          cells.emplace_back(static_cast<std::uint32_t>(column + i), index);
        }
      }
      column += across;
      if (column >= kMaxColumns) break;
    }
    if (cells.empty()) {
      row += repeats;
      return {};
    }
    for (std::uint64_t i = 0; i < repeats && row < kMaxRows; ++i, ++row) {
      for (const auto& [at, text] : cells) VL_WORKBOOK_TRY(builder.add_cell(static_cast<std::uint32_t>(row), at, text));
    }
    return {};
  }
};

}  // namespace

WorkbookResult<Workbook> read_ods_sheets(std::string bytes) {
  auto zip = ZipReader::from_bytes(std::move(bytes));
  if (!zip) return std::unexpected(zip.error().reason);
  const auto content = VL_WORKBOOK_TRY(parse_workbook_xml_part(*zip, "content.xml"));
  const pugi::xml_node spreadsheet =
      child_named(child_named(child_named(content->document, "document-content"), "body"), "spreadsheet");
  WorkbookBuilder builder;
  for (const auto& table : spreadsheet.children()) {
    if (!has_local_name(table, "table")) continue;
    VL_WORKBOOK_TRY(builder.begin_sheet());
    SheetReader sheet{builder};
    VL_WORKBOOK_TRY(sheet.add_rows(table));
  }
  return std::move(builder).finish();
}

}  // namespace velmora
