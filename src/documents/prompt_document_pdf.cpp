#include "documents/prompt_document_pdf.h"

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

std::string utf8_of(const poppler::ustring& text) {
  const poppler::byte_array bytes = text.to_utf8();
  return lossy_utf8(std::string_view(bytes.data(), bytes.size()));
}

}  // namespace

Result<std::string> read_pdf_text(const std::filesystem::path& path) {
  silence_poppler();
  last_diagnostic.clear();
  auto bytes = read_file(path);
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
  if (document->is_locked() || document->is_encrypted()) return fail_message("暂不支持导入已加密的 PDF 文档。");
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
  return text;
}

}  // namespace velmora
