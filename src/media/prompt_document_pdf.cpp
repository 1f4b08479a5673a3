#include "media/prompt_document_pdf.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <memory>
#include <mutex>

#include "core/fs.h"
#include "core/text.h"

namespace velmora {
namespace {

// Poppler reports through one process-wide function. Its diagnostics stay off standard error; the last one of
// the current thread's read is kept as the description of a document that cannot be opened.
thread_local std::string last_diagnostic;

void keep_diagnostic(const std::string& message, void*) { last_diagnostic = message; }

void silence_poppler() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function(keep_diagnostic, nullptr); });
}

// Whether `span` holds the key /Encrypt (and not a longer name such as /EncryptMetadata).
bool holds_encrypt_key(std::string_view span) {
  constexpr std::string_view key = "/Encrypt";
  for (std::size_t at = span.find(key); at != std::string_view::npos; at = span.find(key, at + key.size())) {
    const std::size_t after = at + key.size();
    if (after == span.size()) return true;
    const char next = span[after];
    const bool name_goes_on = (next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z') || next == '_' || next == '#';
    if (!name_goes_on) return true;
  }
  return false;
}

// Whether a trailer names an encryption dictionary: a classic trailer (from "trailer" to "startxref") or the
// dictionary of a cross-reference stream (from its "obj" to its "stream"). Poppler treats an encryption
// dictionary it cannot use (an unknown version, say) as no encryption at all and reads on, which would pass
// scrambled or protected text into the prompt; asking the file itself lets such a document be refused.
bool trailer_names_encryption(std::string_view pdf) {
  for (std::size_t at = pdf.find("trailer"); at != std::string_view::npos; at = pdf.find("trailer", at + 1)) {
    const std::size_t end = pdf.find("startxref", at);
    if (holds_encrypt_key(pdf.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at))) return true;
  }
  for (std::size_t at = pdf.find("/XRef"); at != std::string_view::npos; at = pdf.find("/XRef", at + 1)) {
    const std::size_t begin = pdf.rfind("obj", at);
    const std::size_t end = pdf.find("stream", at);
    const std::size_t from = begin == std::string_view::npos ? 0 : begin;
    if (holds_encrypt_key(pdf.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from))) {
      return true;
    }
  }
  return false;
}

std::string utf8_of(const poppler::ustring& text) {
  const poppler::byte_array bytes = text.to_utf8();
  return lossy_utf8(std::string_view(bytes.data(), bytes.size()));
}

}  // namespace

Result<std::string> read_pdf_text(const std::filesystem::path& path) {
  silence_poppler();
  last_diagnostic.clear();
  auto bytes = read_file(path, kMaxPdfBytes);
  if (!bytes) return fail_message("无法打开 PDF 文档：" + app_error_text(bytes.error()));
  if (bytes->size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return fail_message("无法打开 PDF 文档：the file is too large");
  }
  std::unique_ptr<poppler::document> document(
      poppler::document::load_from_raw_data(bytes->data(), static_cast<int>(bytes->size())));
  if (!document) {
    return fail_message("无法打开 PDF 文档：" +
                        (last_diagnostic.empty() ? std::string("the file is not a readable PDF document")
                                                 : lossy_utf8(last_diagnostic)));
  }
  // A document that needs a password opens locked; one with an empty user password opens but is still encrypted.
  if (document->is_locked() || document->is_encrypted() || trailer_names_encryption(*bytes)) {
    return fail_message("暂不支持导入已加密的 PDF 文档。");
  }
  const int pages = document->pages();
  if (pages > kMaxPdfPages) {
    return fail_message("PDF 页数超过 " + std::to_string(kMaxPdfPages) + " 页限制，请拆分后再导入。");
  }
  std::string text;
  for (int index = 0; index < pages; ++index) {
    std::unique_ptr<poppler::page> page(document->create_page(index));
    if (!page) return fail_message("无法识别 PDF 中的文字：page " + std::to_string(index + 1) + " cannot be read");
    if (index > 0) text += '\n';
    text += utf8_of(page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout));
  }
  return without_direction_controls(text);
}

std::string without_direction_controls(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    // U+202A–U+202E are E2 80 AA–AE in UTF-8.
    if (text.substr(at, 2) == "\xE2\x80" && at + 2 < text.size()) {
      const auto last = static_cast<unsigned char>(text[at + 2]);
      if (last >= 0xAA && last <= 0xAE) {
        at += 2;
        continue;
      }
    }
    kept += text[at];
  }
  return kept;
}

}  // namespace velmora
