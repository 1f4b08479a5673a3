/*
 * Checks read_pdf_text from the outside: each case builds PDF bytes, writes them to a temporary
 * folder through the fixture, and looks at the text or the error that comes back. The fixture
 * turns a result of either kind into one string, so success and failure can be compared and
 * printed alike.
 */
#include "documents/prompt_document_pdf.h"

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
  // Stops the test on a failure, since the lines below dereference the result.
  ASSERT_TRUE(text) << text_or_error(text);
  const auto first = text->find("first page"), second = text->find("second page");
  ASSERT_NE(first, std::string::npos) << *text;
  ASSERT_NE(second, std::string::npos) << *text;
  EXPECT_LT(first, second);
}

TEST_F(PdfText, PageLimitEncryptionAndDamage) {
  // The reader refuses only a count greater than kMaxPdfPages, so 250 pages must still be read and
  // 251 must fail.
  const std::vector<std::string> limit(kMaxPdfPages, "p");
  std::vector<std::string> over = limit;
  over.push_back("p");
  const auto fixture =
      pdf("encrypted.pdf", read_testdata(__FILE__, "prompt_documents/encrypted-empty-user-password.pdf"));
  const std::pair<std::filesystem::path, std::string> cases[] = {
      {pdf("over.pdf", pdf_with_pages(over)), "PDF 页数超过 250 页限制，请拆分后再导入。"},
      {fixture, "暂不支持导入已加密的 PDF 文档。"},
      {pdf("locked.pdf", pdf_with_pages({"secret"}, PdfEncryption::Named)), "暂不支持导入已加密的 PDF 文档。"},
  };
  for (const auto& [path, message] : cases) EXPECT_EQ(text_or_error(read_pdf_text(path)), message) << path;

  const auto at_limit = read_pdf_text(pdf("limit.pdf", pdf_with_pages(limit)));
  EXPECT_TRUE(at_limit) << text_or_error(at_limit);
  const auto broken = text_or_error(read_pdf_text(pdf("broken.pdf", "not a pdf at all")));
  EXPECT_TRUE(broken.starts_with("无法打开 PDF 文档：")) << broken;
  // Some description has to follow the prefix, whether it is poppler's diagnostic or the reader's
  // own fallback text.
  EXPECT_GT(broken.size(), std::string("无法打开 PDF 文档：").size());
}

}  // namespace
}  // namespace velmora
