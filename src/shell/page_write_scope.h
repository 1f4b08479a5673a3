#pragma once

// The files the page may write through the shell: only those the user chose in a save dialog during this run
// (and the export path the program itself proposed). Anything running in the page can ask for a write, so a
// path the user never picked is refused whatever it looks like.

#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>

namespace velmora {

class PageWriteScope {
 public:
  // False when the path cannot be told apart from others (not absolute, or not resolvable); it is not added.
  bool allow(std::string_view path);
  bool allows(std::string_view path) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::filesystem::path> allowed_;
};

}  // namespace velmora
