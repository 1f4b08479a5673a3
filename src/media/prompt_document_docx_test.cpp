#include "media/prompt_document_docx.h"

#include <gtest/gtest.h>

#include "support/prompt_document_fixtures.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

using namespace velmora::testing;

std::string body_text(const std::string& body) {
  const auto text = docx_body_text(docx_document(body));
  return text ? *text : app_error_text(text.error());
}

TEST(DocxBody, ParagraphsBreaksTabsAndReferences) {
  struct Case {
    std::string_view what;
    std::string body;
    std::string text;
  };
  const Case cases[] = {
      {"paragraphs on consecutive lines, empty ones add nothing",
       "<w:p><w:r><w:t>one</w:t></w:r></w:p><w:p/><w:p></w:p><w:p><w:r><w:t>two</w:t></w:r></w:p>", "one\ntwo"},
      {"two breaks in a row give one empty line",
       "<w:p><w:r><w:t>a</w:t><w:br/><w:br/><w:br/><w:t>b</w:t></w:r></w:p>", "a\n\nb"},
      {"tab and carriage return elements", "<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:cr/><w:t>c</w:t></w:r></w:p>",
       "a\tb\nc"},
      {"text outside t is left out",
       "<w:p><w:r><w:instrText>PAGE</w:instrText><w:delText>gone</w:delText><w:t>kept</w:t></w:r></w:p>", "kept"},
      {"white space inside t is kept, trailing space of lines removed",
       "<w:p><w:r><w:t>a </w:t><w:t xml:space=\"preserve\">  </w:t><w:t>b  </w:t></w:r></w:p>", "a   b"},
      {"references", "<w:p><w:r><w:t>&amp;&lt;&gt;&quot;&apos;&#65;&#x4E2D;&nbsp;</w:t></w:r></w:p>",
       "&<>\"'A中&nbsp;"},
      {"CDATA as written", "<w:p><w:r><w:t><![CDATA[x &amp; y]]></w:t></w:r></w:p>", "x &amp; y"},
      {"any prefix", "<a:p><a:r><a:t>draw</a:t></a:r></a:p>", "draw"},
      {"tab-stop definitions count as tabs", "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\"/></w:tabs></w:pPr>"
                                             "<w:r><w:t>x</w:t></w:r></w:p>", "x"},
      {"invalid character reference", "<w:p><w:r><w:t>&#xD800;</w:t></w:r></w:p>",
       "无法解析 DOCX 字符引用：&#xD800; is not a valid character"},
      {"bare ampersand", "<w:p><w:r><w:t>a & b</w:t></w:r></w:p>",
       "无法解析 DOCX 正文字符：an entity reference is not closed with \";\""},
      {"ampersand before a later semicolon", "<w:p><w:r><w:t>a & b;</w:t></w:r></w:p>",
       "无法解析 DOCX 正文字符：& b is not an entity reference"},
  };
  for (const auto& c : cases) EXPECT_EQ(body_text(c.body), c.text) << c.what;
}

TEST(DocxBody, MalformedAndUndecodableBodies) {
  const auto mismatched = docx_body_text(docx_document("<w:p><w:t>a</w:p></w:t>"));
  ASSERT_FALSE(mismatched);
  EXPECT_TRUE(app_error_text(mismatched.error()).starts_with("无法解析 DOCX 正文结构：")) << app_error_text(mismatched.error());
  const auto not_utf8 = docx_body_text(docx_document("<w:p><w:t>\xFF</w:t></w:p>"));
  ASSERT_FALSE(not_utf8);
  EXPECT_TRUE(app_error_text(not_utf8.error()).starts_with("无法读取 DOCX 正文："));
  EXPECT_EQ(docx_body_text("\xEF\xBB\xBF" + docx_document("<w:p><w:t>bom</w:t></w:p>")).value(), "bom");
  // Nesting far deeper than any stack could follow by recursion.
  std::string deep;
  for (int i = 0; i < 200'000; ++i) deep += "<w:r>";
  deep += "<w:t>deep</w:t>";
  for (int i = 0; i < 200'000; ++i) deep += "</w:r>";
  EXPECT_EQ(docx_body_text(docx_document("<w:p>" + deep + "</w:p><w:p><w:t>after</w:t></w:p>")).value(), "deep\nafter");
  // A document type is not expanded: its entity stays a reference as written.
  EXPECT_EQ(docx_body_text("<!DOCTYPE d [<!ENTITY e \"expanded\">]><d><t>&e;</t></d>").value(), "&e;");
}

TEST(DocxFile, PackageFailures) {
  TempFolder folder;
  const auto no_body = folder.path() / "no_body.docx";
  write_zip(no_body, {{"word/other.xml", "<x/>"}});
  const auto not_zip = folder.path() / "plain.docx";
  write_zip(folder.path() / "ok.docx", {});
  std::filesystem::copy_file(folder.path() / "ok.docx", not_zip);
  std::filesystem::resize_file(not_zip, 10);
  const auto good = folder.path() / "good.docx";
  write_docx(good, docx_document("<w:p><w:r><w:t>hello</w:t></w:r></w:p>"));

  EXPECT_EQ(read_docx_text(good).value(), "hello");
  EXPECT_EQ(app_error_text(read_docx_text(no_body).error()),
            "DOCX 文档中缺少正文内容：the archive has no entry word/document.xml");
  EXPECT_EQ(app_error_text(read_docx_text(not_zip).error()), "无法打开 DOCX 文档：not a ZIP archive");
  EXPECT_EQ(read_docx_text(folder.path() / "missing.docx").error().kind(), AppError::Kind::File);
}

// The body part is read in pieces as it is unpacked; whatever token a piece ends in, the text is the same.
TEST(DocxFile, TokensCutBetweenPiecesReadAsWhole) {
  TempFolder folder;
  const std::string tricky =
      "<w:p><w:r><w:t xml:space=\"preserve\">中&amp;&#x4E2D; </w:t><w:t><![CDATA[c>]]></w:t><!-- a > b --></w:r></w:p>";
  const std::size_t opening = docx_document("").size() - std::string_view("</w:body></w:document>").size();
  constexpr std::size_t kPiece = 64 * 1024;
  for (std::size_t into = 1; into < tricky.size(); ++into) {
    std::string filler;
    while (filler.size() + 6 <= kPiece - opening - into) filler += "<w:x/>";
    filler.append(kPiece - opening - into - filler.size(), ' ');
    const auto path = folder.path() / ("cut" + std::to_string(into) + ".docx");
    write_docx(path, docx_document(filler + tricky));
    const auto text = read_docx_text(path);
    EXPECT_EQ(text ? *text : app_error_text(text.error()), "中&中 c>") << "cut " << into << " bytes into the tokens";
  }
}

// A body of millions of empty elements costs its text, not a tree of them (see bench/bounded_inputs).
TEST(DocxFile, BodyOfEmptyElementsGivesItsText) {
  TempFolder folder;
  const auto path = folder.path() / "empty-elements.docx";
  write_docx_of_empty_elements(path, 16u << 20);
  const auto text = read_docx_text(path);
  EXPECT_EQ(text ? *text : app_error_text(text.error()), "first\nlast");
}

}  // namespace
}  // namespace velmora
