// XLSB workbooks: BIFF12 records in ZIP parts. xl/workbook.bin lists the sheets in workbook order (BrtBundleSh),
// xl/sharedStrings.bin holds the shared strings (BrtSSTItem), and each sheet's cell records follow their row's
// BrtRowHdr. Every record length and every string length is checked against the bytes that hold it.

#include <optional>
#include <set>

#include "media/prompt_document_binary.h"
#include "media/prompt_document_text.h"
#include "media/prompt_document_workbook.h"
#include "media/prompt_document_xml.h"
#include "media/zip_archive.h"

namespace velmora {
namespace {

constexpr std::string_view kWorkbookPart = "xl/workbook.bin";

enum RecordType : std::uint16_t {
  kRowHeader = 0,
  kCellBlank = 1,
  kCellRk = 2,
  kCellError = 3,
  kCellBool = 4,
  kCellReal = 5,
  kCellString = 6,
  kCellSharedString = 7,
  kFormulaString = 8,
  kFormulaNumber = 9,
  kFormulaBool = 10,
  kFormulaError = 11,
  kSharedStringItem = 19,
  kCellRichString = 62,
  kSheetBundle = 156,
};

struct Record {
  std::uint16_t type = 0;
  std::string_view body;
};

// The records of a part, one at a time. A record's type is one or two bytes and its size one to four, seven bits
// to a byte, the high bit saying another byte follows.
class RecordReader {
 public:
  explicit RecordReader(std::string_view bytes) : cursor_(bytes) {}

  // The next record; nothing at the end of the part; a failure when a record is cut short.
  WorkbookResult<std::optional<Record>> next() {
    if (cursor_.left() == 0) return std::nullopt;
    const auto type = variable(2);
    const auto size = variable(4);
    if (!type || !size) return std::unexpected("a record header is damaged");
    if (*size > cursor_.left()) return std::unexpected("a record is longer than the part that holds it");
    return Record{static_cast<std::uint16_t>(*type), cursor_.take(*size)};
  }

 private:
  std::optional<std::uint32_t> variable(int max_bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < max_bytes; ++i) {
      if (cursor_.left() == 0) return std::nullopt;
      const std::uint8_t byte = cursor_.u8();
      value |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * i);
      if (!(byte & 0x80)) return value;
    }
    return std::nullopt;
  }

  ByteCursor cursor_;
};

// An XLWideString: a 32-bit count of UTF-16 units, then the units. A count of 0xFFFFFFFF is the null string.
std::string wide_string(ByteCursor& cursor) {
  const std::uint32_t units = cursor.u32();
  if (units == 0xFFFF'FFFFu) return {};
  return utf16_to_utf8(cursor.take(std::uint64_t{units} * 2), ByteOrder::LittleEndian);
}

WorkbookResult<SharedStrings> read_shared_strings(const ZipReader& zip, std::string_view name,
                                                  WorkbookBuilder& builder) {
  const std::string bytes = VL_WORKBOOK_TRY(read_workbook_part(zip, name));
  SharedStrings strings{static_cast<std::uint32_t>(builder.text_count()), 0};
  RecordReader records(bytes);
  while (auto record = VL_WORKBOOK_TRY(records.next())) {
    if (record->type != kSharedStringItem) continue;
    ByteCursor cursor(record->body);
    cursor.skip(1);  // whether runs and phonetic text follow the string; only the string is text
    std::string text = wide_string(cursor);
    if (cursor.failed()) return std::unexpected("a shared string is longer than its record");
    VL_WORKBOOK_TRY(builder.add_text(std::move(text)));
    ++strings.count;
  }
  return strings;
}

WorkbookResult<void> read_sheet(const ZipReader& zip, std::string_view name, const SharedStrings& shared,
                                WorkbookBuilder& builder) {
  const std::string bytes = VL_WORKBOOK_TRY(read_workbook_part(zip, name));
  VL_WORKBOOK_TRY(builder.begin_sheet());
  std::uint32_t row = 0;
  RecordReader records(bytes);
  while (auto record = VL_WORKBOOK_TRY(records.next())) {
    ByteCursor cursor(record->body);
    if (record->type == kRowHeader) {
      row = cursor.u32();
      if (cursor.failed()) return std::unexpected("a row header is cut short");
      continue;
    }
    if (record->type > kFormulaError && record->type != kCellRichString) continue;
    // Every cell starts with its column and its style and flags (four bytes).
    const std::uint32_t column = cursor.u32();
    cursor.skip(4);
    std::string text;
    std::optional<std::uint32_t> shared_text;
    switch (record->type) {
      case kCellBlank: break;
      case kCellRk: text = rk_number_text(cursor.u32()); break;
      case kCellError:
      case kFormulaError: text = cell_error_text(cursor.u8()); break;
      case kCellBool:
      case kFormulaBool: text = cursor.u8() ? "true" : "false"; break;
      case kCellReal:
      case kFormulaNumber: text = cell_number_text(cursor.f64()); break;
      case kCellString:
      case kFormulaString: text = wide_string(cursor); break;
      case kCellRichString:
        cursor.skip(1);
        text = wide_string(cursor);
        break;
      case kCellSharedString: {
        const std::uint32_t index = cursor.u32();
        if (!cursor.failed() && index >= shared.count) {
          return std::unexpected("a cell names the shared string " + std::to_string(index) + ", which does not exist");
        }
        shared_text = shared.first + index;
        break;
      }
      default: break;
    }
    if (cursor.failed()) return std::unexpected("a cell record is cut short");
    if (shared_text) VL_WORKBOOK_TRY(builder.add_cell(row, column, *shared_text));
    else if (!text.empty()) VL_WORKBOOK_TRY(builder.add_cell(row, column, VL_WORKBOOK_TRY(builder.add_text(std::move(text)))));
  }
  return {};
}

}  // namespace

WorkbookResult<Workbook> read_xlsb_sheets(std::string bytes) {
  auto zip = ZipReader::from_bytes(std::move(bytes));
  if (!zip) return std::unexpected(zip.error().reason);
  const std::string workbook = VL_WORKBOOK_TRY(read_workbook_part(*zip, kWorkbookPart));
  const auto relationships = VL_WORKBOOK_TRY(read_part_relationships(*zip, kWorkbookPart));

  WorkbookBuilder builder;
  SharedStrings shared;
  for (const auto& [id, relationship] : relationships) {
    if (relationship.type.ends_with("/sharedStrings") && find_zip_entry(*zip, relationship.part)) {
      shared = VL_WORKBOOK_TRY(read_shared_strings(*zip, relationship.part, builder));
    }
  }

  // A worksheet part is read once, at the first sheet entry naming it; later entries naming it again add nothing.
  std::set<std::string, std::less<>> parts_read;
  RecordReader records(workbook);
  while (auto record = VL_WORKBOOK_TRY(records.next())) {
    if (record->type != kSheetBundle) continue;
    ByteCursor cursor(record->body);
    cursor.skip(8);  // visibility and tab id
    const std::string id = wide_string(cursor);
    if (cursor.failed()) return std::unexpected("a sheet entry of the workbook is cut short");
    const auto relationship = relationships.find(id);
    if (relationship == relationships.end() || !relationship->second.type.ends_with("/worksheet")) continue;
    if (!parts_read.insert(relationship->second.part).second) continue;
    VL_WORKBOOK_TRY(read_sheet(*zip, relationship->second.part, shared, builder));
  }
  return std::move(builder).finish();
}

}  // namespace velmora
