// Prompt documents that are small on disk and named gigabytes, each read through `read_prompt_documents` beside
// a plain document of the same size on disk, each in a process of its own (see bounded_inputs.h):
//   SharedStringEverywhere  XLSX, one 1 MiB shared string named by 20,000 cells
//   SheetNamedOften         XLSX, one worksheet named by 20,000 sheet entries
//   RepeatedOdsCells        an OpenDocument sheet saved as .XLSX, cells repeated across whole tables
//   EmptyElementsDocx       DOCX whose body is 250 MiB of empty elements
//   UnknownPdfEncryption    PDF whose trailer names an encryption dictionary of version 99
// Counters: hostile_MiB and plain_MiB (peak resident memory above idle), hostile_s and plain_s, file_KiB; the
// label says whether the hostile file was read or refused and whether it kept the bound.
// Run: build/dev/velmora_bounded_inputs_bench --benchmark_filter=Documents

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bounded_inputs/bounded_inputs.h"
#include "core/fs.h"
#include "media/prompt_documents.h"
#include "support/prompt_document_fixtures.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

using namespace velmora::testing;

bool reads(const std::filesystem::path& path) { return read_prompt_documents({path.string()}).has_value(); }

// Plain words that compress like a user's own text: never the same line twice.
std::string plain_line(std::size_t index) {
  static const char* const words[] = {"spring", "lake", "light", "morning", "camera", "slow", "river", "city",
                                      "window", "rain", "street", "quiet", "orange", "wind", "shadow", "bridge"};
  std::string line;
  for (std::size_t i = 0; i < 8; ++i) {
    if (i > 0) line += ' ';
    line += words[(index * 7 + i * 13 + index / 16) % 16];
  }
  return line + " " + std::to_string(index * 2654435761u % 1000003);
}

// Writes plain documents of growing length until one is at least `bytes` on disk.
void write_plain_of_size(const std::filesystem::path& path, std::uintmax_t bytes,
                         const std::function<void(const std::filesystem::path&, std::size_t)>& write_lines) {
  std::size_t lines = 16;
  for (;;) {
    write_lines(path, lines);
    const auto size = std::filesystem::file_size(path);
    if (size >= bytes) return;
    lines = std::max(lines + 1, static_cast<std::size_t>(static_cast<double>(lines) * static_cast<double>(bytes) /
                                                         static_cast<double>(std::max<std::uintmax_t>(size, 1)) * 1.05));
  }
}

void plain_xlsx(const std::filesystem::path& path, std::size_t lines) {
  std::string rows;
  for (std::size_t i = 1; i <= lines; ++i) {
    rows += "<row r=\"" + std::to_string(i) + "\"><c r=\"A" + std::to_string(i) + "\" t=\"inlineStr\"><is><t>" +
            plain_line(i) + "</t></is></c><c r=\"B" + std::to_string(i) + "\"><v>" + std::to_string(i * 3) +
            "</v></c></row>";
  }
  write_xlsx(path, {rows});
}

void plain_ods(const std::filesystem::path& path, std::size_t lines) {
  std::string rows;
  for (std::size_t i = 1; i <= lines; ++i) {
    rows += "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>" + plain_line(i) +
            "</text:p></table:table-cell></table:table-row>";
  }
  write_ods(path, "<table:table table:name=\"T\">" + rows + "</table:table>");
}

void plain_docx(const std::filesystem::path& path, std::size_t lines) {
  std::string body;
  for (std::size_t i = 0; i < lines; ++i) body += "<w:p><w:r><w:t>" + plain_line(i) + "</w:t></w:r></w:p>";
  write_docx(path, docx_document(body));
}

void plain_pdf(const std::filesystem::path& path, std::size_t lines) {
  std::vector<std::string> pages;
  for (std::size_t i = 0; i < std::min<std::size_t>(lines, 200); ++i) pages.push_back(plain_line(i));
  (void)write_file_atomically(path, pdf_with_pages(pages));
}

using Writer = std::function<void(const std::filesystem::path&)>;
using PlainWriter = void (*)(const std::filesystem::path&, std::size_t);

struct DocumentCase {
  const char* name;
  const char* file_name;  // the plain file takes the same extension
  Writer write_hostile;
  PlainWriter write_plain;
};

const DocumentCase kCases[] = {
    {"Documents_SharedStringEverywhere", "shared.xlsx",
     [](const auto& path) { write_xlsx_one_shared_string_everywhere(path); }, plain_xlsx},
    {"Documents_SheetNamedOften", "named.xlsx", [](const auto& path) { write_xlsx_one_sheet_named_often(path); },
     plain_xlsx},
    {"Documents_RepeatedOdsCells", "repeats.XLSX", [](const auto& path) { write_ods_repeated_cells(path); },
     plain_ods},
    {"Documents_EmptyElementsDocx", "empty-elements.docx",
     [](const auto& path) { write_docx_of_empty_elements(path, 250u << 20); }, plain_docx},
    {"Documents_UnknownPdfEncryption", "unknown.pdf",
     [](const auto& path) {
       (void)write_file_atomically(path, pdf_with_pages({"secret"}, PdfEncryption::UnknownVersion));
     },
     plain_pdf},
};

void measure(benchmark::State& state, const DocumentCase& c) {
  TempFolder folder;
  const auto hostile = folder.path() / c.file_name;
  c.write_hostile(hostile);
  const auto plain = folder.path() / ("plain" + std::filesystem::path(c.file_name).extension().string());
  write_plain_of_size(plain, std::filesystem::file_size(hostile), c.write_plain);
  bench::report_hostile_beside_plain(state, [&] { return reads(hostile); }, [&] { return reads(plain); }, hostile);
}

const bool kRegistered = [] {
  for (const DocumentCase& c : kCases) {
    benchmark::RegisterBenchmark(c.name, [&c](benchmark::State& state) { measure(state, c); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
}  // namespace velmora
