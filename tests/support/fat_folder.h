#pragma once

// A folder on a small FAT file system, mounted through FUSE (`mkfs.fat` and `fusefat`) for one test and
// unmounted afterwards. FAT is what many USB and camera drives carry: it has no hard links, and its FUSE driver
// knows no exclusive rename either. Where the tools or /dev/fuse are missing, `available()` is false and the
// test says so by skipping.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"

namespace velmora::testing {

class FatFolder {
 public:
  FatFolder() {
    const std::filesystem::path image = holder_.path() / "drive.img";
    std::filesystem::create_directory(mount_point());
    { std::ofstream(image, std::ios::binary).close(); }
    std::filesystem::resize_file(image, 8u * 1024u * 1024u);
    const std::string quiet = " >/dev/null 2>&1";
    if (std::system(("mkfs.fat " + quoted(image) + quiet).c_str()) != 0) return;
    if (std::system(("fusefat -o rw+ " + quoted(image) + " " + quoted(mount_point()) + quiet).c_str()) != 0) return;
    mounted_ = is_other_device();
  }
  ~FatFolder() {
    if (mounted_) (void)std::system(("fusermount -u " + quoted(mount_point()) + " >/dev/null 2>&1").c_str());
  }
  FatFolder(const FatFolder&) = delete;
  FatFolder& operator=(const FatFolder&) = delete;

  bool available() const { return mounted_; }
  std::filesystem::path path() const { return mount_point(); }

 private:
  std::filesystem::path mount_point() const { return holder_.path() / "drive"; }
  bool is_other_device() const {
    struct stat drive {}, holder {};
    return ::stat(mount_point().c_str(), &drive) == 0 && ::stat(holder_.path().c_str(), &holder) == 0 &&
           drive.st_dev != holder.st_dev;
  }
  static std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

  TempFolder holder_{"velmora-fat"};
  bool mounted_ = false;
};

}  // namespace velmora::testing
