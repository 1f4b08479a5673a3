// Reads arbitrary bytes as the Workbook stream of an XLS (BIFF8 records: globals, shared strings continued over
// CONTINUE records, sheets at the offsets the globals name); nothing may read past a record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/text.h"
#include "documents/prompt_document_xls.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto sheets =
      velmora::read_xls_workbook_stream(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!sheets) return 0;
  const auto text = velmora::workbook_text(*sheets);
  if (text && !velmora::is_valid_utf8(*text)) std::abort();
  return 0;
}
