#include "media/prompt_document_pdf.h"

#include <gtest/gtest.h>

#include "core/fs.h"
#include "support/prompt_document_fixtures.h"
#include "support/record_cases.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

using namespace velmora::testing;

class PdfText : public ::testing::Test {
 protected:
  std::filesystem::path pdf(std::string_view name, const std::string& bytes) {
    const auto path = folder_.path() / name;
    EXPECT_TRUE(write_file_atomically(path, bytes));
    return path;
  }
  static std::string text_or_error(const Result<std::string>& result) {
    return result ? *result : app_error_text(result.error());
  }
  TempFolder folder_;
};

TEST_F(PdfText, PagesInOrder) {
  const auto text = read_pdf_text(pdf("two.pdf", pdf_with_pages({"first page", "second page"})));
  ASSERT_TRUE(text) << text_or_error(text);
  const auto first = text->find("first page"), second = text->find("second page");
  ASSERT_NE(first, std::string::npos) << *text;
  ASSERT_NE(second, std::string::npos) << *text;
  EXPECT_LT(first, second);
}

TEST_F(PdfText, PageLimitEncryptionAndDamage) {
  const std::vector<std::string> limit(kMaxPdfPages, "p");
  std::vector<std::string> over = limit;
  over.push_back("p");
  const auto fixture =
      pdf("encrypted.pdf", read_testdata(__FILE__, "prompt_documents/encrypted-empty-user-password.pdf"));
  const std::pair<std::filesystem::path, std::string> cases[] = {
      {pdf("over.pdf", pdf_with_pages(over)), "PDF 页数超过 250 页限制，请拆分后再导入。"},
      {fixture, "暂不支持导入已加密的 PDF 文档。"},
      {pdf("locked.pdf", pdf_with_pages({"secret"}, PdfEncryption::Named)), "暂不支持导入已加密的 PDF 文档。"},
      // Poppler takes an encryption dictionary of a version it does not know for no encryption and reads on.
      {pdf("unknown.pdf", pdf_with_pages({"secret"}, PdfEncryption::UnknownVersion)), "暂不支持导入已加密的 PDF 文档。"},
  };
  for (const auto& [path, message] : cases) EXPECT_EQ(text_or_error(read_pdf_text(path)), message) << path;

  const auto at_limit = read_pdf_text(pdf("limit.pdf", pdf_with_pages(limit)));
  EXPECT_TRUE(at_limit) << text_or_error(at_limit);
  const auto broken = text_or_error(read_pdf_text(pdf("broken.pdf", "not a pdf at all")));
  EXPECT_TRUE(broken.starts_with("无法打开 PDF 文档：")) << broken;
  EXPECT_GT(broken.size(), std::string("无法打开 PDF 文档：").size());
}

// Office programs write Chinese in one of the standard fonts every reader must know without embedding it; its
// glyphs reach Unicode only through the Adobe-GB1 tables of poppler-data.
TEST_F(PdfText, ChineseInTheStandardNonEmbeddedFont) {
  const auto text =
      read_pdf_text(pdf("chinese.pdf", pdf_with_pages({"中文提示词：春天的湖边"}, PdfEncryption::None, PdfFont::ChineseStandard)));
  ASSERT_TRUE(text) << text_or_error(text);
  EXPECT_NE(text->find("中文提示词：春天的湖边"), std::string::npos) << *text;
}

TEST(PdfDirectionControls, EmbeddingsAndOverridesAreLeftOut) {
  const std::pair<std::string, std::string> cases[] = {
      {"\u202Bשלום\u202C", "שלום"},
      {"a\u202Ab\u202Dc\u202Ed", "abcd"},
      // Neighbours of the range, and the marks that do not reorder, stay.
      {"\u2029x\u202F\u200F", "\u2029x\u202F\u200F"},
      {"中文", "中文"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(without_direction_controls(text), expected) << text;
}

}  // namespace
}  // namespace velmora
