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

// A PDF with one page per text, one line each, and optionally a trailer naming an encryption dictionary: a
// standard one (revision 2) or one of a version no reader knows (/V 99). The texts are in Helvetica, or in the
// standard non-embedded Chinese font STSong-Light (Adobe-GB1 through the UniGB-UCS2-H CMap) as office programs
// write Chinese; those texts are UTF-8 and stay within the Basic Multilingual Plane.
enum class PdfEncryption { None, Named, UnknownVersion };
enum class PdfFont { Helvetica, ChineseStandard };
std::string pdf_with_pages(const std::vector<std::string>& page_texts, PdfEncryption encryption = PdfEncryption::None,
                           PdfFont font = PdfFont::Helvetica);

// Hostile documents: a few kilobytes on disk that ask for gigabytes or minutes from a reader without bounds.
// An XLSX whose one shared string of `string_bytes` is named by `cells` cells.
void write_xlsx_one_shared_string_everywhere(const std::filesystem::path& path, std::size_t string_bytes = 1u << 20,
                                             std::size_t cells = 20'000);
// An XLSX whose workbook names its one small worksheet `entries` times.
void write_xlsx_one_sheet_named_often(const std::filesystem::path& path, std::size_t entries = 20'000);
// An OpenDocument spreadsheet of `tables` tables, each a one-character cell repeated across every column and
// down every row.
void write_ods_repeated_cells(const std::filesystem::path& path, std::size_t tables = 4);
// A DOCX whose body holds `body_bytes` of empty elements between two words.
void write_docx_of_empty_elements(const std::filesystem::path& path, std::size_t body_bytes);

}  // namespace velmora::testing
