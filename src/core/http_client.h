#pragma once

// The one HTTP client of the program. Every outgoing request goes through it, from any thread.
//
// Its limits are fixed here so no caller can loosen them: TLS is always verified, only http and https are
// spoken, a request that carries a key or token never follows a redirect (the key would travel to whatever
// host the answer names), bodies read whole have a size cap, header values that could split a header are
// refused, and nothing of a request or an answer is ever logged.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.h"
#include "core/expected.h"
#include "core/json.h"

namespace velmora {

inline constexpr std::string_view kVelmoraUserAgent = "Velmora-AI/0.5.14";

// Large enough for every JSON answer of the services; requests that download media ask for more.
inline constexpr std::size_t kDefaultMaxResponseBodyBytes = 8u * 1024u * 1024u;

struct HttpClientOptions {
  std::chrono::milliseconds request_timeout = std::chrono::seconds(600);
  std::chrono::milliseconds connect_timeout = std::chrono::seconds(30);
  // Only requests without credentials follow redirects, and only this many.
  long max_redirects = 5;
};

enum class HttpMethod { Get, Head, Post, Put, Patch, Delete };

// Whether a request carries a key or token (in a header or in the URL). Such a request never follows a
// redirect: a 3xx answer comes back to the caller like any other status.
enum class Credentials { None, Carried };

struct HttpHeader {
  std::string name{};
  std::string value{};
};

// Content read from an open file while the request is sent: `length` bytes from the file's start (read with
// pread, so the descriptor's offset does not matter). A file that ends earlier fails the request instead of
// sending a short part; bytes past `length` are never read.
struct OpenFileContent {
  int fd = -1;
  std::uint64_t length = 0;
};

// One part of a multipart/form-data body. An empty file name makes a plain field; an empty content type
// leaves the part without one. The content is read straight from the caller's buffer (or, when `file` is set,
// from that open file) while the request is sent, so a large upload is never copied again; the buffer or the
// descriptor must stay alive until `send` returns.
struct MultipartPart {
  std::string name{};
  std::string file_name{};
  std::string content_type{};
  std::string_view data{};
  std::optional<OpenFileContent> file{};
};
using MultipartForm = std::vector<MultipartPart>;

// No body, raw bytes, or a multipart form.
using HttpBody = std::variant<std::monostate, std::string, MultipartForm>;

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url{};
  std::vector<HttpHeader> headers{};  // sent in this order
  HttpBody body{};
  // Carried unless the caller says otherwise, so a forgotten mark can only make a request stricter.
  Credentials credentials = Credentials::Carried;
  // Replaces the client's request time-out for this request.
  std::optional<std::chrono::milliseconds> timeout{};
  // A longer answer fails as a network error instead of growing without bound in memory.
  std::size_t max_body_bytes = kDefaultMaxResponseBodyBytes;
  // Told the length of each piece of the body as it arrives, with the total the answer announced (absent when
  // it announced none): downloads that show their progress.
  std::function<void(std::optional<std::uint64_t> content_length, std::size_t chunk_length)> on_body_chunk{};
  // Takes the body piece by piece, with the status of the answer, instead of `HttpResponse::body` (which then
  // stays empty): downloads that go straight to a file. `max_body_bytes` still caps the total. A failure it
  // returns stops the transfer and is the request's failure.
  std::function<Status(std::uint16_t status, std::string_view piece)> body_sink{};
};

struct HttpResponse {
  std::uint16_t status = 0;
  std::vector<HttpHeader> headers{};  // of the final answer, names lower-cased, in the order received
  std::string body{};

  bool is_success() const { return status >= 200 && status < 300; }
  // The first value of a header; the name is matched without regard to case.
  std::optional<std::string_view> header(std::string_view name) const;
  // The body read by the program's strict JSON parser.
  Result<Json> json() const;
};

// The failure of a request whose answer outgrew its `max_body_bytes`; callers that name the limit to the user
// recognise it by comparing with this.
AppError response_body_over_limit(std::size_t max_body_bytes);

// Why a request got no answer, in the classes callers explain differently to the user.
enum class HttpFailureKind {
  Timeout,  // the request's time-out passed
  Connect,  // name resolution, the TCP connection or the TLS handshake failed
  Body,     // sending the request body or reading the answer's body failed
  Other,    // anything else, including a request that could not be built
};

struct HttpFailure {
  HttpFailureKind kind = HttpFailureKind::Other;
  std::string message;              // the client's own message, the one `send` reports
  std::vector<std::string> causes;  // what lies below it, outermost first (libcurl's error class, then its detail)
  std::optional<AppError> sink_error{};  // the request's `body_sink` refused a piece; `send` reports it as it is
};

class HttpClient {
 public:
  // Fails only when libcurl cannot be set up; the error carries libcurl's own text.
  static Result<std::unique_ptr<HttpClient>> create(HttpClientOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends one request and reads the whole answer. Safe to call from many threads at once. Every failure
  // to get an answer (refused request, transport failure, time-out, body over the cap) is a Network error.
  Result<HttpResponse> send(const HttpRequest& request) const;

  // As `send`, keeping the kind and the causes of a failure to get an answer.
  Expected<HttpResponse, HttpFailure> exchange(const HttpRequest& request) const;

  const HttpClientOptions& options() const;

 private:
  struct Shared;
  explicit HttpClient(std::unique_ptr<Shared> shared);
  std::unique_ptr<Shared> shared_;
};

}  // namespace velmora
