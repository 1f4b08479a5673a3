#pragma once

// Small prompt documents written at test time: ZIP packages through the program's own ZIP writer (DOCX, XLSX,
// XLSB, OpenDocument), XLS as BIFF8 records in an OLE compound document written by libgsf, and PDF written out
// as plain PDF syntax with a correct cross-reference table.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velmora::testing {

using ZipParts = std::vector<std::pair<std::string, std::string>>;

// Writes the parts as a ZIP file; throws when the writer fails.
void write_zip(const std::filesystem::path& path, const ZipParts& parts);

// A DOCX whose word/document.xml is the given XML.
void write_docx(const std::filesystem::path& path, const std::string& document_xml);
// word/document.xml around `body` (the children of w:body), with the usual namespaces.
std::string docx_document(const std::string& body);

// An XLSX whose sheets are given as their sheetData children; the shared strings are the given items.
void write_xlsx(const std::filesystem::path& path, const std::vector<std::string>& sheet_data,
                const std::vector<std::string>& shared_strings = {});

// One BIFF12 record: its type and body, with the variable-length header.
std::string xlsb_record(std::uint16_t type, const std::string& body);
// Little-endian fields and an XLWideString, for building record bodies.
std::string le16(std::uint16_t value);
std::string le32(std::uint32_t value);
std::string le_double(double value);
std::string wide_string(const std::u16string& text);
// An XLSB whose sheets are given as their records (rows and cells), with the given shared strings.
void write_xlsb(const std::filesystem::path& path, const std::vector<std::string>& sheet_records,
                const std::vector<std::u16string>& shared_strings = {});

// One BIFF8 record.
std::string biff_record(std::uint16_t type, const std::string& body);
// An XLS with the given globals records after BOF (an SST, say) and each worksheet's cell records.
void write_xls(const std::filesystem::path& path, const std::string& globals,
               const std::vector<std::string>& sheet_records);

// An OpenDocument spreadsheet whose content.xml holds the given table elements.
void write_ods(const std::filesystem::path& path, const std::string& tables);

// A PDF with one page per text (Helvetica, one line each), and optionally a trailer naming an encryption
// dictionary.
enum class PdfEncryption { None, Named };
std::string pdf_with_pages(const std::vector<std::string>& page_texts, PdfEncryption encryption = PdfEncryption::None);

}  // namespace velmora::testing
