#pragma once

// One entry of the image works library: the generated file with its prompt, model, service, request
// parameters, references and cost. Stored compact in the history database and pretty in the side file next to
// the image.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.h"
#include "records/media_reference.h"

namespace velmora {

struct ImageWorkParameters {
  std::string size;        // what the caller asked for, such as "16:9"
  std::string resolution;  // such as "2k"
  std::string protocol;    // the concrete image protocol the call went to
  std::string requestSize;
  std::optional<std::string> quality;

  friend bool operator==(const ImageWorkParameters&, const ImageWorkParameters&) = default;
};

struct ImageWork {
  std::string id;  // the id of `output`
  std::string title;
  std::string prompt;
  std::string createdAt;  // RFC 3339 in UTC with "+00:00"
  std::string model;
  std::optional<std::string> modelRecordId;
  std::string source;  // "canvas", "edit", "expansion", "storyboard"
  std::string apiServiceId;  // empty in works of older versions
  std::string apiBaseUrl;    // empty in works of older versions
  ImageWorkParameters parameters;
  MediaReference output;
  std::vector<MediaReference> references;
  std::optional<std::string> remoteId;
  std::optional<double> costAmount;
  std::optional<std::string> costCurrency;
  std::optional<std::string> costSource;
  bool favorite = false;
  std::vector<std::string> tags;

  friend bool operator==(const ImageWork&, const ImageWork&) = default;
};

template <>
struct RecordSchema<ImageWorkParameters> {
  using R = ImageWorkParameters;
  static constexpr std::string_view name = "ImageWorkParameters";
  static inline const auto fields =
      std::make_tuple(required("size", &R::size), required("resolution", &R::resolution),
                      required("protocol", &R::protocol), required("requestSize", &R::requestSize),
                      optional("quality", &R::quality));
};

template <>
struct RecordSchema<ImageWork> {
  using R = ImageWork;
  static constexpr std::string_view name = "ImageWork";
  static inline const auto fields = std::make_tuple(
      required("id", &R::id), required("title", &R::title), required("prompt", &R::prompt),
      required("createdAt", &R::createdAt), required("model", &R::model),
      optional("modelRecordId", &R::modelRecordId), required("source", &R::source),
      defaulted("apiServiceId", &R::apiServiceId), defaulted("apiBaseUrl", &R::apiBaseUrl),
      required("parameters", &R::parameters), required("output", &R::output),
      required("references", &R::references), optional("remoteId", &R::remoteId),
      optional("costAmount", &R::costAmount), optional("costCurrency", &R::costCurrency),
      optional("costSource", &R::costSource), required("favorite", &R::favorite), required("tags", &R::tags));
};

// The `json` column of a work row and every command result that carries works.
std::string write_image_work_json(const ImageWork& work);
// The side file next to the image.
std::string write_image_work_pretty_json(const ImageWork& work);
// A stored work; a failure is DataFormat.
Result<ImageWork> parse_image_work_json(std::string_view text);

}  // namespace velmora
