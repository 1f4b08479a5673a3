#include "media/zip_archive.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include "core/fs.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

void put16(std::string& out, unsigned v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, unsigned long v) {
  put16(out, static_cast<unsigned>(v & 0xFFFF));
  put16(out, static_cast<unsigned>((v >> 16) & 0xFFFF));
}

// A one-entry archive with a stored (uncompressed) entry, written byte by byte so that the name can hold
// anything, a NUL included.
std::string hand_made_zip(std::string_view name, std::string_view data) {
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  std::string zip;
  put32(zip, 0x04034b50); put16(zip, 20); put16(zip, 0); put16(zip, 0); put16(zip, 0); put16(zip, 0x21);
  put32(zip, crc); put32(zip, data.size()); put32(zip, data.size()); put16(zip, name.size()); put16(zip, 0);
  zip += name;
  zip += data;
  const std::size_t directory_offset = zip.size();
  put32(zip, 0x02014b50); put16(zip, 20); put16(zip, 20); put16(zip, 0); put16(zip, 0); put16(zip, 0);
  put16(zip, 0x21); put32(zip, crc); put32(zip, data.size()); put32(zip, data.size()); put16(zip, name.size());
  put16(zip, 0); put16(zip, 0); put16(zip, 0); put16(zip, 0); put32(zip, 0); put32(zip, 0);
  zip += name;
  const std::size_t directory_size = zip.size() - directory_offset;
  put32(zip, 0x06054b50); put16(zip, 0); put16(zip, 0); put16(zip, 1); put16(zip, 1);
  put32(zip, directory_size); put32(zip, directory_offset); put16(zip, 0);
  return zip;
}

TEST(ZipReader, SeesNamesAsStoredBytesAndRefusesANulInAName) {
  auto plain = ZipReader::from_bytes(hand_made_zip("海边/a.txt", "hello"));
  ASSERT_TRUE(plain) << plain.error().reason;
  ASSERT_EQ(plain->entries().size(), 1u);
  EXPECT_EQ(plain->entries()[0].name, "海边/a.txt");
  EXPECT_EQ(plain->read(0, 100).value(), "hello");
  EXPECT_FALSE(plain->read(0, 4));  // larger than the caller allows

  using namespace std::string_view_literals;
  auto with_nul = ZipReader::from_bytes(hand_made_zip("a\0b"sv, "x"));
  ASSERT_FALSE(with_nul);
  EXPECT_EQ(with_nul.error().reason, "an entry name contains a NUL byte");

  for (std::string junk : {std::string(), std::string("PK\x05\x06"), std::string(100, 'x')}) {
    EXPECT_FALSE(ZipReader::from_bytes(junk)) << junk.size();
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
  const auto repeated = writer->add("a.png", "y");
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error().kind, ZipError::Kind::Archive);
  EXPECT_FALSE(fs::exists(archive));  // nothing at the destination before the end
  ASSERT_TRUE(writer->finish());
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);

  auto reader = ZipReader::open(archive);
  ASSERT_TRUE(reader) << reader.error().reason;
  ASSERT_EQ(reader->entries().size(), 2u);
  EXPECT_EQ(reader->entries()[1].name, "海边.png");
  EXPECT_EQ(reader->read(0, big.size()).value(), big);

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
  EXPECT_EQ(bytes.substr(central + 12, 4), std::string("\0\0\x21\0", 4));
}

TEST(ZipWriter, AnUnfinishedArchiveLeavesTheEarlierFileAndNoTrace) {
  TempFolder folder;
  const fs::path archive = folder.path() / "out.zip";
  ASSERT_TRUE(write_file_atomically(archive, "earlier"));
  {
    auto writer = ZipWriter::begin(archive);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->add("a", "b"));
  }
  EXPECT_EQ(read_file(archive).value(), "earlier");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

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
