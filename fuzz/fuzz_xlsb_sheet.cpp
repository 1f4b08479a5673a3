// Reads arbitrary bytes as the BIFF12 records of an XLSB worksheet (up to the first "\xFF\xFF\xFF") and its shared
// strings part (after it), packed with a fixed workbook; every length is checked, so nothing reads past a record.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/text.h"
#include "documents/prompt_document_xlsb.h"
#include "stored_zip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velmora::fuzzing::le32;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto split = input.find("\xFF\xFF\xFF");
  const std::string sheet = input.substr(0, split);
  const std::string strings = split == std::string::npos ? std::string() : input.substr(split + 3);
  // BrtBundleSh naming relationship rId1: type 156 as two bytes, then its size.
  const std::string body = le32(0) + le32(1) + le32(4) + std::string("r\0I\0d\0" "1\0", 8) + le32(1) + std::string("S\0", 2);
  const std::string workbook = std::string("\x9C\x01", 2) + static_cast<char>(body.size()) + body;
  const std::string rels =
      R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.bin"/>)"
      R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.bin"/></Relationships>)";
  const auto sheets = velmora::read_xlsb_sheets(velmora::fuzzing::stored_zip({{"xl/workbook.bin", workbook},
                                                                             {"xl/_rels/workbook.bin.rels", rels},
                                                                             {"xl/sharedStrings.bin", strings},
                                                                             {"xl/worksheets/sheet1.bin", sheet}}));
  if (!sheets) return 0;
  const auto text = velmora::workbook_text(*sheets);
  if (text && !velmora::is_valid_utf8(*text)) std::abort();
  return 0;
}
