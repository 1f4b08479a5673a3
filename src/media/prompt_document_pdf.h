#pragma once

// PDF prompt documents, read with poppler: encrypted documents are refused and at most 250 pages are read.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.h"

namespace velmora {

inline constexpr int kMaxPdfPages = 250;
// A PDF is read whole into memory; the file is held to the prompt documents' 25 MB.
inline constexpr std::uint64_t kMaxPdfBytes = 25ull * 1'048'576;

Result<std::string> read_pdf_text(const std::filesystem::path& path);

// The text without the direction embeddings and overrides U+202A–U+202E. Poppler wraps right-to-left lines in
// them; in a prompt they are invisible characters that reorder whatever follows, so they are left out.
std::string without_direction_controls(std::string_view text);

}  // namespace velmora
