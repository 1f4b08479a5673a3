/*
 * Builds small tar archives by hand and runs them through unpacking and installing in temporary
 * folders. Entry values become 512-byte headers with data in ustar(), archive() joins them, adds
 * the end blocks and compresses the result, and the tests then look at what reached the disk.
 * Writing the headers directly makes it possible to produce entries that a normal tar program
 * would avoid, such as names with ".." or a wrong checksum.
 */
#include "lib/update_package.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/fs.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// The defaults describe a plain, non-executable file, so a test spells out just what differs.
// `link` is used by the link types alone.
struct Entry {
  std::string name;
  char type = '0';
  std::string data{};
  unsigned mode = 0644;
  std::string link{};
};

// One ustar member, written the way tar writes it, so each test shows exactly the entry it is about.
std::string ustar(const Entry& entry) {
  std::array<char, 512> header{};
  auto put = [&](std::size_t offset, std::string_view text) { std::memcpy(header.data() + offset, text.data(), text.size()); };
  auto put_octal = [&](std::size_t offset, std::size_t width, unsigned long long value) {
    char text[32];
    // Writes width - 1 digits padded with zeros; the final byte of the field stays NUL from the
    // zeroed header. A size of 19 in a field of 12 becomes "00000000023".
    std::snprintf(text, sizeof text, "%0*llo", static_cast<int>(width - 1), value);
    put(offset, text);
  };
  put(0, entry.name);
  put_octal(100, 8, entry.mode);
  put_octal(108, 8, 0);
  put_octal(116, 8, 0);
  put_octal(124, 12, entry.data.size());
  put_octal(136, 12, 0);
  header[156] = entry.type;
  put(157, entry.link);
  // The literal is split so that "\0" does not absorb the two zeros into one escape. The length is
  // given because a NUL in the middle would otherwise end the text.
  put(257, std::string_view("ustar\0" "00", 8));
  // The checksum field must hold spaces while the sum is taken; only then is the result written
  // over it.
  std::memset(header.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (const char c : header) sum += static_cast<unsigned char>(c);
  char checksum[8];
  std::snprintf(checksum, sizeof checksum, "%06o", sum);
  // Six digits and a NUL are copied, and the eighth byte remains a space.
  std::memcpy(header.data() + 148, checksum, 7);
  std::string out(header.data(), header.size());
  out += entry.data;
  // The 19 bytes of kProgram get 493 bytes of padding. The outer remainder turns 512 into 0 for
  // data that is empty or already fills its blocks.
  out.append((512 - entry.data.size() % 512) % 512, '\0');
  return out;
}

std::string gzip(std::string_view bytes) {
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives room for the worst case, so a single deflate call with Z_FINISH completes
  // the stream; the string is then cut to the size really written.
  std::string out(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string archive(const std::vector<Entry>& entries) {
  std::string tar;
  for (const Entry& entry : entries) tar += ustar(entry);
  // Two zero blocks close a tar archive.
  tar.append(1024, '\0');
  return gzip(tar);
}

const Entry kProgram{"./velmora", '0', "#!/bin/sh\necho new\n", 0755};

TEST(UpdatePackage, UnpacksFilesAndFoldersWithTheirExecutableBit) {
  TempFolder folder;
  // No entry exists for "share/velmora/", so unpacking has to create that folder for the file.
  // "./" stands for the destination itself and must be accepted.
  const auto bytes = archive({{"./", '5'}, kProgram, {"share/", '5'}, {"share/velmora/notes.txt", '0', "说明"}});
  ASSERT_TRUE(unpack_update_archive(bytes, folder.path()).has_value());
  EXPECT_EQ(read_file(folder.path() / "velmora").value(), kProgram.data);
  EXPECT_EQ(read_file(folder.path() / "share/velmora/notes.txt").value(), "说明");
  EXPECT_NE(fs::status(folder.path() / "velmora").permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(fs::status(folder.path() / "share/velmora/notes.txt").permissions() & fs::perms::owner_exec,
            fs::perms::none);
}

TEST(UpdatePackage, RefusesEverythingThatCouldReachOutsideOrIsNotAPlainFile) {
  // Each list begins with a good program, so the second entry has to cause the refusal. In the
  // last list "velmora" and "./velmora" are spelled differently but lead to the same path.
  const std::vector<std::vector<Entry>> refused = {
      {kProgram, {"../escape", '0', "x"}},
      {kProgram, {"share/../../escape", '0', "x"}},
      {kProgram, {"/tmp/escape", '0', "x"}},
      {kProgram, {"link", '2', "", 0777, "/etc/passwd"}},
      {kProgram, {"hard", '1', "", 0644, "velmora"}},
      {kProgram, {"device", '3'}},
      {kProgram, {"././@LongLink", 'L', "a-very-long-name"}},
      {kProgram, {"velmora", '0', "second copy", 0755}},
  };
  for (const auto& entries : refused) {
    TempFolder outer;
    // The destination is one level down, so a "../escape" that got through would land in `outer`,
    // where the test can see it.
    const fs::path destination = outer.path() / "unpacked";
    fs::create_directory(destination);
    const auto unpacked = unpack_update_archive(archive(entries), destination);
    ASSERT_FALSE(unpacked.has_value()) << entries.back().name;
    EXPECT_EQ(unpacked.error().message(), kUpdatePackageInvalid);
    EXPECT_FALSE(fs::exists(outer.path() / "escape"));
  }
}

TEST(UpdatePackage, RefusesDamagedArchives) {
  std::string tar = ustar(kProgram);
  std::string bad_checksum = tar;
  // The name changes after the checksum was computed, so the stored sum no longer fits.
  bad_checksum[0] = 'V';
  // 88 bytes remain after the header, fewer than the 512 that the padded contents need.
  const std::string cut = ustar(kProgram).substr(0, 600);  // ends inside the file, without the end blocks
  // The last two inputs fail in decompression, before any tar header is read: one has no gzip
  // wrapper, the other stops after 40 bytes.
  for (const std::string& bytes : {gzip(bad_checksum + std::string(1024, '\0')), gzip(cut), std::string("not gzip"),
                                   gzip(tar + std::string(1024, '\0')).substr(0, 40)}) {
    TempFolder folder;
    EXPECT_FALSE(unpack_update_archive(bytes, folder.path()).has_value());
  }
}

TEST(UpdatePackage, InstallSwapsTheCurrentLinkToTheNewVersion) {
  TempFolder root;
  ASSERT_TRUE(install_update_package(root.path(), "0.5.15", archive({kProgram})).has_value());
  EXPECT_EQ(fs::read_symlink(root.path() / "current"), fs::path("versions/0.5.15"));
  EXPECT_EQ(read_file(installed_program(root.path())).value(), kProgram.data);

  // Named without "./", so both usual spellings of the program's path are installed in this test.
  const Entry newer{"velmora", '0', "#!/bin/sh\necho newer\n", 0755};
  ASSERT_TRUE(install_update_package(root.path(), "0.6.0", archive({newer})).has_value());
  EXPECT_EQ(read_file(installed_program(root.path())).value(), newer.data);
  // Nothing half-done is left behind: the two versions and the link.
  std::vector<std::string> names;
  // The iterator also lists names that begin with a dot, so a forgotten staging folder would show
  // up here.
  for (const auto& entry : fs::directory_iterator(root.path() / "versions")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"0.5.15", "0.6.0"}));
}

TEST(UpdatePackage, AFailedInstallLeavesTheCurrentVersionAlone) {
  TempFolder root;
  ASSERT_TRUE(install_update_package(root.path(), "0.5.15", archive({kProgram})).has_value());
  // The first two packages unpack fully and fail the check for an executable program; the third
  // fails while unpacking, after its program has been written. Both stages have to clean up.
  const std::vector<std::string> refused = {
      archive({{"velmora", '0', "not executable", 0644}}),
      archive({{"other", '0', "no program", 0755}}),
      archive({kProgram, {"../escape", '0', "x"}}),
  };
  for (const std::string& bytes : refused) {
    EXPECT_FALSE(install_update_package(root.path(), "0.6.0", bytes).has_value());
    EXPECT_EQ(fs::read_symlink(root.path() / "current"), fs::path("versions/0.5.15"));
    // One entry means that neither a 0.6.0 folder nor its staging folder remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(root.path() / "versions"), fs::directory_iterator()), 1);
  }
  // The version names a folder, so only a version may.
  EXPECT_FALSE(install_update_package(root.path(), "../0.6.0", archive({kProgram})).has_value());
}

}  // namespace
}  // namespace velmora
