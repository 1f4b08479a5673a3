// XLS workbooks: BIFF8 records in the Workbook stream of an OLE compound document (read with libgsf). The
// globals give the sheets in workbook order (BOUNDSHEET8) and the shared strings (SST, continued in CONTINUE
// records); each worksheet's substream gives its cells. An encrypted workbook (FILEPASS) is refused.

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

#include "media/prompt_document_binary.h"
#include "media/prompt_document_text.h"
#include "media/prompt_document_workbook.h"

namespace velmora {
namespace {

// The type numbers as stored in the stream. Records of types not listed here are passed over.
enum RecordType : std::uint16_t {
  kFormula = 0x0006,
  kEof = 0x000A,
  kFilePass = 0x002F,
  kContinue = 0x003C,
  kBoundSheet = 0x0085,
  kMulRk = 0x00BD,
  kRichString = 0x00D6,
  kSst = 0x00FC,
  kLabelSst = 0x00FD,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kString = 0x0207,
  kRk = 0x027E,
  kBof = 0x0809,
};

// The body is a view into the stream, which must outlive the record.
struct Record {
  std::uint16_t type = 0;
  std::string_view body;
};

// The records of the stream from `offset` on, each a type, a 16-bit length and that many bytes.
class RecordReader {
 public:
  RecordReader(std::string_view stream, std::size_t offset) : cursor_(stream) { cursor_.skip(offset); }

  // Gives nullopt at a clean end of the stream and an error when a header or body is cut off; the
  // one check after the three reads covers both.
  WorkbookResult<std::optional<Record>> next() {
    if (cursor_.left() == 0) return std::nullopt;
    const std::uint16_t type = cursor_.u16();
    const std::uint16_t length = cursor_.u16();
    const std::string_view body = cursor_.take(length);
    if (cursor_.failed()) return std::unexpected("a record is longer than the workbook stream");
    return Record{type, body};
  }

  // The next record when it has that type (a STRING after a FORMULA), consumed; otherwise nothing is consumed.
  std::optional<Record> next_if(std::uint16_t type) {
    // Reads ahead on a copy and stores it back only on a match. A cut-off record counts as no
    // match and stays in place, so the following next() reports it.
    ByteCursor ahead = cursor_;
    if (ahead.left() < 4 || ahead.u16() != type) return std::nullopt;
    const std::uint16_t length = ahead.u16();
    const std::string_view body = ahead.take(length);
    if (ahead.failed()) return std::nullopt;
    cursor_ = ahead;
    return Record{type, body};
  }

 private:
  ByteCursor cursor_;
};

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // A Latin-1 byte is its own code point, so 0xE9 becomes the two bytes C3 A9. Without the cast,
  // bytes from 0x80 up would be negative where char is signed.
  for (const char c : bytes) append_utf8(out, static_cast<unsigned char>(c));
  return out;
}

// The characters of a string: one byte each (the high bytes all zero) or UTF-16.
std::string characters(ByteCursor& cursor, std::uint64_t count, bool two_bytes) {
  // The count is in UTF-16 units, so 5 of them take 10 bytes.
  return two_bytes ? utf16_to_utf8(cursor.take(count * 2), ByteOrder::LittleEndian)
                   : latin1_to_utf8(cursor.take(count));
}

// An XLUnicodeString in one record: a 16-bit character count, flags, the characters (runs and phonetic data
// after them are not text).
std::string unicode_string(ByteCursor& cursor) {
  const std::uint16_t count = cursor.u16();
  const std::uint8_t flags = cursor.u8();
  // A string that is cut off is not reported here; the label cells in read_sheet find out by
  // asking the cursor.
  return characters(cursor, count, flags & 0x01);
}

// The SST record and its CONTINUE records as one sequence of segments. A string's characters may go on in the
// next segment, which then begins with a new flags byte saying whether they are one or two bytes each; any other
// field simply goes on.
class SegmentedReader {
 public:
  explicit SegmentedReader(std::vector<std::string_view> segments) : segments_(std::move(segments)) {}

  // Also moves on past used-up segments, so that the next byte of an ordinary field is taken from
  // the following one.
  bool at_end() {
    while (index_ < segments_.size() && cursor().left() == 0) ++index_;
    return index_ >= segments_.size();
  }

  // Reads the counts, then the characters segment by segment, then skips the formatting runs and
  // phonetic data. With 12 characters of which 6 lie in the first segment, the first pass takes 6,
  // the next reads the new segment's flags byte and the third takes the other 6 in the width that
  // byte gives.
  WorkbookResult<std::string> string() {
    const std::uint16_t count = number(2);
    const std::uint8_t flags = static_cast<std::uint8_t>(number(1));
    bool two_bytes = flags & 0x01;
    // These two sizes stand before the characters, but the data they measure comes after them.
    const std::uint64_t runs = (flags & 0x08) ? number(2) : 0;
    const std::uint64_t phonetic = (flags & 0x04) ? number(4) : 0;
    if (failed_) return std::unexpected("the shared string table is cut short");
    std::string text;
    std::uint64_t left = count;
    while (left > 0) {
      // The end of the segment is tested directly because at_end() would step into the next one
      // without consuming its flags byte, which would then be read as text.
      if (cursor().left() == 0) {
        if (++index_ >= segments_.size()) return std::unexpected("the shared string table is cut short");
        two_bytes = cursor().u8() & 0x01;
        continue;
      }
      // Takes only whole characters: 5 bytes left hold two of two bytes each.
      const std::uint64_t fitting = std::min<std::uint64_t>(left, cursor().left() / (two_bytes ? 2 : 1));
      // A lone byte of a two-byte character would otherwise keep the loop running without
      // progress.
      if (fitting == 0) return std::unexpected("a shared string is split inside a character");
      text += characters(cursor(), fitting, two_bytes);
      left -= fitting;
    }
    // Each run takes four bytes. The sum is made in 64 bits, so a large phonetic size cannot wrap.
    skip(runs * 4 + phonetic);
    if (failed_) return std::unexpected("the shared string table is cut short");
    return text;
  }

  // Little-endian, one byte at a time, so a number may straddle two segments. Past the end the
  // missing bytes read as zero and failed_ is set.
  std::uint32_t number(int width) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) value |= static_cast<std::uint32_t>(byte()) << (8 * i);
    return value;
  }

 private:
  ByteCursor& cursor() {
    // Cursors are made on first use and kept, so each segment remembers its position. Adding just
    // one is enough because index_ moves by single steps and each segment is visited before it is
    // left. The index must be below the number of segments.
    if (cursors_.size() <= index_) cursors_.emplace_back(segments_[index_]);
    return cursors_[index_];
  }

  std::uint8_t byte() {
    if (at_end()) {
      failed_ = true;
      return 0;
    }
    return cursor().u8();
  }

  void skip(std::uint64_t count) {
    while (count > 0 && !at_end()) {
      const std::uint64_t here = std::min<std::uint64_t>(count, cursor().left());
      cursor().skip(here);
      count -= here;
    }
    // Running out of segments with bytes still to skip means the table is cut short.
    if (count > 0) failed_ = true;
  }

  std::vector<std::string_view> segments_;
  std::vector<ByteCursor> cursors_;
  std::size_t index_ = 0;
  // Once set it stays set, so string() can read several fields and check once.
  bool failed_ = false;
};

WorkbookResult<SharedStrings> read_shared_strings(std::vector<std::string_view> segments, WorkbookBuilder& builder) {
  SegmentedReader reader(std::move(segments));
  reader.number(4);  // the number of references to the table
  const std::uint32_t unique = reader.number(4);
  // The strings go into the builder one after another from this index on, so a cell's shared
  // string i is the text first + i.
  SharedStrings strings{static_cast<std::uint32_t>(builder.text_count()), 0};
  // The count from the file is only an upper limit. If it says 5 and the data ends cleanly after
  // 3, count becomes 3, and nothing is reserved on the strength of the larger number.
  for (std::uint32_t i = 0; i < unique && !reader.at_end(); ++i) {
    VL_WORKBOOK_TRY(builder.add_text(VL_WORKBOOK_TRY(reader.string())));
    ++strings.count;
  }
  return strings;
}

struct SheetEntry {
  std::uint32_t offset = 0;
  // Entries of other kinds, such as charts, stay in the list because their offsets mark where the
  // sheet before them ends.
  bool worksheet = false;
};

struct Globals {
  SharedStrings shared;
  std::vector<SheetEntry> sheets;
};

// Reads the leading substream up to its EOF. The sheet offsets and shared strings it collects are
// needed before any sheet can be read.
WorkbookResult<Globals> read_globals(std::string_view stream, WorkbookBuilder& builder) {
  Globals globals;
  RecordReader records(stream, 0);
  const auto first = VL_WORKBOOK_TRY(records.next());
  // The body length is tested before the version is read from it.
  if (!first || first->type != kBof || first->body.size() < 2 || ByteCursor(first->body).u16() != 0x0600) {
    return std::unexpected("only BIFF8 workbooks (Excel 97 and later) are supported");
  }
  while (auto record = VL_WORKBOOK_TRY(records.next())) {
    if (record->type == kEof) break;
    // The records that follow FILEPASS are encrypted, so reading stops before any is taken for
    // data.
    if (record->type == kFilePass) return std::unexpected("the workbook is encrypted");
    if (record->type == kBoundSheet) {
      ByteCursor cursor(record->body);
      SheetEntry entry;
      entry.offset = cursor.u32();
      cursor.skip(1);  // visibility
      entry.worksheet = cursor.u8() == 0x00;
      if (cursor.failed()) return std::unexpected("a sheet entry of the workbook is cut short");
      globals.sheets.push_back(entry);
    } else if (record->type == kSst) {
      // The CONTINUE records are consumed here together with their SST; the first record of
      // another type is left for the outer loop.
      std::vector<std::string_view> segments{record->body};
      while (auto more = records.next_if(kContinue)) segments.push_back(more->body);
      globals.shared = VL_WORKBOOK_TRY(read_shared_strings(std::move(segments), builder));
    }
  }
  return globals;
}

// The cached value of a FORMULA record: a number, or (marked by 0xFFFF in its last two bytes) a string that
// follows in a STRING record, a boolean, an error or the empty string.
std::string formula_value(std::string_view value, RecordReader& records) {
  ByteCursor cursor(value);
  // The value must be 8 bytes long, which the caller ensures. These two are the top bytes of a
  // little-endian double, and with both at 0xFF it would be a NaN, so no ordinary number is
  // mistaken for a marker. The bytes 01 00 00 00 00 00 FF FF give kind 1 and detail 0, hence
  // "false".
  if (static_cast<unsigned char>(value[6]) != 0xFF || static_cast<unsigned char>(value[7]) != 0xFF) {
    return cell_number_text(cursor.f64());
  }
  const std::uint8_t kind = cursor.u8();
  cursor.skip(1);
  const std::uint8_t detail = cursor.u8();
  switch (kind) {
    case 0x00: {
      // Taking the STRING record here moves the caller's reader past it. Without one the value is
      // empty and no cell is made.
      const auto string = records.next_if(kString);
      if (!string) return {};
      ByteCursor string_cursor(string->body);
      return unicode_string(string_cursor);
    }
    case 0x01: return detail ? "true" : "false";
    case 0x02: return cell_error_text(detail);
    default: return {};
  }
}

WorkbookResult<void> read_sheet(std::string_view stream, std::uint32_t offset, const SharedStrings& shared,
                                WorkbookBuilder& builder) {
  if (offset >= stream.size()) return std::unexpected("a sheet lies outside the workbook stream");
  // Opened even when the sheet turns out to have no cells; otherwise add_cell would put this
  // sheet's cells into the previous one.
  VL_WORKBOOK_TRY(builder.begin_sheet());
  RecordReader records(stream, offset);
  const auto add = [&](std::uint16_t row, std::uint16_t column, std::string text) -> WorkbookResult<void> {
    // Returns before add_text, so an empty value does not take up a text.
    if (text.empty()) return {};
    return builder.add_cell(row, column, VL_WORKBOOK_TRY(builder.add_text(std::move(text))));
  };
  int depth = 0;  // charts embedded in a sheet bring their own BOF and EOF
  while (auto record = VL_WORKBOOK_TRY(records.next())) {
    if (record->type == kBof) {
      ++depth;
      continue;
    }
    if (record->type == kEof) {
      // The sheet's own BOF makes the depth 1 and a chart's makes it 2; the chart's EOF brings it
      // back to 1 and the sheet's own ends the loop. An EOF before any BOF ends it too.
      if (--depth <= 0) break;
      continue;
    }
    if (depth != 1) continue;
    ByteCursor cursor(record->body);
    switch (record->type) {
      case kLabelSst: {
        // Declarators are initialised from left to right, so the row is read before the column.
        const std::uint16_t row = cursor.u16(), column = cursor.u16();
        cursor.skip(2);
        const std::uint32_t index = cursor.u32();
        // Leaves the switch for the check after it, which turns a failed cursor into an error.
        if (cursor.failed()) break;
        // Past the table's count, the sum below could name a text that belongs to some other cell.
        if (index >= shared.count) {
          return std::unexpected("a cell names the shared string " + std::to_string(index) + ", which does not exist");
        }
        // The text is already held, so the cell goes straight to the builder and no copy is made.
        VL_WORKBOOK_TRY(builder.add_cell(row, column, shared.first + index));
        continue;
      }
      case kLabel:
      case kRichString: {
        const std::uint16_t row = cursor.u16(), column = cursor.u16();
        cursor.skip(2);
        std::string text = unicode_string(cursor);
        if (!cursor.failed()) VL_WORKBOOK_TRY(add(row, column, std::move(text)));
        break;
      }
      case kNumber: {
        const std::uint16_t row = cursor.u16(), column = cursor.u16();
        cursor.skip(2);
        const double value = cursor.f64();
        if (!cursor.failed()) VL_WORKBOOK_TRY(add(row, column, cell_number_text(value)));
        break;
      }
      case kRk: {
        const std::uint16_t row = cursor.u16(), column = cursor.u16();
        cursor.skip(2);
        const std::uint32_t rk = cursor.u32();
        if (!cursor.failed()) VL_WORKBOOK_TRY(add(row, column, rk_number_text(rk)));
        break;
      }
      case kMulRk: {
        const std::uint16_t row = cursor.u16(), first = cursor.u16();
        // A body of 4 or 5 bytes still yields a row and a column, but subtracting 6 from its size
        // would wrap to a huge count. Such a record adds no cells.
        if (cursor.failed() || record->body.size() < 6) break;
        // The fixed 6 bytes are the row, the first column and a last-column field at the end; each
        // cell between them has 2 bytes of format and 4 of value. A 24-byte body therefore holds 3
        // cells.
        const std::size_t count = (record->body.size() - 6) / 6;
        for (std::size_t i = 0; i < count; ++i) {
          cursor.skip(2);
          VL_WORKBOOK_TRY(add(row, static_cast<std::uint16_t>(first + i), rk_number_text(cursor.u32())));
        }
        break;
      }
      case kBoolErr: {
        const std::uint16_t row = cursor.u16(), column = cursor.u16();
        cursor.skip(2);
        const std::uint8_t value = cursor.u8(), is_error = cursor.u8();
        // The second byte says how to read the first: 07 01 is the error "#DIV/0!", while 01 00 is
        // the boolean "true".
        if (!cursor.failed()) VL_WORKBOOK_TRY(add(row, column, is_error ? cell_error_text(value) : value ? "true" : "false"));
        break;
      }
      case kFormula: {
        const std::uint16_t row = cursor.u16(), column = cursor.u16();
        cursor.skip(2);
        const std::string_view value = cursor.take(8);
        // formula_value indexes into the 8 bytes and may consume the next record, so it is called
        // only after they were read in full.
        if (!cursor.failed()) VL_WORKBOOK_TRY(add(row, column, formula_value(value, records)));
        break;
      }
      default: continue;
    }
    if (cursor.failed()) return std::unexpected("a cell record is cut short");
  }
  return {};
}

// Drops one reference when the pointer goes out of scope. unique_ptr does not call its deleter for
// null, so a failed constructor needs no special case.
struct GObjectRelease {
  void operator()(void* object) const { g_object_unref(object); }
};
template <class T>
using GObjectPointer = std::unique_ptr<T, GObjectRelease>;

// The Workbook stream of the compound document, held to kMaxWorkbookPartBytes.
WorkbookResult<std::string> workbook_stream(const std::string& bytes) {
  static std::once_flag initialised;
  // Initialises libgsf once per process, even when several threads read workbooks at the same
  // time.
  std::call_once(initialised, [] { gsf_init(); });
  // FALSE leaves the buffer with the caller, so the bytes must stay alive while these objects do.
  // They are released in reverse order: stream, container, input.
  GObjectPointer<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()),
                                                      static_cast<gsf_off_t>(bytes.size()), FALSE));
  GError* error = nullptr;
  GObjectPointer<GsfInfile> container(gsf_infile_msole_new(input.get(), &error));
  if (!container) {
    // The message is copied before the error that owns it is freed.
    std::string reason = error && error->message ? error->message : "not an OLE compound document";
    if (error) g_error_free(error);
    return std::unexpected(std::move(reason));
  }
  GObjectPointer<GsfInput> stream(gsf_infile_child_by_name(container.get(), "Workbook"));
  if (!stream) return std::unexpected("the compound document holds no Workbook stream");
  const gsf_off_t size = gsf_input_size(stream.get());
  // The size comes from the file, so it is checked before a buffer of that size is allocated.
  if (size < 0 || static_cast<std::uint64_t>(size) > kMaxWorkbookPartBytes) {
    return std::unexpected("the Workbook stream is too large");
  }
  std::string content(static_cast<std::size_t>(size), '\0');
  // An empty stream is not read and gives an empty string, which read_globals then refuses for
  // want of a BOF record.
  if (size > 0 && !gsf_input_read(stream.get(), static_cast<std::size_t>(size), reinterpret_cast<guint8*>(content.data()))) {
    return std::unexpected("the Workbook stream cannot be read");
  }
  return content;
}

}  // namespace

WorkbookResult<Workbook> read_xls_sheets(const std::string& bytes) {
  return read_xls_workbook_stream(VL_WORKBOOK_TRY(workbook_stream(bytes)));
}

WorkbookResult<Workbook> read_xls_workbook_stream(std::string_view stream) {
  WorkbookBuilder builder;
  const Globals globals = VL_WORKBOOK_TRY(read_globals(stream, builder));
  // A sheet's records end where the next sheet begins, so no byte of the stream is read twice however many
  // sheets the globals list.
  std::vector<std::uint32_t> starts;
  for (const SheetEntry& entry : globals.sheets) starts.push_back(entry.offset);
  std::ranges::sort(starts);
  // Two entries with one offset would get the same range, and its cells would be read twice.
  if (std::ranges::adjacent_find(starts) != starts.end()) return std::unexpected("two sheets start at one place");
  // Goes through the entries in the order of the globals, not of the sorted offsets, so the sheets
  // appear in workbook order.
  for (const SheetEntry& entry : globals.sheets) {
    if (!entry.worksheet) continue;
    // Finds the first start beyond this one. With starts 100, 500 and 900 in a stream of 1200
    // bytes, the sheet at 500 ends at 900 and the one at 900 ends at 1200.
    const auto next = std::ranges::upper_bound(starts, entry.offset);
    const std::size_t end = next == starts.end() ? stream.size() : std::min<std::size_t>(*next, stream.size());
    // Only the end is cut off, because the entry's offset counts from the start of the stream.
    VL_WORKBOOK_TRY(read_sheet(stream.substr(0, end), entry.offset, globals.shared, builder));
  }
  return std::move(builder).finish();
}

}  // namespace velmora
