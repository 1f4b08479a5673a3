/*
 * Reads a spreadsheet file into memory, settles which of four formats it has, hands the bytes to
 * that format's reader and turns the worksheets into one text. An extension without upper-case
 * letters decides the format by itself; otherwise the bytes decide, by their signature or by the
 * entry names in the ZIP archive. A failure comes back as a description string.
 */
#include "documents/prompt_document_spreadsheet.h"

#include <algorithm>
#include <optional>

#include "core/fs.h"
#include "documents/prompt_document_ods.h"
#include "documents/prompt_document_xls.h"
#include "documents/prompt_document_xlsb.h"
#include "documents/prompt_document_xlsx.h"
#include "media/zip_archive.h"

namespace velmora {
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
  // The first match wins, so an archive that also holds content.xml is OpenDocument only when
  // neither xl/ workbook is present.
  if (has("xl/workbook.xml")) return WorkbookFormat::Xlsx;
  if (has("xl/workbook.bin")) return WorkbookFormat::Xlsb;
  if (has("content.xml")) return WorkbookFormat::Ods;
  return std::nullopt;
}

std::optional<WorkbookFormat> format_of_lower_case(std::string_view extension) {
  if (extension == "xls") return WorkbookFormat::Xls;
  if (extension == "xlsx" || extension == "xlsm") return WorkbookFormat::Xlsx;
  if (extension == "xlsb") return WorkbookFormat::Xlsb;
  return std::nullopt;
}

}  // namespace

WorkbookResult<std::string> read_workbook_text(const std::filesystem::path& path, std::string_view extension) {
  auto bytes = read_file(path, kMaxWorkbookPartBytes);
  if (!bytes) return std::unexpected(app_error_text(bytes.error()));
  // "xlsx" is taken at its word, while "XLSX" or "Xlsx" sends the bytes through detect_format.
  const bool lower_case = std::ranges::none_of(extension, [](char c) { return c >= 'A' && c <= 'Z'; });
  const auto format = lower_case ? format_of_lower_case(extension) : detect_format(*bytes);
  if (!format) return std::unexpected("Cannot detect file format");
  WorkbookResult<Workbook> sheets;
  switch (*format) {
    // The XLS reader only borrows the bytes; the other three take a string of their own, so the
    // buffer is moved to them and must not be used after the switch.
    case WorkbookFormat::Xls: sheets = read_xls_sheets(*bytes); break;
    case WorkbookFormat::Xlsx: sheets = read_xlsx_sheets(std::move(*bytes)); break;
    case WorkbookFormat::Xlsb: sheets = read_xlsb_sheets(std::move(*bytes)); break;
    case WorkbookFormat::Ods: sheets = read_ods_sheets(std::move(*bytes)); break;
  }
  if (!sheets) return std::unexpected(std::move(sheets).error());
  return workbook_text(std::move(*sheets));
}

}  // namespace velmora
