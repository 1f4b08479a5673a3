#pragma once

// The one record by which the program points at a local media file, the earlier versions of an edited image,
// and the pasted image that the page sends as bytes. Copies are deep: a copy can be changed (an edited output,
// an archived copy) without touching the reference it came from.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.h"

namespace velmora {

// One earlier version of an edited image. Note the key order: `size` before `kind`, unlike a reference.
struct ImageEditSnapshot {
  std::string id;
  std::string name;
  std::string path;
  std::uint64_t size = 0;
  std::optional<std::string> kind;
  std::optional<bool> previewRequired;
  std::optional<std::string> alias;
  std::optional<std::string> role;

  friend bool operator==(const ImageEditSnapshot&, const ImageEditSnapshot&) = default;
};

struct MediaReference {
  std::string id;
  std::string name;
  std::string path;
  std::string kind;  // "image", "video" or "audio"; any text is kept as given
  std::uint64_t size = 0;
  std::optional<std::string> alias;
  std::optional<std::string> role;  // "first_frame", "last_frame", "reference"; any text is kept as given
  std::vector<ImageEditSnapshot> editHistory;  // oldest first
  bool previewRequired = false;

  friend bool operator==(const MediaReference&, const MediaReference&) = default;
};

// One pasted image as the page sends it; only ever read.
struct ImportedMediaFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

template <>
struct RecordSchema<ImageEditSnapshot> {
  using R = ImageEditSnapshot;
  static constexpr std::string_view name = "ImageEditSnapshot";
  static inline const auto fields =
      std::make_tuple(required("id", &R::id), required("name", &R::name), required("path", &R::path),
                      required("size", &R::size), optional("kind", &R::kind),
                      optional("previewRequired", &R::previewRequired), optional("alias", &R::alias),
                      optional("role", &R::role));
};

template <>
struct RecordSchema<MediaReference> {
  using R = MediaReference;
  static constexpr std::string_view name = "MediaReference";
  static inline const auto fields = std::make_tuple(
      required("id", &R::id), required("name", &R::name), required("path", &R::path), required("kind", &R::kind),
      required("size", &R::size), optional("alias", &R::alias), optional("role", &R::role),
      defaulted("editHistory", &R::editHistory), defaulted("previewRequired", &R::previewRequired));
};

template <>
struct RecordSchema<ImportedMediaFile> {
  static constexpr std::string_view name = "ImportedMediaFile";
  static inline const auto fields =
      std::make_tuple(required("name", &ImportedMediaFile::name), required("bytes", &ImportedMediaFile::bytes));
};

// Readers of stored text (task and work rows); a failure is DataFormat.
Result<MediaReference> parse_media_reference_json(std::string_view text);
Result<std::vector<MediaReference>> parse_media_reference_list_json(std::string_view text);

std::string write_media_reference_json(const MediaReference& reference);
std::string write_media_reference_list_json(const std::vector<MediaReference>& references);
// The indented form of the side files written next to generated media.
std::string write_media_reference_pretty_json(const MediaReference& reference);

}  // namespace velmora
