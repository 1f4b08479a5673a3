// Reads arbitrary bytes as an XLSX worksheet (up to the first NUL) and its shared strings (after it), packed
// with a fixed workbook; whatever reads must make valid UTF-8 text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/text.h"
#include "documents/prompt_document_xlsx.h"
#include "stored_zip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto split = input.find('\0');
  const std::string sheet = input.substr(0, split);
  const std::string strings = split == std::string::npos ? std::string() : input.substr(split + 1);
  const std::string workbook =
      R"(<workbook xmlns:r="r"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)";
  const std::string rels =
      R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
      R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/></Relationships>)";
  const auto sheets = velmora::read_xlsx_sheets(velmora::fuzzing::stored_zip({{"xl/workbook.xml", workbook},
                                                                             {"xl/_rels/workbook.xml.rels", rels},
                                                                             {"xl/sharedStrings.xml", strings},
                                                                             {"xl/worksheets/sheet1.xml", sheet}}));
  if (!sheets) return 0;
  const auto text = velmora::workbook_text(*sheets);
  if (text && !velmora::is_valid_utf8(*text)) std::abort();
  return 0;
}
