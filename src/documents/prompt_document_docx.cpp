#include "documents/prompt_document_docx.h"

#include <charconv>

#include "core/text.h"
#include "documents/prompt_document_text.h"
#include "documents/prompt_document_xml.h"
#include "media/zip_archive.h"

namespace velmora {
namespace {

constexpr std::string_view kBodyPart = "word/document.xml";
// The body part is held to this many unpacked bytes, so a 25 MB file cannot inflate to gigabytes.
constexpr std::uint64_t kMaxBodyBytes = 256ull << 20;

// Appends the text of one `t` element's character data. The XML layer leaves references as written, so they are
// resolved here: character references and the five predefined names; any other name stays as it was written,
// since a DOCX has no DTD that could define it.
Status append_resolved(std::string& out, std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t amp = text.find('&', at);
    out.append(text.substr(at, amp == std::string_view::npos ? std::string_view::npos : amp - at));
    if (amp == std::string_view::npos) break;
    const std::size_t semicolon = text.find(';', amp);
    if (semicolon == std::string_view::npos) {
      return fail_message("无法解析 DOCX 正文字符：an entity reference is not closed with \";\"");
    }
    const std::string_view name = text.substr(amp + 1, semicolon - amp - 1);
    at = semicolon + 1;
    if (name.starts_with('#')) {
      const bool hex = name.size() > 1 && (name[1] == 'x');
      const std::string_view digits = name.substr(hex ? 2 : 1);
      std::uint32_t value = 0;
      const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
      if (digits.empty() || parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size() || value == 0 ||
          value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return fail_message("无法解析 DOCX 字符引用：&" + std::string(name) + "; is not a valid character");
      }
      append_utf8(out, value);
      continue;
    }
    if (name.empty() || name.find_first_of(" \t\r\n<&") != std::string_view::npos) {
      return fail_message("无法解析 DOCX 正文字符：&" + lossy_utf8(name) + " is not an entity reference");
    }
    if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (name == "amp") out += '&';
    else out.append("&").append(name).append(";");
  }
  return {};
}

// Walks the body in document order without recursion, so a deeply nested body cannot exhaust the stack.
struct BodyWalker {
  std::string collected;
  bool in_text = false;

  Status walk(const pugi::xml_node& root) {
    pugi::xml_node node = root.first_child();
    while (node) {
      if (node.type() == pugi::node_element) {
        start(node);
        if (node.first_child()) {
          node = node.first_child();
          continue;
        }
        end(node);
      } else if (node.type() == pugi::node_pcdata) {
        if (in_text) VL_TRY_STATUS(append_resolved(collected, node.value()));
      } else if (node.type() == pugi::node_cdata) {
        if (in_text) collected += node.value();
      }  // comments, declarations, processing instructions and the document type add nothing
      // On to the next sibling, closing each element left on the way up.
      while (node && !node.next_sibling() && node.parent() != root) {
        node = node.parent();
        end(node);
      }
      node = node ? node.next_sibling() : node;
    }
    return {};
  }

  void start(const pugi::xml_node& element) {
    const std::string_view name = xml_local_name(element.name());
    if (name == "t") in_text = true;
    else if (name == "br" || name == "cr") collected += '\n';
    else if (name == "tab") collected += '\t';
  }

  void end(const pugi::xml_node& element) {
    const std::string_view name = xml_local_name(element.name());
    if (name == "t") in_text = false;
    else if (name == "p" && !collected.ends_with('\n')) collected += '\n';
  }
};

// Trailing white space off each line, runs of empty lines made one, the whole trimmed.
std::string tidy(std::string_view collected) {
  std::string tidied;
  bool previous_empty = false;
  bool first = true;
  while (!collected.empty()) {
    const std::size_t end = collected.find('\n');
    std::string_view line = collected.substr(0, end);
    collected = end == std::string_view::npos ? std::string_view() : collected.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_end(line);
    if (line.empty() && previous_empty) continue;
    previous_empty = line.empty();
    if (!first) tidied += '\n';
    first = false;
    tidied += line;
  }
  return std::string(trim(tidied));
}

}  // namespace

Result<std::string> docx_body_text(std::string xml) {
  if (!is_valid_utf8(xml)) return fail_message("无法读取 DOCX 正文：the body is not valid UTF-8");
  pugi::xml_document document;
  // References are resolved by the walker (see append_resolved); the XML layer keeps all text as written.
  constexpr unsigned options = (pugi::parse_default & ~pugi::parse_escapes & ~pugi::parse_eol) | pugi::parse_ws_pcdata;
  const auto parsed = document.load_buffer_inplace(xml.data(), xml.size(), options, pugi::encoding_utf8);
  if (!parsed) {
    return fail_message("无法解析 DOCX 正文结构：" + std::string(parsed.description()) + " at byte " +
                        std::to_string(parsed.offset));
  }
  BodyWalker walker;
  VL_TRY_STATUS(walker.walk(document));
  return tidy(walker.collected);
}

Result<std::string> read_docx_text(const std::filesystem::path& path) {
  auto zip = ZipReader::open(path);
  if (!zip) {
    if (zip.error().kind == ZipError::Kind::File) return fail(AppError::File(zip.error().reason));
    return fail_message("无法打开 DOCX 文档：" + zip.error().reason);
  }
  const auto index = find_zip_entry(*zip, kBodyPart);
  if (!index) return fail_message("DOCX 文档中缺少正文内容：the archive has no entry word/document.xml");
  auto body = zip->read(*index, kMaxBodyBytes);
  if (!body) return fail_message("DOCX 文档中缺少正文内容：" + body.error().reason);
  return docx_body_text(std::move(*body));
}

}  // namespace velmora
