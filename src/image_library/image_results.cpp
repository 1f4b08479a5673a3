/*
 * Finds the one image in a provider's answer and returns its file bytes, checked by a full decode.
 * `openai_image_result_bytes` looks for Base64 text, then a URL, then a bare string; a URL goes
 * through `download_image_result`, which may follow further JSON answers. Base64 found on either
 * way goes through `decode_image_payload`, and `generated_image_extension` decides whether bytes
 * count as an image. Costs are read separately from the same answer by
 * `GeneratedImage::from_payload`.
 */
#include "image_library/fill_text.h"
#include "image_library/image_results.h"

#include <array>
#include <cmath>

#include "core/json_pointer.h"
#include "core/text.h"
#include "core/url.h"
#include "imaging/base64.h"
#include "imaging/full_decode_limit.h"
#include "imaging/image_codec.h"
#include "imaging/image_format.h"
#include "services/wallet_balance.h"

namespace velmora {
namespace {

// The order is the precedence: `first_text` takes the earliest pointer that holds non-blank text.
// The array size is written out, so change it with the list; a size too large would leave empty
// pointers at the end.
constexpr std::array<std::string_view, 14> kBase64Pointers = {
    "/data/0/b64_json",     "/output/0/b64_json", "/data/0/image",        "/data/0/image_base64",
    "/data/0/base64",       "/output/0/image",    "/output/0/image_base64", "/result/b64_json",
    "/result/image",        "/result/image_base64", "/result/base64",     "/images/0/b64_json",
    "/images/0/image",      "/images/0/image_base64"};

// Some names appear twice because providers send either form: for `"image_url": {"url": "..."}`
// the pointer `/data/0/image_url` meets an object and is passed over, and `/data/0/image_url/url`
// then finds the text.
constexpr std::array<std::string_view, 18> kUrlPointers = {
    "/data/0/url",          "/output/0/url",          "/output_url",         "/data/output_url",
    "/data/0/image_url",    "/data/0/imageUrl",       "/data/0/image_url/url", "/data/0/imageUrl/url",
    "/output/0/image_url",  "/output/0/imageUrl",     "/output/0/image_url/url", "/output/0/imageUrl/url",
    "/result/url",          "/result/image_url",      "/result/imageUrl",    "/images/0/url",
    "/images/0/image_url",  "/images/0/imageUrl"};

// Counts passes of the download loop; a redirect the client follows inside one fetch is not
// counted.
constexpr int kMaxResultFetches = 3;

// A missing, non-string or blank value moves the search on to the next pointer instead of ending
// it. The text is returned trimmed and as a copy, so it may outlive the answer.
template <std::size_t N>
std::optional<std::string> first_text(const Json& answer, const std::array<std::string_view, N>& pointers) {
  for (std::string_view pointer : pointers) {
    const Json* value = json_pointer_value(answer, pointer);
    if (!value || !value->is_string()) continue;
    const std::string_view text = trim(value->get_ref<const std::string&>());
    if (!text.empty()) return std::string(text);
  }
  return std::nullopt;
}

// Zero is a valid cost. A negative, infinite or NaN amount counts as absent, which lets the caller
// try its next source.
std::optional<double> usable_cost(std::optional<double> value) {
  if (value && std::isfinite(*value) && *value >= 0) return value;
  return std::nullopt;
}

// Accepts tab and 0x20 to 0x7e; a single other byte rejects the whole value, since the text may
// end up in an error message.
bool is_visible_header_text(std::string_view text) {
  for (unsigned char c : text) {
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return false;
  }
  return true;
}

// Empty means a missing or an unprintable header. Lowercasing lets the later search for "json"
// match `Application/JSON` too.
std::string kept_content_type(const HttpResponse& response) {
  const auto type = response.header("content-type");
  if (!type || !is_visible_header_text(*type)) return {};
  return to_ascii_lowercase(*type);
}

bool is_data_url(std::string_view url) {
  return url.size() > 4 && equals_ignoring_ascii_case(url.substr(0, 5), "data:");
}

// Runs for the first address and for any address found in a fetched answer, so a JSON answer
// cannot lead on to a `file:` or `ftp:` address.
Result<HttpResponse> fetch_result(const ResultFetch& fetch, const std::string& url) {
  const auto parts = parse_url(url);
  if (!parts || (parts->scheme != "http" && parts->scheme != "https")) {
    return fail_message("图片结果地址不是 HTTP(S) 地址，已拒绝下载。");
  }
  HttpRequest request;
  request.url = url;
  request.max_body_bytes = fetch.max_body_bytes;
  request.credentials = Credentials::None;
  return fetch.client.send(request);
}

}  // namespace

// Tries points, then the relay's cost block, then the usage figure, and stops at the first usable
// amount. Points must be a JSON number, while the other two go through `wallet_number`, which also
// reads text such as "2.5". If none fits, the amount stays 0 with no currency.
GeneratedImage GeneratedImage::from_payload(std::string bytes, const Json& answer, std::optional<std::string> remote_id) {
  GeneratedImage image{std::move(bytes), std::move(remote_id), 0, std::nullopt};
  const Json* points = json_pointer_value(answer, "/velmora_points/amount");
  if (points && points->is_number()) {
    if (const auto amount = usable_cost(points->get<double>())) {
      image.cost_amount = *amount;
      image.cost_currency = "POINTS";
      return image;
    }
  }
  if (answer.is_object()) {
    const auto cost = answer.find("velmora_cost");
    if (cost != answer.end() && cost->is_object()) {
      const auto source = cost->find("source");
      const auto currency = cost->find("currency");
      const auto amount_member = cost->find("amount");
      const auto amount = usable_cost(wallet_number(amount_member != cost->end() ? &*amount_member : nullptr));
      // The block counts only as a whole: an estimate, an unusable amount or a blank currency
      // falls through to the usage figure below.
      if (source != cost->end() && source->is_string() && source->get_ref<const std::string&>() == "provider_actual" &&
          amount && currency != cost->end() && currency->is_string() &&
          !is_blank(currency->get_ref<const std::string&>())) {
        image.cost_amount = *amount;
        image.cost_currency = std::string(trim(currency->get_ref<const std::string&>()));
        return image;
      }
    }
  }
  if (const auto amount = usable_cost(wallet_number(json_pointer_value(answer, "/usage/cost_rmb")))) {
    image.cost_amount = *amount;
    const Json* currency = json_pointer_value(answer, "/usage/cost_currency");
    // A usage figure without a usable currency is taken as CNY.
    image.cost_currency = currency && currency->is_string() && !is_blank(currency->get_ref<const std::string&>())
                              ? std::string(trim(currency->get_ref<const std::string&>()))
                              : std::string("CNY");
  }
  return image;
}

Result<std::string> decode_image_payload(std::string_view text) {
  std::string_view payload = trim(text);
  // Base64 has no comma, so the first one can only end a data-URL head:
  // "data:image/png;base64,iVBOR" leaves "iVBOR". Text after the comma is not trimmed again.
  if (const auto comma = payload.find(','); comma != std::string_view::npos) payload = payload.substr(comma + 1);
  auto bytes = base64_decode(payload);
  if (!bytes) return fail_message(fill_text("无法解析图片接口返回的 Base64 数据：{}", {bytes.error().message}));
  return std::move(*bytes);
}

// Goes from cheap to costly: the format is sniffed, then matched against the supported ones, and
// only then are the pixels decoded. A cut-off file can pass the first two steps and fails the
// third. The pixels are dropped afterwards.
Result<std::string> generated_image_extension(std::string_view bytes) {
  const auto format = sniff_image_format(bytes);
  if (!format) return fail_message("图片接口返回的内容不是可识别的图片文件。");
  if (!is_decodable(*format)) return fail_message("图片接口返回了不支持的文件格式；仅支持 JPEG、PNG 和 WebP。");
  // Results of many requests at once (a storyboard's frames) are checked here together: the decode waits its turn.
  const FullDecodeSlot slot;
  const auto decoded = decode_image(bytes, DecodeLimits{}, Orientation::Ignore);
  if (!decoded) return fail_message(fill_text("图片接口返回的文件已损坏：{}", {decoded.error().message}));
  return std::string(image_extension(*format));
}

// Compares pixels, not file bytes, so the same picture encoded differently still matches. Width
// and height are needed as well: 8x6 and 6x8 have pixel buffers of equal length. An input that
// cannot be decoded counts as different.
bool decoded_image_matches_input(const Image& output, std::string_view input_bytes) {
  const auto input = decode_image(input_bytes, DecodeLimits{}, Orientation::Ignore);
  if (!input) return false;
  return input->width == output.width && input->height == output.height && input->rgba == output.rgba;
}

Result<std::string> download_image_result(const ResultFetch& fetch, std::string_view first_url) {
  std::string url(first_url);
  // The loop has no condition of its own: a pass either returns or continues with a new URL, and
  // the limit on `pass` below is what ends a chain of answers.
  for (int pass = 1;; ++pass) {
    url = std::string(trim(url));
    if (is_data_url(url)) return decode_image_payload(url);
    const HttpResponse response = VL_TRY(fetch_result(fetch, url));
    const std::string content_type = kept_content_type(response);
    if (!response.is_success()) return fail_message(fill_text("下载通用图片接口结果失败：HTTP {}", {std::to_string(response.status)}));
    // The body is tried as an image before its type is looked at, so a PNG labelled as JSON is
    // still accepted.
    if (generated_image_extension(response.body)) return response.body;
    const bool looks_like_json = content_type.contains("json") || response.body.starts_with('{') ||
                                 response.body.starts_with('[');
    if (looks_like_json) {
      if (const auto answer = parse_json(response.body)) {
        if (const auto base64 = first_text(*answer, kBase64Pointers)) return decode_image_payload(*base64);
        if (auto next = first_text(*answer, kUrlPointers)) {
          // The third answer may still contain the image itself, but not a further address: that
          // would need a fourth fetch.
          if (pass >= kMaxResultFetches) return fail_message("图片结果地址嵌套层级过深，无法解析。");
          url = std::move(*next);
          continue;
        }
      }
    }
    // Last try: the whole body as Base64 text. Binary data becomes empty text, and text that
    // happens to decode must still pass the image check.
    const std::string_view text = is_valid_utf8(response.body) ? std::string_view(response.body) : std::string_view();
    if (auto decoded = decode_image_payload(text); decoded && generated_image_extension(*decoded)) {
      return std::move(*decoded);
    }
    return fail_message(fill_text("图片结果地址返回的内容不是图片文件（Content-Type: {}）。",
                                   {content_type.empty() ? std::string_view("未知") : std::string_view(content_type)}));
  }
}

Result<HttpResponse> fetch_result_without_key(const HttpClient& client, std::string_view url) {
  HttpRequest request{.method = HttpMethod::Get, .url = std::string(url)};
  request.credentials = Credentials::None;
  request.max_body_bytes = kMaxImageResultBytes;
  return client.send(request);
}

Result<std::string> openai_image_result_bytes(const ResultFetch& fetch, const Json& answer) {
  std::string bytes;
  if (const auto base64 = first_text(answer, kBase64Pointers)) {
    bytes = VL_TRY(decode_image_payload(*base64));
  } else if (const auto url = first_text(answer, kUrlPointers)) {
    bytes = VL_TRY(download_image_result(fetch, *url));
  } else {
    // Covers answers such as `{"data": ["iVBOR..."]}`. `/output/0` is looked at only when
    // `/data/0` does not exist.
    const Json* first = json_pointer_value(answer, "/data/0");
    if (!first) first = json_pointer_value(answer, "/output/0");
    if (!first || !first->is_string()) {
      return fail_message("通用图片接口已响应，但没有返回 data[0].url 或 data[0].b64_json。");
    }
    bytes = VL_TRY(decode_image_payload(first->get_ref<const std::string&>()));
  }
  // Only a failure matters here; the extension is discarded. This check covers all three branches,
  // including Base64 that `download_image_result` decoded without checking its format.
  VL_TRY(generated_image_extension(bytes));
  return bytes;
}

}  // namespace velmora
