// Reads arbitrary bytes as a DOCX body part; it must give text or a DOCX message, never crash, and its text is
// always valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/text.h"
#include "documents/prompt_document_docx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = velmora::docx_body_text(std::string(reinterpret_cast<const char*>(data), size));
  if (text && !velmora::is_valid_utf8(*text)) std::abort();
  if (!text && !velmora::app_error_text(text.error()).contains("DOCX")) std::abort();
  return 0;
}
