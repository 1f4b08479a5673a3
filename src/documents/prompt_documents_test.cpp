/*
 * Runs read_prompt_documents over files written to a temporary folder and checks its refusals, its
 * joining of texts and its character cap. The fixture creates the files and reduces a result to
 * "ok" or its error text, so an outcome can be compared as one string. A table drives the
 * refusals, while the other tests use contents whose joined text is known to the character.
 */
#include "documents/prompt_documents.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/fs.h"
#include "core/text.h"
#include "support/prompt_document_fixtures.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace velmora::testing;

class PromptDocuments : public ::testing::Test {
 protected:
  // ASSERT_TRUE cannot be used in a function that returns a value, so a failed write is reported
  // and the path is returned all the same.
  std::string file(std::string_view name, std::string_view bytes) {
    const fs::path path = folder_.path() / name;
    EXPECT_TRUE(write_file_atomically(path, bytes));
    return path.string();
  }
  static std::string outcome(const Result<PromptDocumentsResult>& result) {
    return result ? "ok" : app_error_text(result.error());
  }
  TempFolder folder_;
};

TEST_F(PromptDocuments, RefusalsInTheOrderCountMetadataKindSizeExtension) {
  const std::string text = file("a.txt", "a");
  // A directory with an accepted extension, so that only the check of the file kind can refuse it.
  const std::string folder = (folder_.path() / "notes.txt").string();
  fs::create_directory(folder);
  // Both too large and of an unsupported extension: getting the size message shows that size is
  // checked first.
  const std::string big = file("big.bin", "");
  fs::resize_file(big, kMaxPromptDocumentBytes + 1);  // sparse: costs nothing
  const std::string exact = file("exact.txt", "");
  fs::resize_file(exact, kMaxPromptDocumentBytes);
  const std::string unsupported = file("photo.png", "x");
  // A name that is only a leading dot and a word counts as having no extension, so it is refused
  // although "txt" is supported.
  const std::string dotfile = file(".txt", "x");
  // The byte 0xFF is never valid UTF-8, so the message has to use the generic name instead of the
  // file's own.
  const std::string bad_name = file("\xFF.doc", "x");

  struct Case {
    std::vector<std::string> paths;
    std::string message;
  };
  // The 21 paths all point to a missing file, yet the expected message is about the count, which
  // shows that the count is checked before a file is touched.
  const Case cases[] = {
      {{}, "请选择 TXT、DOCX、PDF 或 Excel 文档。"},
      {std::vector<std::string>(21, (folder_.path() / "missing.txt").string()), "一次最多导入 20 份提示词文档。"},
      {{text, (folder_.path() / "missing.txt").string()}, "文件操作失败：No such file or directory"},
      {{folder}, folder + " 不是有效文件。"},
      {{big}, "big.bin 超过 25MB 的文档限制。"},
      {{unsupported}, "photo.png 不是受支持的提示词文档，请使用 TXT、DOCX、PDF、XLS、XLSX、XLSM 或 XLSB。"},
      {{dotfile}, ".txt 不是受支持的提示词文档，请使用 TXT、DOCX、PDF、XLS、XLSX、XLSM 或 XLSB。"},
      {{bad_name}, "所选文件 不是受支持的提示词文档，请使用 TXT、DOCX、PDF、XLS、XLSX、XLSM 或 XLSB。"},
      // A file of exactly 25 MB passes the size check (its NUL bytes are read as text).
      {{exact, file("blank.TXT", " \r\n\t ")}, "ok"},
  };
  for (const auto& c : cases) {
    const auto result = read_prompt_documents(c.paths);
    if (c.message == "ok") {
      EXPECT_TRUE(result) << outcome(result);
    } else {
      EXPECT_EQ(outcome(result), c.message);
    }
  }
  // Twenty is still allowed, and a path given repeatedly is read and named each time.
  EXPECT_EQ(read_prompt_documents(std::vector<std::string>(20, text)).value().fileNames.size(), 20u);
}

TEST_F(PromptDocuments, JoinsDocumentsThatGiveTextAndSkipsBlankOnes) {
  // Holds a byte order mark, outer spaces, a CRLF and a lone CR; what must remain is
  // "a\nline\nmac".
  const std::string a = file("a.txt", "\xEF\xBB\xBF  a\r\nline\rmac \n");
  // The three bytes are U+3000, the ideographic space, which has to count as blank too.
  const std::string blank = file("blank.txt", " \n\xE3\x80\x80 ");
  const std::string empty = file("empty.txt", "");
  const std::string docx = (folder_.path() / "b.docx").string();
  write_docx(docx, docx_document("<w:p><w:r><w:t>b</w:t></w:r></w:p>"));
  // The upper-case extension checks that the lookup ignores case while the reported file name
  // keeps it.
  const std::string xlsx = (folder_.path() / "Budget.XLSX").string();
  write_xlsx(xlsx, {R"(<row r="1"><c r="B1" t="inlineStr"><is><t>c</t></is></c></row>)"});

  const auto result = read_prompt_documents({a, blank, empty, docx, xlsx});
  ASSERT_TRUE(result) << outcome(result);
  EXPECT_EQ(result->text, "a\nline\nmac\n\nb\n\nc");
  EXPECT_EQ(result->fileNames, (std::vector<std::string>{"a.txt", "b.docx", "Budget.XLSX"}));
  EXPECT_FALSE(result->truncated);

  EXPECT_EQ(outcome(read_prompt_documents({blank, empty})), "所选文档中没有识别到可用文字。");
  // A failing later document fails the call, however full the text already is.
  EXPECT_EQ(outcome(read_prompt_documents({a, file("broken.docx", "not a zip")})),
            "无法打开 DOCX 文档：not a ZIP archive");
}

TEST_F(PromptDocuments, TextIsCappedAtOneHundredThousandCharacters) {
  // "中" takes three bytes in UTF-8, so this file has 100,002 bytes but exactly 100,000 characters;
  // a cap counted in bytes would cut it.
  const std::string exact = file("exact.txt", std::string(99'999, 'x') + "中");
  const std::string over = file("over.txt", "中" + std::string(100'000, 'y'));
  const std::string small = file("small.txt", "z");

  const auto filled = read_prompt_documents({exact});
  ASSERT_TRUE(filled) << outcome(filled);
  EXPECT_EQ(code_point_count(filled->text), 100'000u);
  EXPECT_FALSE(filled->truncated);

  const auto then_more = read_prompt_documents({exact, small});
  ASSERT_TRUE(then_more) << outcome(then_more);
  // Nothing of the second file fits, so the text stays the same, but the loss is flagged and the
  // file is still named.
  EXPECT_EQ(then_more->text, filled->text);
  EXPECT_TRUE(then_more->truncated);
  EXPECT_EQ(then_more->fileNames, (std::vector<std::string>{"exact.txt", "small.txt"}));

  const auto cut = read_prompt_documents({over, small});
  ASSERT_TRUE(cut) << outcome(cut);
  EXPECT_EQ(cut->text, "中" + std::string(99'999, 'y'));  // cut between characters
  EXPECT_TRUE(cut->truncated);
  EXPECT_EQ(cut->fileNames.size(), 2u);

  // The separator counts and can be cut too.
  const std::string almost = file("almost.txt", std::string(99'999, 'x'));
  const auto separator = read_prompt_documents({almost, small});
  ASSERT_TRUE(separator) << outcome(separator);
  // One place was left: the first "\n" of the separator took it, and "z" found no room.
  EXPECT_EQ(separator->text, std::string(99'999, 'x') + "\n");
  EXPECT_TRUE(separator->truncated);
}

}  // namespace
}  // namespace velmora
