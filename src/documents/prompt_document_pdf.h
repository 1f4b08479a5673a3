#pragma once

// PDF prompt documents, read with poppler: encrypted documents are refused and at most 250 pages are read.

#include <filesystem>
#include <string>

#include "core/error.h"

namespace velmora {

inline constexpr int kMaxPdfPages = 250;

Result<std::string> read_pdf_text(const std::filesystem::path& path);

}  // namespace velmora
