/*
 * Writes small office documents, and builds PDF files as strings, from text or cell content given
 * by the caller. The zip-based formats are strings of XML or binary records gathered into a list
 * of parts and handed to write_zip, while write_xls lays out a single stream and stores it in an
 * OLE2 container through libgsf. The little-endian helpers and the two record functions make the
 * pieces for the binary workbooks, including the sheet records callers pass in. The last functions
 * reuse these writers for files that are small or simple but expand greatly, or are very long,
 * when read.
 */
#include "support/prompt_document_fixtures.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "media/zip_archive.h"

namespace velmora::testing {

void write_zip(const std::filesystem::path& path, const ZipParts& parts) {
  auto writer = ZipWriter::begin(path);
  if (!writer) throw std::runtime_error(writer.error().reason);
  for (const auto& [name, bytes] : parts) {
    // A failure at any step becomes an exception with the archive's own reason, so a test stops
    // here instead of going on to read an incomplete file.
    if (auto added = writer->add(name, bytes); !added) throw std::runtime_error(added.error().reason);
  }
  if (auto finished = writer->finish(); !finished) throw std::runtime_error(finished.error().reason);
}

std::string docx_document(const std::string& body) {
  // The body is inserted as markup, without escaping, and "w" is the one prefix declared for it.
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" +
         body + "</w:body></w:document>";
}

void write_docx(const std::filesystem::path& path, const std::string& document_xml) {
  write_zip(path, {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", document_xml}});
}

namespace {

constexpr std::string_view kRelationshipBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string workbook_relationships(std::size_t sheets, std::string_view extension) {
  std::string rels = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  // Listed in reverse, so the workbook's own order is what decides the order of the sheets.
  for (std::size_t i = sheets; i-- > 0;) {
    // The ids count from 1 and must match the r:id values in the workbook part. For two sheets the
    // order is rId2, rId1. The target is relative to the workbook's folder, so it means
    // xl/worksheets/, while the shared strings below use an absolute path.
    rels += "<Relationship Id=\"rId" + std::to_string(i + 1) + "\" Type=\"" + std::string(kRelationshipBase) +
            "worksheet\" Target=\"worksheets/sheet" + std::to_string(i + 1) + "." + std::string(extension) + "\"/>";
  }
  rels += "<Relationship Id=\"rIdS\" Type=\"" + std::string(kRelationshipBase) +
          "sharedStrings\" Target=\"/xl/sharedStrings." + std::string(extension) + "\"/>";
  return rels + "</Relationships>";
}

}  // namespace

void write_xlsx(const std::filesystem::path& path, const std::vector<std::string>& sheet_data,
                const std::vector<std::string>& shared_strings) {
  std::string workbook =
      R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
      R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
  // Sheet i is tied together by its number i + 1, which appears in its name, its relationship id
  // and its part's file name. Changing one of them means changing the others and
  // workbook_relationships.
  for (std::size_t i = 0; i < sheet_data.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    workbook += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
  }
  workbook += "</sheets></workbook>";
  ZipParts parts{{"[Content_Types].xml", "<Types/>"},
                 {"xl/workbook.xml", workbook},
                 {"xl/_rels/workbook.xml.rels", workbook_relationships(sheet_data.size(), "xml")}};
  std::string sst = R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
  // Cells refer to these items by position, counting from 0. Each item is the markup inside an
  // <si>, such as "<t>text</t>", and an empty list still gives a valid empty table.
  for (const auto& item : shared_strings) sst += "<si>" + item + "</si>";
  parts.emplace_back("xl/sharedStrings.xml", sst + "</sst>");
  for (std::size_t i = 0; i < sheet_data.size(); ++i) {
    parts.emplace_back("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml",
                       R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
                           sheet_data[i] + "</sheetData></worksheet>");
  }
  write_zip(path, parts);
}

std::string le16(std::uint16_t value) { return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)}; }
// The low half goes first, so 0x00010002 becomes 02 00 01 00.
std::string le32(std::uint32_t value) { return le16(value & 0xFFFF) + le16(value >> 16); }
std::string le_double(double value) {
  std::string bytes(8, '\0');
  // Copies the bytes in the order the machine holds them, which is little-endian on a
  // little-endian host.
  std::memcpy(bytes.data(), &value, 8);
  return bytes;
}
std::string wide_string(const std::u16string& text) {
  // The prefix counts UTF-16 units, not bytes or characters: "Ab" gives 02 00 00 00 41 00 62 00,
  // and a character stored as a surrogate pair counts as two.
  std::string bytes = le32(static_cast<std::uint32_t>(text.size()));
  for (const char16_t unit : text) bytes += le16(unit);
  return bytes;
}

std::string xlsb_record(std::uint16_t type, const std::string& body) {
  std::string record;
  const auto variable = [&](std::uint32_t value) {
    // Writes seven bits per byte, lowest first, with the top bit set while more follow: 156
    // becomes 9C 01 and 19 becomes 13. Testing at the end of the loop makes a zero length still
    // produce its one byte.
    do {
      const auto low = static_cast<std::uint8_t>(value & 0x7F);
      value >>= 7;
      record += static_cast<char>(value ? (low | 0x80) : low);
    } while (value);
  };
  variable(type);
  variable(static_cast<std::uint32_t>(body.size()));
  return record + body;
}

void write_xlsb(const std::filesystem::path& path, const std::vector<std::string>& sheet_records,
                const std::vector<std::u16string>& shared_strings) {
  std::string workbook;
  for (std::size_t i = 0; i < sheet_records.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    // The digits are ASCII, so widening them one by one gives correct UTF-16.
    const std::u16string id = u"rId" + std::u16string(n.begin(), n.end());
    const std::u16string name = u"Sheet" + std::u16string(n.begin(), n.end());
    // The relationship id has to equal the one workbook_relationships writes for the same sheet,
    // since that is how a reader gets from this record to the sheet's part.
    workbook += xlsb_record(156, le32(0) + le32(static_cast<std::uint32_t>(i + 1)) + wide_string(id) + wide_string(name));
  }
  std::string strings;
  for (const auto& item : shared_strings) strings += xlsb_record(19, std::string(1, '\0') + wide_string(item));
  ZipParts parts{{"[Content_Types].xml", "<Types/>"},
                 {"xl/workbook.bin", workbook},
                 {"xl/_rels/workbook.bin.rels", workbook_relationships(sheet_records.size(), "bin")},
                 {"xl/sharedStrings.bin", strings}};
  for (std::size_t i = 0; i < sheet_records.size(); ++i) {
    // The sheet data sits between BrtBeginSheetData and BrtEndSheetData, as Excel writes it.
    parts.emplace_back("xl/worksheets/sheet" + std::to_string(i + 1) + ".bin",
                       xlsb_record(145, "") + sheet_records[i] + xlsb_record(146, ""));
  }
  write_zip(path, parts);
}

std::string biff_record(std::uint16_t type, const std::string& body) {
  // Unlike xlsb_record, type and length take a fixed two bytes each, so the header is 4 bytes and
  // the body must not exceed 65535 bytes.
  return le16(type) + le16(static_cast<std::uint16_t>(body.size())) + body;
}

void write_xls(const std::filesystem::path& path, const std::string& globals,
               const std::vector<std::string>& sheet_records) {
  const std::string bof_globals = biff_record(0x0809, le16(0x0600) + le16(0x0005) + std::string(12, '\0'));
  const std::string bof_sheet = biff_record(0x0809, le16(0x0600) + le16(0x0010) + std::string(12, '\0'));
  const std::string eof = biff_record(0x000A, "");
  // BOUNDSHEET8 records hold each sheet's offset in the stream, so the globals are measured first.
  std::size_t bound_sheets_size = 0;
  // Each record takes 13 bytes: a 4-byte header, the 4-byte offset, two pairs of single bytes or
  // flags and a one-character name. This sum has to follow any change to the record built below,
  // or the offsets will miss the sheets.
  for (std::size_t i = 0; i < sheet_records.size(); ++i) bound_sheets_size += 4 + 4 + 2 + 2 + 1;
  // The first sheet starts after everything in the globals part. With empty globals and two sheets
  // that is 20 + 0 + 26 + 4 = 50.
  std::size_t offset = bof_globals.size() + globals.size() + bound_sheets_size + eof.size();
  std::string bound_sheets;
  std::string sheets;
  for (std::size_t i = 0; i < sheet_records.size(); ++i) {
    // Offsets count from the start of the stream. The name is the single character '1' + i, which
    // is a digit for up to nine sheets.
    bound_sheets += biff_record(0x0085, le32(static_cast<std::uint32_t>(offset)) + std::string(2, '\0') +
                                            std::string(1, '\x01') + std::string(1, '\0') +
                                            std::string(1, static_cast<char>('1' + i)));
    const std::string sheet = bof_sheet + sheet_records[i] + eof;
    sheets += sheet;
    // Moves on by the whole sheet with its opening and closing records: one without records of its
    // own takes 20 + 4 = 24 bytes, so after a start at 50 the next begins at 74.
    offset += sheet.size();
  }
  const std::string stream = bof_globals + globals + bound_sheets + eof + sheets;

  // libgsf has to be initialised before its types are used.
  gsf_init();
  GError* error = nullptr;
  GsfOutput* output = GSF_OUTPUT(gsf_output_stdio_new(path.c_str(), &error));
  if (!output) throw std::runtime_error("cannot create the XLS file");
  GsfOutfile* container = gsf_outfile_msole_new(output);
  // Readers look the stream up by the name "Workbook"; FALSE makes it a stream rather than a
  // directory.
  GsfOutput* workbook = gsf_outfile_new_child(container, "Workbook", FALSE);
  gsf_output_write(workbook, stream.size(), reinterpret_cast<const guint8*>(stream.data()));
  // The stream is finished before its container, whose own close writes the directory that locates
  // it. The unrefs then release the three objects created here.
  gsf_output_close(workbook);
  g_object_unref(workbook);
  gsf_output_close(GSF_OUTPUT(container));  // closes the file under it too
  g_object_unref(container);
  g_object_unref(output);
}

void write_ods(const std::filesystem::path& path, const std::string& tables) {
  const std::string content =
      R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
      R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
      R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet>)" +
      tables + "</office:spreadsheet></office:body></office:document-content>";
  // write_zip keeps the order of the list, which puts mimetype first in the archive, where
  // OpenDocument expects it. The tables are inserted as markup and can use the office, table and
  // text prefixes declared above.
  write_zip(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});
}

namespace {

// A UTF-8 text of the Basic Multilingual Plane as the hex string of its UCS-2 codes, big-endian.
std::string ucs2_hex_string(std::string_view utf8) {
  std::string hex = "<";
  for (std::size_t at = 0; at < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    // The lead byte gives the length of the sequence. There is no case for four bytes, in line
    // with the limit to the Basic Multilingual Plane, and the text must be well-formed UTF-8
    // because the next loop reads the continuation bytes unchecked.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    std::uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
    // Each continuation byte adds six bits. E4 B8 AD starts as 4, becomes 0x138 and ends as
    // 0x4E2D, written "4E2D".
    for (std::size_t i = 1; i < length; ++i) code = code << 6 | (static_cast<unsigned char>(utf8[at + i]) & 0x3F);
    at += length;
    // Room for four digits and the terminator; three UTF-8 bytes give at most FFFF.
    char digits[5];
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(code));
    hex += digits;
  }
  return hex + ">";
}

}  // namespace

std::string pdf_with_pages(const std::vector<std::string>& page_texts, PdfEncryption encryption, PdfFont font) {
  std::vector<std::string> objects;  // object n is objects[n - 1]
  const std::size_t pages = page_texts.size();
  std::string kids;
  // Objects 1 to 3 are the catalog, the page tree and the font. Page i, counted from 0, is object
  // 4 + 2i and its content 5 + 2i, so two pages give "4 0 R 6 0 R ". The order of the push_back
  // calls below has to keep to these numbers.
  for (std::size_t i = 0; i < pages; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  if (font == PdfFont::Helvetica) {
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  } else {
    // This encoding reads text as two-byte UCS-2 codes, which is why the page text goes through
    // ucs2_hex_string. The font is named but not embedded.
    objects.push_back("<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H "
                      "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light "
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> "
                      "/FontDescriptor << /Type /FontDescriptor /FontName /STSong-Light /Flags 6 "
                      "/FontBBox [-25 -254 1000 880] /ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 880 "
                      "/StemV 93 >> /DW 1000 >>] >>");
  }
  for (std::size_t i = 0; i < pages; ++i) {
    // Helvetica text goes into a literal string unescaped, so the caller must escape backslashes
    // and unbalanced parentheses.
    const std::string shown = font == PdfFont::Helvetica ? "(" + page_texts[i] + ")" : ucs2_hex_string(page_texts[i]);
    const std::string content = "BT /F1 12 Tf 72 720 Td " + shown + " Tj ET";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
    // The length covers the content alone, without the line breaks that separate it from the
    // stream keywords.
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  if (encryption != PdfEncryption::None) {
    const std::string_view version = encryption == PdfEncryption::Named ? "/V 1 /R 2" : "/V 99 /R 99";
    // The dictionary just declares encryption; the page text and streams above are written in
    // plain form in either case. It is added last so that its object number equals objects.size(),
    // which the trailer relies on.
    objects.push_back("<< /Filter /Standard " + std::string(version) + " /O <" + std::string(64, '0') + "> /U <" + std::string(64, '0') +
                      "> /P -4 >>");
  }
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // The offset is taken before the object is appended and points at its number. The first object
    // follows the 9-byte header line, so its entry reads 0000000009.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // The table has one entry more than there are objects, because entry 0 is the head of the free
  // list.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    // An entry is exactly 20 bytes, including the space before the line break, plus the
    // terminator. Readers find entries by multiplying, so the width must not vary.
    char line[21];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R";
  if (encryption != PdfEncryption::None) {
    pdf += " /Encrypt " + std::to_string(objects.size()) + " 0 R /ID [<00112233445566778899aabbccddeeff> "
           "<00112233445566778899aabbccddeeff>]";
  }
  // startxref gives the byte position of the word "xref", from which a reader starts.
  pdf += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

void write_xlsx_one_shared_string_everywhere(const std::filesystem::path& path, std::size_t string_bytes,
                                             std::size_t cells) {
  std::string rows;
  for (std::size_t i = 1; i <= cells; ++i) {
    // Every cell holds index 0, the one shared string. The file stores the text once, yet a reader
    // that expands it gets string_bytes for each cell: 1000 bytes in 1000 cells come to 1,000,000.
    rows += "<row r=\"" + std::to_string(i) + "\"><c r=\"A" + std::to_string(i) + "\" t=\"s\"><v>0</v></c></row>";
  }
  write_xlsx(path, {rows}, {"<t>" + std::string(string_bytes, 'x') + "</t>"});
}

void write_xlsx_one_sheet_named_often(const std::filesystem::path& path, std::size_t entries) {
  std::string workbook =
      R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
      R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
  for (std::size_t i = 1; i <= entries; ++i) {
    // All entries use rId1, so a reader that follows each of them reads the same 200-row part
    // again: 50 entries mean 10,000 rows. write_xlsx cannot produce this, as it gives each sheet
    // its own part.
    workbook += "<sheet name=\"S" + std::to_string(i) + "\" sheetId=\"" + std::to_string(i) + "\" r:id=\"rId1\"/>";
  }
  workbook += "</sheets></workbook>";
  std::string rows;
  for (int i = 1; i <= 200; ++i) {
    rows += "<row r=\"" + std::to_string(i) + "\"><c r=\"A" + std::to_string(i) + "\" t=\"inlineStr\"><is><t>row " +
            std::to_string(i) + "</t></is></c></row>";
  }
  write_zip(path, {{"[Content_Types].xml", "<Types/>"},
                   {"xl/workbook.xml", workbook},
                   {"xl/_rels/workbook.xml.rels", workbook_relationships(1, "xml")},
                   {"xl/worksheets/sheet1.xml",
                    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" + rows +
                        "</sheetData></worksheet>"}});
}

void write_ods_repeated_cells(const std::filesystem::path& path, std::size_t tables) {
  std::string content;
  for (std::size_t i = 0; i < tables; ++i) {
    // One cell element repeated over 1,048,576 rows and 16,384 columns stands for 17,179,869,184
    // cells in each table, while the markup stays a few hundred bytes.
    content += R"(<table:table table:name="T)" + std::to_string(i) +
               R"("><table:table-row table:number-rows-repeated="1048576">)"
               R"(<table:table-cell table:number-columns-repeated="16384" office:value-type="string">)"
               R"(<text:p>x</text:p></table:table-cell></table:table-row></table:table>)";
  }
  write_ods(path, content);
}

void write_docx_of_empty_elements(const std::filesystem::path& path, std::size_t body_bytes) {
  std::string body = "<w:p><w:r><w:t>first</w:t></w:r></w:p>";
  // Filler is added six bytes at a time until the target is reached, overshooting by at most 5,
  // and the closing paragraph takes 37 more, so the 64 spare bytes avoid a reallocation. Text
  // stands at both ends, so a reader that gets through the whole body finds "first" and "last".
  body.reserve(body_bytes + 64);
  while (body.size() < body_bytes) body += "<w:x/>";
  body += "<w:p><w:r><w:t>last</w:t></w:r></w:p>";
  write_docx(path, docx_document(body));
}

}  // namespace velmora::testing
