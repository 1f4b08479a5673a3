/*
 * Turns a list of document paths into one prompt text, taking the files strictly in order. Each
 * path goes through a metadata check, a format lookup by extension and an extractor; the text then
 * has its line ends unified, is trimmed and is appended to the shared result. The character budget
 * is measured on the text already held, and one truncation flag is carried through the appends. An
 * error returns at once and drops what was gathered so far.
 */
#include "documents/prompt_documents.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "core/fs.h"
#include "core/text.h"
#include "media/file_names.h"
#include "documents/prompt_document_docx.h"
#include "documents/prompt_document_pdf.h"
#include "documents/prompt_document_text.h"
#include "documents/prompt_document_spreadsheet.h"

namespace velmora {
namespace {

enum class DocumentFormat { Text, Docx, Pdf, Workbook };

struct FormatOfExtension {
  std::string_view extension;
  DocumentFormat format;
};

// Extensions stand here in lower case and without a dot, because the lookup lowers the file's
// extension before comparing.
constexpr std::array<FormatOfExtension, 7> kFormats{{
    {"txt", DocumentFormat::Text},
    {"docx", DocumentFormat::Docx},
    {"pdf", DocumentFormat::Pdf},
    {"xls", DocumentFormat::Workbook},
    {"xlsx", DocumentFormat::Workbook},
    {"xlsm", DocumentFormat::Workbook},
    {"xlsb", DocumentFormat::Workbook},
}};

// The path's file name as text, or `fallback` when it has none or it is not valid UTF-8.
std::string file_name_or(std::string_view path, std::string_view fallback) {
  const auto name = path_file_name(path);
  return std::string(name && is_valid_utf8(*name) ? *name : fallback);
}

// stat follows symbolic links, so a link to a regular file is judged by its target's kind and
// size.
Result<struct stat> metadata(const std::string& path) {
  const auto system = VL_TRY(path_for_system(path));
  struct stat info {};
  if (::stat(system.c_str(), &info) != 0) return fail(file_error(std::error_code(errno, std::system_category())));
  return info;
}

Result<std::string> extract_text(const std::filesystem::path& path, DocumentFormat format, std::string_view extension) {
  switch (format) {
    case DocumentFormat::Text:
      // The byte limit is handed to the read as well, since the size seen by stat may be out of
      // date by then.
      return decode_plain_text(VL_TRY(read_file(path, kMaxPromptDocumentBytes)));
    case DocumentFormat::Docx:
      return read_docx_text(path);
    case DocumentFormat::Pdf:
      return read_pdf_text(path);
    case DocumentFormat::Workbook: {
      auto text = read_workbook_text(path, extension);
      if (!text) return fail_message("无法解析 Excel 文档：" + text.error());
      return std::move(*text);
    }
  }
  return fail_message("无法解析 Excel 文档：Cannot detect file format");
}

// CRLF and a lone CR each become one LF: "a\r\nb\rc" gives "a\nb\nc". The result is never longer
// than the input, so the reservation is enough.
std::string normalise_line_ends(std::string_view text) {
  std::string normalised;
  normalised.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\r') {
      normalised += text[at];
    } else {
      normalised += '\n';
      if (at + 1 < text.size() && text[at + 1] == '\n') ++at;
    }
  }
  return normalised;
}

}  // namespace

// With 99,999 code points held, a "\n\n" has room for one: a single "\n" is added and the flag is
// set. A buffer already full takes nothing.
void append_prompt_text(std::string& buffer, std::string_view text, Truncation& truncated) {
  const std::size_t held = code_point_count(buffer);
  if (held >= kMaxPromptDocumentCharacters) {
    truncated = Truncation::Happened;
    return;
  }
  const std::size_t room = kMaxPromptDocumentCharacters - held;
  const std::string kept = take_code_points(text, room);
  buffer += kept;
  if (kept.size() < text.size()) truncated = Truncation::Happened;
}

Result<PromptDocumentsResult> read_prompt_documents(const std::vector<std::string>& paths) {
  if (paths.empty()) return fail_message("请选择 TXT、DOCX、PDF 或 Excel 文档。");
  if (paths.size() > kMaxPromptDocuments) return fail_message("一次最多导入 20 份提示词文档。");
  PromptDocumentsResult result;
  Truncation truncated = Truncation::None;
  for (const std::string& path : paths) {
    const struct stat info = VL_TRY(metadata(path));
    if (!S_ISREG(info.st_mode)) return fail_message(lossy_utf8(path) + " 不是有效文件。");
    if (static_cast<std::uint64_t>(info.st_size) > kMaxPromptDocumentBytes) {
      return fail_message(file_name_or(path, "文档") + " 超过 25MB 的文档限制。");
    }
    const auto extension = path_extension(path);
    // Empty when the extension is missing, not valid UTF-8 or not in the table; a format therefore
    // implies an extension, which the extraction below relies on when it dereferences it.
    const auto format = [&]() -> std::optional<DocumentFormat> {
      if (!extension || !is_valid_utf8(*extension)) return std::nullopt;
      const std::string lowered = to_ascii_lowercase(*extension);
      for (const auto& entry : kFormats) {
        if (entry.extension == lowered) return entry.format;
      }
      return std::nullopt;
    }();
    if (!format) {
      return fail_message(file_name_or(path, "所选文件") +
                          " 不是受支持的提示词文档，请使用 TXT、DOCX、PDF、XLS、XLSX、XLSM 或 XLSB。");
    }
    const std::string extracted = VL_TRY(extract_text(VL_TRY(path_for_system(path)), *format, *extension));
    const std::string normalised = normalise_line_ends(extracted);
    // A view into `normalised`, which has to stay alive and unchanged until the append.
    const std::string_view text = trim(normalised);
    // Skipped before the separator is added, so a blank document leaves neither an empty gap nor a
    // file name.
    if (text.empty()) continue;
    if (!result.text.empty()) append_prompt_text(result.text, "\n\n", truncated);
    append_prompt_text(result.text, text, truncated);
    // The name is recorded even when the text was already full and nothing of this document
    // fitted.
    result.fileNames.push_back(file_name_or(path, "提示词文档"));
  }
  if (is_blank(result.text)) return fail_message("所选文档中没有识别到可用文字。");
  result.truncated = truncated == Truncation::Happened;
  return result;
}

}  // namespace velmora
