#pragma once

// The end every image protocol shares: somewhere in the provider's answer is one image, as Base64 text, a data
// URL, a download URL, or a URL whose answer is again JSON that points to the image. This turns it into the
// bytes of one checked JPEG, PNG or WebP file, with the provider's task id and the cost its answer reports.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/http_client.h"
#include "core/json.h"
#include "imaging/image.h"

namespace velmora {

struct GeneratedImage {
  std::string bytes;  // the encoded file as received, never re-encoded
  std::optional<std::string> remote_id;
  double cost_amount = 0;  // meaningful only with a currency
  std::optional<std::string> cost_currency;

  // The cost found in `answer` (points, the relay's actual cost, or the usage money figure); never fails.
  static GeneratedImage from_payload(std::string bytes, const Json& answer, std::optional<std::string> remote_id);
};

// Base64 text, with or without a data-URL head (everything up to the first comma is dropped).
Result<std::string> decode_image_payload(std::string_view text);

// "png", "jpg" or "webp" once the bytes have decoded in full; a refusal in the user's words otherwise.
Result<std::string> generated_image_extension(std::string_view bytes);

// Whether the input file is the same picture as the already decoded output: same size, same RGBA pixels.
bool decoded_image_matches_input(const Image& output, std::string_view input_bytes);

// The largest result file read whole; a longer answer is refused by its announced length and while reading.
inline constexpr std::size_t kMaxImageResultBytes = 256u * 1024u * 1024u;

// How result URLs are fetched. A result URL never gets the service key, not even on the service's own origin: the
// answer names the address, and whoever controls that answer must not be able to collect the key with it.
struct ResultFetch {
  const HttpClient& client;
  std::size_t max_body_bytes = kMaxImageResultBytes;
};

// A plain GET of a result address with no key, read whole up to the result cap; the caller words a bad status.
Result<HttpResponse> fetch_result_without_key(const HttpClient& client, std::string_view url);

// The image bytes behind a result URL, following JSON answers that point further (three fetches at most).
Result<std::string> download_image_result(const ResultFetch& fetch, std::string_view url);

// The image of an OpenAI-style images answer: its Base64 text, else its URL, else a bare text at "/data/0" or
// "/output/0"; the bytes must be a JPEG, PNG or WebP image.
Result<std::string> openai_image_result_bytes(const ResultFetch& fetch, const Json& answer);

}  // namespace velmora
