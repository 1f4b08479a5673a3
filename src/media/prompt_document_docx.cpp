#include "media/prompt_document_docx.h"

#include <charconv>

#include "core/text.h"
#include "media/prompt_document_text.h"
#include "media/prompt_document_xml.h"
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

// The body read as a stream of start, end and text events, a piece at a time: no tree is built, so the memory a
// body costs is the text it yields, the names of the elements open at one moment and one unfinished token, however
// many elements it holds. Only what the text needs is checked: tags close in order, bytes are UTF-8.
class BodyReader {
 public:
  // Takes the next bytes of the body; the failure is the user's sentence.
  Status feed(std::string_view piece) {
    pending_ += piece;
    return consume(Input::MayGoOn);
  }

  // The body has ended: everything left is read and every element must be closed.
  Result<std::string> finish() {
    VL_TRY_STATUS(consume(Input::Ended));
    if (!pending_.empty()) return malformed("the body ends inside a tag");
    if (!seen_element_) return malformed("the body has no element");
    if (depth_ > 0) return malformed("an element is not closed");
    return tidy(collected_);
  }

 private:
  enum class Input { MayGoOn, Ended };

  // One tag, comment or other markup is held to this many bytes while it is unfinished, and elements to this
  // depth; a body past either is no text document.
  static constexpr std::size_t kMaxMarkupBytes = 4u << 20;
  static constexpr std::size_t kMaxDepth = 1'000'000;
  // Text with no tag after it yet is handed on in pieces of about this size rather than held.
  static constexpr std::size_t kTextPieceBytes = 64u << 10;

  std::unexpected<AppError> malformed(std::string_view reason) const {
    return fail_message("无法解析 DOCX 正文结构：" + std::string(reason) + " at byte " + std::to_string(consumed_));
  }

  static bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

  Status consume(Input input) {
    const bool ended = input == Input::Ended;
    std::size_t at = 0;
    if (consumed_ == 0 && !bom_checked_) {
      constexpr std::string_view bom = "\xEF\xBB\xBF";
      if (pending_.size() < bom.size() && !ended && std::string_view(bom).starts_with(pending_)) return {};
      bom_checked_ = true;
      if (std::string_view(pending_).starts_with(bom)) at = bom.size();
    }
    Status status;
    while (at < pending_.size()) {
      const std::string_view rest = std::string_view(pending_).substr(at);
      if (rest.front() != '<') {
        std::size_t length = rest.find('<');
        if (length == std::string_view::npos) {
          if (!ended) {
            length = text_cut(rest);
            if (length == 0) break;
          } else {
            length = rest.size();
          }
        }
        status = text(rest.substr(0, length));
        if (!status) break;
        at += length;
        consumed_ += length;
        continue;
      }
      const std::size_t length = markup_length(rest, input);
      if (length == std::string_view::npos) {
        if (ended) status = malformed("the body ends inside a tag");
        else if (rest.size() > kMaxMarkupBytes) status = malformed("a tag is too long");
        break;
      }
      status = markup(rest.substr(0, length));
      if (!status) break;
      at += length;
      consumed_ += length;
    }
    pending_.erase(0, at);
    return status;
  }

  // How much of a text with no tag after it yet can be handed on now: nothing while it is short, else up to the
  // start of its last character (which may be unfinished) or of an entity reference not yet closed.
  std::size_t text_cut(std::string_view text) const {
    if (text.size() < kTextPieceBytes) return 0;
    std::size_t cut = text.size() - 1;
    while (cut > 0 && continuation(text[cut])) --cut;
    const std::size_t amp = text.rfind('&', cut);
    if (amp != std::string_view::npos && text.find(';', amp) == std::string_view::npos) cut = amp;
    // A reference that has gone on this long is no reference: handed on whole, it fails as one not closed with
    // ";" inside `t`, and outside `t` text is never resolved anyway.
    if (cut == 0 && text.size() > kMaxMarkupBytes) return text.size();
    return cut;
  }

  // The length of the markup at the start of `rest`, or npos while it is unfinished.
  static std::size_t markup_length(std::string_view rest, Input input) {
    constexpr std::size_t kLongestOpening = 9;  // "<![CDATA["
    if (rest.size() < kLongestOpening && input == Input::MayGoOn && rest.find('>') == std::string_view::npos) {
      return std::string_view::npos;
    }
    const auto until = [&](std::size_t from, std::string_view closing) {
      const std::size_t found = rest.find(closing, from);
      return found == std::string_view::npos ? found : found + closing.size();
    };
    if (rest.starts_with("<!--")) return until(4, "-->");
    if (rest.starts_with("<![CDATA[")) return until(9, "]]>");
    if (rest.starts_with("<?")) return until(2, "?>");
    // A tag or a declaration: '>' inside quotes, or inside a document type's internal subset, does not end it.
    int brackets = 0;
    for (std::size_t i = 1; i < rest.size(); ++i) {
      const char c = rest[i];
      if (c == '"' || c == '\'') {
        const std::size_t close = rest.find(c, i + 1);
        if (close == std::string_view::npos) return close;
        i = close;
      } else if (c == '[' && rest[1] == '!') {
        ++brackets;
      } else if (c == ']' && brackets > 0) {
        --brackets;
      } else if (c == '>' && brackets == 0) {
        return i + 1;
      }
    }
    return std::string_view::npos;
  }

  Status text(std::string_view piece) {
    if (!is_valid_utf8(piece)) return fail_message("无法读取 DOCX 正文：the body is not valid UTF-8");
    if (in_text_) return append_resolved(collected_, piece);
    return {};
  }

  Status markup(std::string_view token) {
    if (!is_valid_utf8(token)) return fail_message("无法读取 DOCX 正文：the body is not valid UTF-8");
    if (token.starts_with("<![CDATA[")) {
      if (in_text_) collected_ += token.substr(9, token.size() - 12);
      return {};
    }
    // Comments, processing instructions and the document type add nothing; the type's entities are never used.
    if (token.starts_with("<!") || token.starts_with("<?")) return {};
    const bool closing = token.starts_with("</");
    std::string_view inner = token.substr(closing ? 2 : 1, token.size() - (closing ? 3 : 2));
    const bool self_closing = !closing && inner.ends_with('/');
    if (self_closing) inner.remove_suffix(1);
    const std::size_t name_end = inner.find_first_of(" \t\r\n/");
    const std::string_view name = inner.substr(0, name_end);
    if (name.empty()) return malformed("a tag has no name");
    if (closing) {
      if (depth_ == 0 || !open_names_.ends_with(std::string(name) + '\0')) return malformed("an end tag does not match");
      open_names_.resize(open_names_.size() - name.size() - 1);
      --depth_;
      end(name);
      return {};
    }
    seen_element_ = true;
    start(name);
    if (self_closing) {
      end(name);
      return {};
    }
    if (++depth_ > kMaxDepth) return malformed("elements are nested too deeply");
    open_names_.append(name).push_back('\0');
    return {};
  }

  void start(std::string_view qualified) {
    const std::string_view name = xml_local_name(qualified);
    if (name == "t") in_text_ = true;
    else if (name == "br" || name == "cr") collected_ += '\n';
    else if (name == "tab") collected_ += '\t';
  }

  void end(std::string_view qualified) {
    const std::string_view name = xml_local_name(qualified);
    if (name == "t") in_text_ = false;
    else if (name == "p" && !collected_.ends_with('\n')) collected_ += '\n';
  }

  std::string pending_;
  std::uint64_t consumed_ = 0;
  bool bom_checked_ = false;
  bool seen_element_ = false;
  bool in_text_ = false;
  std::size_t depth_ = 0;
  std::string open_names_;  // each open element's name followed by a NUL, outermost first
  std::string collected_;
};

}  // namespace

Result<std::string> docx_body_text(std::string_view xml) {
  BodyReader reader;
  VL_TRY_STATUS(reader.feed(xml));
  return reader.finish();
}

Result<std::string> read_docx_text(const std::filesystem::path& path) {
  auto zip = ZipReader::open(path);
  if (!zip) {
    if (zip.error().kind == ZipError::Kind::File) return fail(AppError::File(zip.error().reason));
    return fail_message("无法打开 DOCX 文档：" + zip.error().reason);
  }
  const auto index = find_zip_entry(*zip, kBodyPart);
  if (!index) return fail_message("DOCX 文档中缺少正文内容：the archive has no entry word/document.xml");
  BodyReader reader;
  Status fed;
  const auto read = zip->read_pieces(*index, kMaxBodyBytes, [&](std::string_view piece) {
    fed = reader.feed(piece);
    return fed ? ZipReader::PieceAnswer::Continue : ZipReader::PieceAnswer::Stop;
  });
  if (!read) return fail_message("DOCX 文档中缺少正文内容：" + read.error().reason);
  VL_TRY_STATUS(fed);
  return reader.finish();
}

}  // namespace velmora
