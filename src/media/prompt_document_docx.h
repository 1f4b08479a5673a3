#pragma once

// DOCX prompt documents: the text of word/document.xml, with line breaks, tabs and paragraph ends kept and every
// text that is not in a `t` element (deleted text, field instructions) left out.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.h"

namespace velmora {

// The body text of a DOCX body part, tidied (trailing white space of each line removed, runs of empty lines made
// one, the whole trimmed). A failure is the user's sentence.
Result<std::string> docx_body_text(std::string_view xml);

Result<std::string> read_docx_text(const std::filesystem::path& path);

}  // namespace velmora
