/*
 * Checks the ZIP reader and writer against each other, against archives built by hand and against
 * libzip itself. The hand-made archives hold what the writer refuses to produce, such as NUL bytes
 * in names, shared data and false sizes. Tests that need files work in a temporary folder, and
 * some count its contents to show that no temporary file is left behind.
 */
#include "media/zip_archive.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include "core/fs.h"
#include "support/hand_made_zip.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

using testing::hand_made_zip;

TEST(ZipReader, SeesNamesAsStoredBytesAndRefusesANulInAName) {
  auto plain = ZipReader::from_bytes(hand_made_zip("海边/a.txt", "hello"));
  ASSERT_TRUE(plain) << plain.error().reason;
  ASSERT_EQ(plain->entries().size(), 1u);
  EXPECT_EQ(plain->entries()[0].name, "海边/a.txt");
  EXPECT_EQ(plain->read(0, 100).value(), "hello");
  EXPECT_FALSE(plain->read(0, 4));  // larger than the caller allows

  using namespace std::string_view_literals;
  // The sv suffix keeps the whole length. A plain literal turned into a string_view would end at
  // the NUL, and the name would be just "a".
  auto with_nul = ZipReader::from_bytes(hand_made_zip("a\0b"sv, "x"));
  ASSERT_FALSE(with_nul);
  EXPECT_EQ(with_nul.error().reason, "an entry name contains a NUL byte");

  // The first two are shorter than the 22 bytes of an end record. The third is long enough but has
  // no signature.
  for (std::string junk : {std::string(), std::string("PK\x05\x06"), std::string(100, 'x')}) {
    EXPECT_FALSE(ZipReader::from_bytes(junk)) << junk.size();
  }
}

// Sets a little-endian field of a hand-made archive's bytes: the central directory entry `index` (counted from
// the first "PK\1\2"), at `field` bytes into it.
std::string with_central_field(std::string zip, std::size_t index, std::size_t field, std::uint32_t value) {
  std::size_t at = zip.find("PK\x01\x02");
  // Each search starts one byte after the last match, so it does not find the same header again.
  for (std::size_t i = 0; i < index; ++i) at = zip.find("PK\x01\x02", at + 1);
  // The lowest byte goes first: 4000 is 0x0FA0 and is stored as A0 0F 00 00.
  for (std::size_t byte = 0; byte < 4; ++byte) zip[at + field + byte] = static_cast<char>((value >> (8 * byte)) & 0xFF);
  return zip;
}

// Offsets within a central directory header, the same ones the reader's scan uses.
constexpr std::size_t kCompressedSizeField = 20;
constexpr std::size_t kLocalOffsetField = 42;

// Sixteen names for one compressed stream would unpack it sixteen times; the directory alone says so.
TEST(ZipReader, RefusesEntriesThatShareOrOverlapTheirData) {
  using testing::HandMadeEntry;
  using testing::overlapping_entries_zip;
  std::vector<std::string> sixteen;
  for (int i = 0; i < 16; ++i) sixteen.push_back("copy" + std::to_string(i) + ".json");
  // Both entries are valid as built. The cases below change one field at a time, so a refusal can
  // come only from that field.
  const std::string two = hand_made_zip({HandMadeEntry{"a.txt", "first entry"}, HandMadeEntry{"b.txt", "second"}});
  struct Case {
    std::string what;
    std::string archive;
    std::string refusal;  // empty: opens
  };
  // Offset 0 puts the second entry on top of the first. A compressed size of 4000 takes its end
  // past the directory. Offset 5 lies inside the first local header, where no signature begins.
  const std::vector<Case> cases = {
      {"two entries apart", two, ""},
      {"sixteen names, one stream", overlapping_entries_zip(sixteen, std::string(1 << 20, '\0')),
       "entries of the archive overlap"},
      {"second entry starts inside the first", with_central_field(two, 1, kLocalOffsetField, 0), "entries of the archive overlap"},
      {"data claimed past the directory", with_central_field(two, 1, kCompressedSizeField, 4000),
       "an entry reaches past its archive's data"},
      {"offset into the middle of data", with_central_field(two, 0, kLocalOffsetField, 5), "the central directory is damaged"},
  };
  for (const Case& c : cases) {
    auto reader = ZipReader::from_bytes(c.archive);
    EXPECT_EQ(reader ? std::string() : reader.error().reason, c.refusal) << c.what;
    TempFolder folder;
    // The same bytes go through open as well, because it reads with pread while from_bytes copies
    // from memory. Both must give the same refusal.
    ASSERT_TRUE(write_file_atomically(folder.path() / "a.zip", c.archive));
    auto opened = ZipReader::open(folder.path() / "a.zip");
    EXPECT_EQ(opened ? std::string() : opened.error().reason, c.refusal) << c.what << " (from a file)";
  }
}

TEST(ZipReader, RefusesAnEntryClaimingMoreThanDeflateCanShrink) {
  using testing::HandMadeEntry;
  struct Case {
    std::string name;
    std::string archive;
    std::string outcome;
  };
  // Above the 4 MiB grace size, so the ratio check applies to both cases.
  const std::string zeros(6 << 20, '\0');
  TempFolder folder;
  auto writer = ZipWriter::begin(folder.path() / "real.zip");
  ASSERT_TRUE(writer && writer->add("zeros", zeros) && writer->finish());
  const std::vector<Case> cases = {
      {"6 MiB of zeros, really deflated", read_file(folder.path() / "real.zip").value(), ""},
      {"100 bytes claiming 6 MiB", hand_made_zip({HandMadeEntry{"claim", std::string(100, 'x'), {}, false, 6u << 20}}),
       "the entry claims to be compressed beyond any real file"},
  };
  for (const Case& c : cases) {
    auto reader = ZipReader::from_bytes(c.archive);
    // Opening succeeds even for the false claim, since the ratio is judged only when an entry is
    // read.
    ASSERT_TRUE(reader) << c.name;
    // With the highest limit, the caller's maximum cannot be what refuses the entry.
    const auto read = reader->read(0, kMaxZipEntryBytes);
    const auto extracted = reader->extract_to_file(0, folder.path() / "out", kMaxZipEntryBytes);
    if (c.outcome.empty()) {
      EXPECT_EQ(read.value_or("<refused>"), zeros) << c.name;
      EXPECT_TRUE(extracted) << c.name;
    } else {
      EXPECT_EQ(read ? std::string("<read>") : read.error().reason, c.outcome) << c.name;
      EXPECT_FALSE(extracted) << c.name;
      // The refusal comes before the target is opened, so no file is created.
      EXPECT_FALSE(fs::exists(folder.path() / "out")) << c.name;
    }
    // Clears the way for the next case. Removing a file that does not exist is no error here.
    fs::remove(folder.path() / "out");
  }
}

TEST(ZipWriter, WritesDeflateEntriesWithFixedTimeAndModeAndReadsBack) {
  TempFolder folder;
  const fs::path archive = folder.path() / "out.zip";
  auto writer = ZipWriter::begin(archive);
  ASSERT_TRUE(writer);
  const std::string big(100'000, 'a');
  ASSERT_TRUE(writer->add("a.png", big));
  ASSERT_TRUE(writer->add("海边.png", "x"));
  // The name is refused although the bytes differ. The writer stays usable, and the archive ends
  // up with the first two entries only.
  const auto repeated = writer->add("a.png", "y");
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error().kind, ZipError::Kind::Archive);
  EXPECT_FALSE(fs::exists(archive));  // nothing at the destination before the end
  ASSERT_TRUE(writer->finish());
  // One file in the folder means that the temporary one became the archive and was not copied.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);

  auto reader = ZipReader::open(archive);
  ASSERT_TRUE(reader) << reader.error().reason;
  ASSERT_EQ(reader->entries().size(), 2u);
  EXPECT_EQ(reader->entries()[1].name, "海边.png");
  EXPECT_EQ(reader->read(0, big.size()).value(), big);

  // libzip opens the file directly here, because the reader does not expose the compression
  // method.
  int code = 0;
  zip_t* raw = zip_open(archive.c_str(), ZIP_RDONLY, &code);
  ASSERT_NE(raw, nullptr);
  for (zip_uint64_t i = 0; i < 2; ++i) {
    zip_stat_t stat;
    ASSERT_EQ(zip_stat_index(raw, i, 0, &stat), 0);
    EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE);
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    ASSERT_EQ(zip_file_get_external_attributes(raw, i, 0, &system, &attributes), 0);
    EXPECT_EQ(system, ZIP_OPSYS_UNIX);
    EXPECT_EQ(attributes >> 16, 0100644u);
  }
  zip_discard(raw);
  // The DOS date and time of the first central entry: 1980-01-01 00:00:00.
  const std::string bytes = read_file(archive).value();
  const auto central = bytes.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  // Time and date are two bytes each, starting 12 bytes into the header. Midnight is 00 00, and
  // the date 0x0021 (month 1 times 32, plus day 1) is stored as 21 00.
  EXPECT_EQ(bytes.substr(central + 12, 4), std::string("\0\0\x21\0", 4));
}

TEST(ZipWriter, AnUnfinishedArchiveLeavesTheEarlierFileAndNoTrace) {
  TempFolder folder;
  const fs::path archive = folder.path() / "out.zip";
  ASSERT_TRUE(write_file_atomically(archive, "earlier"));
  {
    // The inner block ends the writer's life without a call to finish, so its destructor has to
    // clean up.
    auto writer = ZipWriter::begin(archive);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->add("a", "b"));
  }
  EXPECT_EQ(read_file(archive).value(), "earlier");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// Takes the writer's separate path for an empty archive. The reader must accept the resulting 22
// bytes, the smallest size it allows.
TEST(ZipWriter, AnArchiveWithoutEntriesIsStillAnArchive) {
  TempFolder folder;
  auto writer = ZipWriter::begin(folder.path() / "empty.zip");
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->finish());
  auto reader = ZipReader::open(folder.path() / "empty.zip");
  ASSERT_TRUE(reader) << reader.error().reason;
  EXPECT_TRUE(reader->entries().empty());
}

}  // namespace
}  // namespace velmora
