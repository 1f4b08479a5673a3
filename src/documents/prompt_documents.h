#pragma once

// Prompt text from documents the user picks or drops: plain text, DOCX, PDF and Excel workbooks, read in the
// order given and joined by blank lines, at most 100,000 characters in all. Nothing is written.

#include <cstddef>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/record.h"

namespace velmora {

inline constexpr std::size_t kMaxPromptDocuments = 20;
inline constexpr std::uint64_t kMaxPromptDocumentBytes = 25ull * 1'048'576;
inline constexpr std::size_t kMaxPromptDocumentCharacters = 100'000;

struct PromptDocumentsResult {
  std::string text;
  std::vector<std::string> fileNames;
  bool truncated = false;
};

template <>
struct RecordSchema<PromptDocumentsResult> {
  using R = PromptDocumentsResult;
  static constexpr std::string_view name = "PromptDocumentsResult";
  static inline const auto fields =
      std::make_tuple(required("text", &R::text), required("fileNames", &R::fileNames), required("truncated", &R::truncated));
};

enum class Truncation { None, Happened };

// Appends as much of `text` as fits below kMaxPromptDocumentCharacters code points, cutting between code points;
// `truncated` becomes Happened when anything is left out and never goes back.
void append_prompt_text(std::string& buffer, std::string_view text, Truncation& truncated);

// The first failing document ends the call with its error; every document is read even after the text is full,
// so a failing later one still fails the call.
Result<PromptDocumentsResult> read_prompt_documents(const std::vector<std::string>& paths);

}  // namespace velmora
