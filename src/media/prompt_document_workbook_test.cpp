#include "media/prompt_document_workbook.h"

#include <gtest/gtest.h>

#include "support/prompt_document_fixtures.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

using namespace velmora::testing;

TEST(WorkbookCellText, NumbersInTheirShortestPlainForm) {
  const std::pair<double, std::string_view> cases[] = {
      {3.0, "3"},         {0.1, "0.1"},       {-2.5, "-2.5"},        {45292.0, "45292"},
      {45292.75, "45292.75"}, {1e20, "100000000000000000000"}, {1.5e-7, "0.00000015"}, {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(cell_number_text(value), text) << value;
}

TEST(WorkbookCellText, RkNumbersAndErrorCodes) {
  EXPECT_EQ(rk_number_text((42u << 2) | 0x02), "42");
  EXPECT_EQ(rk_number_text((static_cast<std::uint32_t>(-7) << 2) | 0x02), "-7");
  EXPECT_EQ(rk_number_text((1234u << 2) | 0x03), "12.34");
  EXPECT_EQ(rk_number_text(0x3FF00000u), "1");          // the high 30 bits of the double 1.0
  EXPECT_EQ(rk_number_text(0x3FF00000u | 0x01), "0.01");
  EXPECT_EQ(cell_error_text(0x07), "#DIV/0!");
  EXPECT_EQ(cell_error_text(0x2A), "#N/A");
  EXPECT_EQ(cell_error_text(0x0F), "#VALUE!");
}

struct PlacedText {
  std::uint32_t row;
  std::uint32_t column;
  std::string text;
};

// A workbook of sheets given as their cells, each with its own text.
Workbook workbook_of(const std::vector<std::vector<PlacedText>>& sheets) {
  Workbook workbook;
  for (const auto& cells : sheets) {
    Worksheet& sheet = workbook.sheets.emplace_back();
    for (const auto& cell : cells) {
      sheet.cells.push_back({cell.row, cell.column, static_cast<std::uint32_t>(workbook.texts.size())});
      workbook.texts.push_back(cell.text);
    }
  }
  return workbook;
}

TEST(WorkbookText, RowsKeepInnerEmptyCellsAndSheetsAreSeparatedByABlankLine) {
  // Five cells: empty, a, empty, b, empty; the outer ones go and the inner one stays an empty field.
  const auto sheets = workbook_of({{{0, 0, " "}, {0, 1, "a"}, {0, 2, ""}, {0, 3, " b "}, {0, 4, "\t"},
                                    {1, 0, "  "},                     // an all-blank row is skipped
                                    {3, 2, "late"}, {3, 2, "later"},  // the later cell at one place wins
                                    {2, 1, "c"}},                     // cells in any order
                                   {},
                                   {{5, 0, " "}},                     // a sheet without lines is left out
                                   {{0, 0, "x"}}});
  EXPECT_EQ(workbook_text(sheets).value(), "a\t\tb\nc\nlater\n\nx");

  EXPECT_EQ(workbook_text(workbook_of({{{0, 0, "a\xFF"}}})).value(), "a\xEF\xBF\xBD");

  // A cell beyond the largest sheet would ask for billions of tabs before it.
  EXPECT_EQ(workbook_text(workbook_of({{{0, 0, "a"}, {0, kMaxSheetColumns, "b"}}})).error(),
            "a cell lies outside the largest sheet (row 1, column 16385)");
  const auto edge = workbook_of({{{kMaxSheetRows - 1, 0, "a"}, {kMaxSheetRows - 1, kMaxSheetColumns - 1, "b"}}});
  EXPECT_EQ(workbook_text(edge).value(), "a" + std::string(kMaxSheetColumns - 1, '\t') + "b");

  // The bound on the text holds while it grows: one text named by many cells is refused before it is copied.
  Workbook shared = workbook_of({{{0, 0, std::string(1u << 20, 'x')}}});
  for (std::uint32_t row = 1; row < 300; ++row) shared.sheets[0].cells.push_back({row, 0, 0});
  EXPECT_EQ(workbook_text(std::move(shared)).error(), "the workbook's text is too large");
}

// The same cells in every format: text, a shared string, a float, an integer, a boolean, an error, a date (kept
// as its serial number), and formulas whose cached values are a number, a string and a boolean.
constexpr std::string_view kSameCells = "名称\tshared words\t0.1\n42\ttrue\t#DIV/0!\n45292\t3\tsum\tfalse\n\nsecond sheet";

void write_same_xlsx(const std::filesystem::path& path) {
  write_xlsx(path,
             {R"(<row r="1"><c r="A1" t="inlineStr"><is><t>名称</t></is></c><c r="B1" t="s"><v>0</v></c>)"
              R"(<c r="C1"><v>0.1</v></c></row>)"
              R"(<row r="2"><c r="A2"><v>42</v></c><c r="B2" t="b"><v>1</v></c><c r="C2" t="e"><v>#DIV/0!</v></c></row>)"
              R"(<row r="3"><c r="A3" s="1"><v>45292</v></c><c r="B3"><f>1+2</f><v>3</v></c>)"
              R"(<c r="C3" t="str"><f>"s"&amp;"um"</f><v>sum</v></c><c r="D3" t="b"><f>1=2</f><v>0</v></c></row>)",
              R"(<row r="4"><c r="B4" t="s"><v>1</v></c></row>)"},
             {R"(<r><t>shared</t></r><r><t xml:space="preserve"> </t></r><r><t>words</t></r><rPh><t>reading</t></rPh>)",
              "<t>second sheet</t>"});
}

std::string xlsb_cell(std::uint16_t type, std::uint32_t column, const std::string& value) {
  return xlsb_record(type, le32(column) + le32(0) + value);
}
std::string xlsb_row(std::uint32_t row) { return xlsb_record(0, le32(row) + std::string(13, '\0')); }

void write_same_xlsb(const std::filesystem::path& path) {
  const std::string first = xlsb_row(0) + xlsb_cell(6, 0, wide_string(u"名称")) + xlsb_cell(7, 1, le32(0)) +
                            xlsb_cell(5, 2, le_double(0.1)) +
                            xlsb_row(1) + xlsb_cell(2, 0, le32((42u << 2) | 0x02)) + xlsb_cell(4, 1, "\x01") +
                            xlsb_cell(3, 2, "\x07") +
                            xlsb_row(2) + xlsb_cell(5, 0, le_double(45292)) + xlsb_cell(9, 1, le_double(3) + le16(0)) +
                            xlsb_cell(8, 2, wide_string(u"sum") + le16(0)) + xlsb_cell(10, 3, std::string("\0\0\0", 3));
  const std::string second = xlsb_row(3) + xlsb_cell(1, 0, "") + xlsb_cell(7, 1, le32(1));
  write_xlsb(path, {first, second}, {u"shared words", u"second sheet"});
}

std::string biff_cell(std::uint16_t row, std::uint16_t column) { return le16(row) + le16(column) + le16(15); }

void write_same_xls(const std::filesystem::path& path) {
  // The shared string table breaks inside "shared words": the CONTINUE record starts with a new flags byte and
  // carries the rest as UTF-16 while the start was stored one byte per character.
  const std::string sst = le32(2) + le32(2) + le16(12) + std::string(1, '\0') + "shared";
  const std::string rest = std::string(1, '\x01') + le16(' ') + le16('w') + le16('o') + le16('r') + le16('d') + le16('s') +
                           le16(12) + std::string(1, '\0') + "second sheet";
  const std::string globals = biff_record(0x00FC, sst) + biff_record(0x003C, rest);
  const std::string label = le16(2) + std::string(1, '\x01') + le16(0x540D) + le16(0x79F0);  // 名称 as UTF-16
  const auto formula = [](std::uint16_t row, std::uint16_t column, const std::string& value) {
    return biff_record(0x0006, biff_cell(row, column) + value + le16(0) + le32(0) + le16(0));
  };
  const std::string first =
      biff_record(0x0204, biff_cell(0, 0) + label) + biff_record(0x00FD, biff_cell(0, 1) + le32(0)) +
      biff_record(0x0203, biff_cell(0, 2) + le_double(0.1)) +
      biff_record(0x00BD, le16(1) + le16(0) + le16(15) + le32((42u << 2) | 0x02) + le16(1)) +
      biff_record(0x0205, biff_cell(1, 1) + std::string("\x01\x00", 2)) +
      biff_record(0x0205, biff_cell(1, 2) + std::string("\x07\x01", 2)) +
      biff_record(0x027E, biff_cell(2, 0) + le32(static_cast<std::uint32_t>(45292u << 2) | 0x02)) +
      formula(2, 1, le_double(3)) +
      formula(2, 2, std::string("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8)) +
      biff_record(0x0207, le16(3) + std::string(1, '\0') + "sum") +
      formula(2, 3, std::string("\x01\x00\x00\x00\x00\x00\xFF\xFF", 8));
  const std::string second = biff_record(0x00FD, biff_cell(3, 1) + le32(1));
  write_xls(path, globals, {first, second});
}

void write_same_ods(const std::filesystem::path& path) {
  write_ods(path,
            R"(<table:table table:name="A"><table:table-row>)"
            R"(<table:table-cell office:value-type="string"><text:p>名称</text:p></table:table-cell>)"
            R"(<table:table-cell office:value-type="string"><text:p>shared<text:s/>words</text:p></table:table-cell>)"
            R"(<table:table-cell office:value-type="float" office:value="0.1"/></table:table-row>)"
            R"(<table:table-row><table:table-cell office:value-type="float" office:value="42"/>)"
            R"(<table:table-cell office:value-type="boolean" office:boolean-value="true"/>)"
            R"(<table:table-cell><text:p>#DIV/0!</text:p></table:table-cell>)"
            R"(<table:table-cell table:number-columns-repeated="16381"/></table:table-row>)"
            R"(<table:table-row><table:table-cell office:value-type="float" office:value="45292"/>)"
            R"(<table:table-cell table:formula="of:=1+2" office:value-type="float" office:value="3"/>)"
            R"(<table:table-cell office:value-type="string"><text:p>sum</text:p></table:table-cell>)"
            R"(<table:table-cell office:value-type="boolean" office:boolean-value="false"/></table:table-row>)"
            R"(<table:table-row table:number-rows-repeated="1048573"><table:table-cell/></table:table-row>)"
            R"(</table:table><table:table table:name="B"><table:table-row>)"
            R"(<table:table-cell table:number-columns-repeated="2"><text:p>second sheet</text:p></table:table-cell>)"
            R"(</table:table-row></table:table>)");
}

TEST(WorkbookReaders, EveryFormatGivesTheSameCellTexts) {
  TempFolder folder;
  struct Case {
    std::string name;
    void (*write)(const std::filesystem::path&);
    std::string extension;
    std::string expected;
  };
  const std::string same(kSameCells);
  const Case cases[] = {
      {"book.xlsx", write_same_xlsx, "xlsx", same},
      {"book.xlsm", write_same_xlsx, "xlsm", same},
      {"Budget.XLSX", write_same_xlsx, "XLSX", same},
      {"book.xlsb", write_same_xlsb, "xlsb", same},
      {"Book.XlsB", write_same_xlsb, "XlsB", same},
      {"book.xls", write_same_xls, "xls", same},
      {"BOOK.XLS", write_same_xls, "XLS", same},
      // OpenDocument is reached only by trying formats; its second sheet repeats one cell across two columns.
      {"sheet.XLS", write_same_ods, "XLS", std::string(kSameCells.substr(0, kSameCells.size() - 12)) +
                                               "second sheet\tsecond sheet"},
  };
  for (const auto& c : cases) {
    const auto path = folder.path() / c.name;
    c.write(path);
    const auto text = read_workbook_text(path, c.extension);
    ASSERT_TRUE(text) << c.name << ": " << text.error();
    EXPECT_EQ(*text, c.expected) << c.name;
  }
}

TEST(WorkbookReaders, RefusalsNameTheReadersOwnReason) {
  TempFolder folder;
  const auto xlsx = folder.path() / "a.xlsx";
  write_zip(xlsx, {{"xl/workbook.xml", "<workbook><sheets>"}});
  const auto broken_sst = folder.path() / "b.xls";
  write_xls(broken_sst, biff_record(0x00FC, le32(1) + le32(1) + le16(40) + std::string(1, '\0') + "short"), {""});
  const auto encrypted = folder.path() / "c.xls";
  write_xls(encrypted, biff_record(0x002F, std::string(54, '\0')), {""});
  const auto xlsb = folder.path() / "d.xlsb";
  // A record that claims 300 bytes but holds 2.
  write_zip(xlsb, {{"xl/workbook.bin", std::string("\x9C\x01\xAC\x02", 4) + "ab"}});
  const auto upper = folder.path() / "e.XLSX";
  write_zip(upper, {{"other.xml", "<x/>"}});
  const auto not_zip = folder.path() / "f.xlsx";
  std::filesystem::copy_file(encrypted, not_zip);

  const std::pair<std::filesystem::path, std::string_view> cases[] = {
      {xlsx, "xl/workbook.xml: "},
      {broken_sst, "the shared string table is cut short"},
      {encrypted, "the workbook is encrypted"},
      {xlsb, "a record is longer than the part that holds it"},
      {upper, "Cannot detect file format"},
      {not_zip, "not a ZIP archive"},
  };
  for (const auto& [path, reason] : cases) {
    auto extension = path.extension().string().substr(1);
    const auto text = read_workbook_text(path, extension);
    ASSERT_FALSE(text) << path;
    EXPECT_NE(text.error().find(reason), std::string::npos) << path << ": " << text.error();
  }
}

// Files of a few kilobytes that named gigabytes: every reader charges one budget for the whole workbook, at what
// each cell really costs, and refuses as soon as it is passed.
TEST(WorkbookReaders, SmallFilesThatNameHugeWorkbooksAreBounded) {
  TempFolder folder;
  const auto shared_xlsx = folder.path() / "shared.xlsx";
  write_xlsx_one_shared_string_everywhere(shared_xlsx);
  const auto named_often = folder.path() / "named.xlsx";
  write_xlsx_one_sheet_named_often(named_often);
  const auto repeats = folder.path() / "repeats.XLSX";  // an OpenDocument sheet under another name
  write_ods_repeated_cells(repeats);

  const auto shared_xlsb = folder.path() / "shared.xlsb";
  std::string xlsb_cells = xlsb_record(0, le32(0));
  for (std::uint32_t column = 0; column < 1000; ++column) xlsb_cells += xlsb_record(7, le32(column) + le32(0) + le32(0));
  write_xlsb(shared_xlsb, {xlsb_cells}, {std::u16string(1u << 19, u'x')});

  const auto shared_xls = folder.path() / "shared.xls";
  const std::string sst = biff_record(0x00FC, le32(40'000) + le32(1) + le16(8000) + std::string(1, '\0') +
                                                  std::string(8000, 'x'));
  std::string xls_cells;
  for (std::uint16_t row = 0; row < 40'000; ++row) xls_cells += biff_record(0x00FD, le16(row) + le16(0) + le16(0) + le32(0));
  write_xls(shared_xls, sst, {xls_cells});

  std::string once;
  for (int row = 1; row <= 200; ++row) once += (row > 1 ? "\nrow " : "row ") + std::to_string(row);

  struct Case {
    std::filesystem::path path;
    std::string_view extension;
    std::string text_or_reason;
  };
  const Case cases[] = {
      // A shared string is held once and its references charged at the text each will make.
      {shared_xlsx, "xlsx", "the workbook's text is too large"},
      {shared_xlsb, "xlsb", "the workbook's text is too large"},
      {shared_xls, "xls", "the workbook's text is too large"},
      // A worksheet part named by 20,000 sheet entries is read once and shown once.
      {named_often, "xlsx", once},
      // Repeated cells cost their real size across every table together.
      {repeats, "XLSX", "the workbook holds too many cells"},
  };
  for (const auto& c : cases) {
    const auto text = read_workbook_text(c.path, c.extension);
    EXPECT_EQ(text ? *text : text.error(), c.text_or_reason) << c.path;
  }
}

}  // namespace
}  // namespace velmora
