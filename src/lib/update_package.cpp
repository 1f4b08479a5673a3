/*
 * Unpacks a gzip-compressed tar package and installs it as one version below the install root.
 * install_update_package drives the work: it unpacks into a hidden staging folder, checks the
 * program, renames the folder to its version name and finally swaps the `current` link. The
 * archive is unpacked in memory first, then walked block by block, with each header checked before
 * its entry touches the disk. The order of the steps matters, because `current` may only name a
 * folder that is already complete.
 */
#include "lib/update_package.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/fs.h"
#include "core/ids.h"
#include "lib/update_feed.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Far above any real package; a larger archive is refused rather than filling the disk or memory.
constexpr std::size_t kMaxUnpackedBytes = std::size_t{1} << 30;
// Limits entries apart from bytes: an empty file or a folder takes a single 512-byte header, so
// the byte limit alone would let about two million through.
constexpr std::size_t kMaxEntries = 10000;
constexpr std::size_t kBlock = 512;

std::unexpected<AppError> invalid_package() { return fail_message(std::string(kUpdatePackageInvalid)); }

// Inflates in chunks of 64 KiB and tests the limit after each, so the output can pass it by less
// than one chunk before the loop stops. Every way out of the loop reaches inflateEnd, and only a
// stream that reached its end within the limit is returned.
Result<std::string> gunzip(std::string_view bytes) {
  z_stream stream{};
  // 16 + MAX_WBITS: the gzip wrapper, not a bare zlib stream.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return invalid_package();
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  std::array<char, 64 * 1024> chunk{};
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = static_cast<uInt>(chunk.size());
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    out.append(chunk.data(), chunk.size() - stream.avail_out);
    if (out.size() > kMaxUnpackedBytes) break;
    if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) break;  // the stream ended early
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END || out.size() > kMaxUnpackedBytes) return invalid_package();
  return out;
}

// A tar text field ends at its first NUL or, when it fills its whole width, has none.
std::string_view field(std::string_view header, std::size_t offset, std::size_t length) {
  std::string_view text = header.substr(offset, length);
  return text.substr(0, text.find('\0'));
}

// Spaces around the digits are allowed, a blank field is not a number, and any other character
// refuses it. The test against UINT64_MAX >> 3 comes before the multiplication by 8, so the value
// cannot wrap.
std::optional<std::uint64_t> octal(std::string_view text) {
  const auto begin = text.find_first_not_of(' ');
  const auto end = text.find_last_not_of(' ');
  if (begin == std::string_view::npos) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text.substr(begin, end - begin + 1)) {
    if (c < '0' || c > '7' || value > (UINT64_MAX >> 3)) return std::nullopt;
    value = value * 8 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

bool checksum_matches(std::string_view header) {
  const auto stored = octal(field(header, 148, 8));
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i) {
    // The sum is defined with the checksum's own eight bytes counted as spaces. Bytes are added as
    // unsigned, or names outside ASCII would give another total.
    sum += (i >= 148 && i < 156) ? static_cast<unsigned char>(' ') : static_cast<unsigned char>(header[i]);
  }
  return stored && *stored == sum;
}

// The entry's name as folders below the destination (empty for the destination itself, "./"); absent for
// anything that could leave it.
std::optional<fs::path> relative_name(std::string_view header) {
  std::string name(field(header, 0, 100));
  // Only the ustar form keeps a name prefix at offset 345. The GNU magic has a space after "ustar"
  // and does not match, so its bytes there are not taken for a prefix.
  if (field(header, 257, 6) == "ustar") {
    const std::string_view prefix = field(header, 345, 155);
    if (!prefix.empty()) name = std::string(prefix) + "/" + name;
  }
  if (name.empty() || name.front() == '/') return std::nullopt;
  fs::path path;
  // Empty and "." parts are dropped, so "./share//a" becomes "share/a" and "./" becomes an empty
  // path. A ".." is refused even where it would stay inside, as in "share/../a".
  std::string_view rest = name;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    path /= std::string(part);
  }
  return path;
}

Status create_folder(const fs::path& path) {
  std::error_code error;
  fs::create_directories(path, error);
  if (error) return fail(file_error(error));
  return {};
}

Status write_entry(const fs::path& path, std::string_view bytes, bool executable) {
  std::error_code error;
  // Names inside an archive are unique; a second entry of the same name would silently replace the first.
  if (fs::symlink_status(path, error).type() != fs::file_type::not_found) return invalid_package();
  // An archive need not list each folder before the files in it.
  VL_TRY_STATUS(create_folder(path.parent_path()));
  VL_TRY_STATUS(write_file_atomically(path, bytes));
  // Only the executable bit is taken from the archive; all other mode bits, such as set-user-ID,
  // are dropped.
  fs::permissions(path, executable ? fs::perms(0755) : fs::perms(0644), error);
  if (error) return fail(file_error(error));
  return {};
}

bool is_executable_file(const fs::path& path) {
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  return !error && status.type() == fs::file_type::regular && (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// A rename changes the folder that holds the name, so it is the folder that gets flushed, not the
// renamed item.
Status sync_folder(const fs::path& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return fail(file_error(std::error_code(errno, std::generic_category())));
  ::fsync(descriptor);
  ::close(descriptor);
  return {};
}

Status rename_path(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);
  if (error) return fail(file_error(error));
  return {};
}

Status point_current_at(const fs::path& root, std::string_view version) {
  // The link is made under a unique hidden name, because a symlink cannot be created over an
  // existing `current`. Its target is relative to the root, so it still resolves if the whole root
  // is moved.
  const fs::path link = root / ("." + uuid_v4() + ".current");
  std::error_code error;
  fs::create_directory_symlink(fs::path("versions") / std::string(version), link, error);
  if (error) return fail(file_error(error));
  // rename(2) replaces the old link in one step: there is no moment without a `current`.
  if (auto swapped = rename_path(link, root / "current"); !swapped) {
    // The half-finished link is removed, and the error returned is that of the rename, not of this
    // removal.
    fs::remove(link, error);
    return swapped;
  }
  return sync_folder(root);
}

}  // namespace

Result<fs::path> update_install_root(const EnvironmentLookup& environment) {
  return VL_TRY(application_data_dir(environment)).parent_path() / "velmora-ai";
}

fs::path installed_program(const fs::path& root) { return root / "current" / std::string(kUpdateProgramName); }

// `rest` starts at a header on each turn, and the first all-zero block ends the archive with
// success. A refusal can come after earlier entries were written, so the caller has to discard the
// destination on failure.
Status unpack_update_archive(std::string_view gzip_bytes, const fs::path& destination) {
  const std::string archive = VL_TRY(gunzip(gzip_bytes));
  std::string_view rest = archive;
  std::size_t entries = 0;
  while (rest.size() >= kBlock) {
    const std::string_view header = rest.substr(0, kBlock);
    if (std::all_of(header.begin(), header.end(), [](char c) { return c == '\0'; })) return {};
    if (!checksum_matches(header) || ++entries > kMaxEntries) return invalid_package();
    const auto name = relative_name(header);
    const auto size = octal(field(header, 124, 12));
    const auto mode = octal(field(header, 100, 8));
    if (!name || !size || !mode) return invalid_package();
    // Contents are padded to whole blocks: 0 bytes take 0, 1 byte takes 512, 513 take 1024. The
    // 12-character size field holds at most 36 bits, so the addition cannot overflow.
    const std::uint64_t padded = (*size + kBlock - 1) / kBlock * kBlock;
    // The loop condition guarantees a full header, so the subtraction cannot go below zero.
    if (padded > rest.size() - kBlock) return invalid_package();
    const std::string_view contents = rest.substr(kBlock, *size);
    rest.remove_prefix(kBlock + padded);

    const char type = header[156];
    // A folder may have an empty name, meaning the destination itself; a file may not. Type '\0'
    // is the older mark for a plain file.
    if (type == '5') {
      if (*size != 0) return invalid_package();
      VL_TRY_STATUS(create_folder(destination / *name));
    } else if ((type == '0' || type == '\0') && !name->empty()) {
      VL_TRY_STATUS(write_entry(destination / *name, contents, (*mode & 0111) != 0));
    } else {
      // Links, devices and the extension headers of other tar formats have no place in our packages.
      return invalid_package();
    }
  }
  // An archive must end with its zero blocks; a cut-off one is not a package.
  return invalid_package();
}

Status install_update_package(const fs::path& root, std::string_view version, std::string_view gzip_bytes) {
  // The version names a folder: only a version's own characters may reach the path.
  if (!parse_update_version(version)) return invalid_package();
  const fs::path versions = root / "versions";
  VL_TRY_STATUS(create_folder(versions));
  // Staging lies beside the final folder so that the rename stays on one file system. The leading
  // dot keeps it from clashing with a version name, which starts with a digit.
  const fs::path staging = versions / ("." + uuid_v4() + ".unpacking");
  VL_TRY_STATUS(create_folder(staging));
  auto installed = [&]() -> Status {
    VL_TRY_STATUS(unpack_update_archive(gzip_bytes, staging));
    // The program is checked before an existing folder of this version is removed, so a useless
    // package costs nothing.
    if (!is_executable_file(staging / std::string(kUpdateProgramName))) return invalid_package();
    const fs::path target = versions / std::string(version);
    // A folder of this version left by an earlier install that was never started is replaced.
    VL_TRY_STATUS(remove_path_no_follow(target));
    VL_TRY_STATUS(rename_path(staging, target));
    // The new folder name is flushed before `current` is pointed at it, so that the link does not
    // reach the disk ahead of its target.
    VL_TRY_STATUS(sync_folder(versions));
    return point_current_at(root, version);
  }();
  // Once the rename has succeeded the staging name is gone, so a later failure leaves the version
  // folder in place. The result is ignored to keep the first error.
  if (!installed) (void)remove_path_no_follow(staging);
  return installed;
}

}  // namespace velmora
