// Prompt documents, measured against their yardsticks in the same run.
//
// PdfText20MB: `read_pdf_text` on a 20 MB PDF of plain text (250 pages of Helvetica lines), against poppler's own
// `pdftotext` on the same file (run as a process, writing to /dev/null). `vs_pdftotext` is the ratio (target: at
// most 1.2).
//
// Xlsx100kRows: `read_workbook_text` on an XLSX of 100,000 rows (a shared string, an inline string, a float, an
// integer and a boolean per row), against the floor of unzipping its sheet and shared strings and parsing both
// with pugixml. `vs_floor` is the ratio (target: at most 1.5).
// Run: build/dev/velmora_bench --benchmark_filter='PdfText20MB|Xlsx100kRows'

#include <spawn.h>
#include <sys/wait.h>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <chrono>
#include <string>
#include <vector>

#include "core/fs.h"
#include "documents/prompt_document_pdf.h"
#include "documents/prompt_document_spreadsheet.h"
#include "media/zip_archive.h"
#include "support/prompt_document_fixtures.h"
#include "support/temp_folder.h"

extern char** environ;

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// 250 pages of text lines, about 20 MB in all: each page one content stream of many shown lines.
std::string text_pdf_20mb() {
  std::vector<std::string> pages;
  std::string line = "The quick brown fox jumps over the lazy dog while the prompt keeps its words 0123456789";
  for (int page = 0; page < kMaxPdfPages; ++page) {
    std::string text = "page " + std::to_string(page + 1);
    // pdf_with_pages shows one string per page; the lines between are further operators in the same stream.
    for (int i = 0; i < 900; ++i) text += ") Tj 0 -0.8 Td (" + line;
    pages.push_back(std::move(text));
  }
  return testing::pdf_with_pages(pages);
}

int run_pdftotext(const std::string& path) {
  const char* argv[] = {"pdftotext", "-q", path.c_str(), "/dev/null", nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "pdftotext", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void PdfText20MB(benchmark::State& state) {
  testing::TempFolder folder;
  const auto path = folder.path() / "text.pdf";
  const std::string pdf = text_pdf_20mb();
  if (!write_file_atomically(path, pdf)) return state.SkipWithError("cannot write the PDF");
  double ours = 0, yardstick = 0;
  std::size_t characters = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    auto text = read_pdf_text(path);
    ours += seconds_since(start);
    if (!text) return state.SkipWithError("the PDF was not read");
    characters = text->size();
    start = Clock::now();
    if (run_pdftotext(path.string()) != 0) return state.SkipWithError("pdftotext failed");
    yardstick += seconds_since(start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["file_mib"] = static_cast<double>(pdf.size()) / (1 << 20);
  state.counters["text_mib"] = static_cast<double>(characters) / (1 << 20);
  state.counters["ours_ms"] = ours / n * 1000;
  state.counters["pdftotext_ms"] = yardstick / n * 1000;
  state.counters["vs_pdftotext"] = ours / yardstick;
}
BENCHMARK(PdfText20MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void write_xlsx_100k_rows(const std::filesystem::path& path) {
  std::string rows;
  for (int r = 1; r <= 100'000; ++r) {
    const std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + std::to_string(r % 1000) + "</v></c><c r=\"B" +
            n + "\" t=\"inlineStr\"><is><t>shot " + n + "</t></is></c><c r=\"C" + n + "\"><v>" + n +
            ".25</v></c><c r=\"D" + n + "\"><v>" + n + "</v></c><c r=\"E" + n + "\" t=\"b\"><v>" +
            std::to_string(r % 2) + "</v></c></row>";
  }
  std::vector<std::string> shared;
  for (int i = 0; i < 1000; ++i) shared.push_back("<t>shared string number " + std::to_string(i) + "</t>");
  testing::write_xlsx(path, {rows}, shared);
}

void Xlsx100kRows(benchmark::State& state) {
  testing::TempFolder folder;
  const auto path = folder.path() / "rows.xlsx";
  write_xlsx_100k_rows(path);
  double ours = 0, floor = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    auto bytes = read_file(path);
    auto zip = ZipReader::from_bytes(std::move(*bytes));
    for (const std::string_view name : {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"}) {
      auto part = zip->read(*find_zip_entry(*zip, name), 1ull << 30);
      pugi::xml_document document;
      benchmark::DoNotOptimize(document.load_buffer_inplace(part->data(), part->size()));
    }
    floor += seconds_since(start);

    start = Clock::now();
    auto text = read_workbook_text(path, "xlsx");
    ours += seconds_since(start);
    if (!text) return state.SkipWithError("the workbook was not read");
    benchmark::DoNotOptimize(text);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1000;
  state.counters["floor_ms"] = floor / n * 1000;
  state.counters["vs_floor"] = ours / floor;
}
BENCHMARK(Xlsx100kRows)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace velmora
