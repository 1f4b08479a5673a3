#include "core/http_client.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "core/text.h"

namespace velmora {
namespace {

// Idle handles kept for reuse. Each handle keeps its own open connections, so a worker that takes a handle
// back from the pool reuses a connection to the same host.
constexpr std::size_t kMaxIdleHandles = 16;

// The characters HTTP allows in a header name ("token").
bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A line break in a value would end the header and start another one of the sender's choosing; curl would
// pass it through. Values may hold keys, so the error names only the header.
Status check_header(const HttpHeader& header) {
  if (header.name.empty() || !std::all_of(header.name.begin(), header.name.end(), is_token_char)) {
    return fail(AppError::Network("invalid HTTP header name `" + header.name + "`"));
  }
  if (header.value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    return fail(AppError::Network("the value of HTTP header `" + header.name +
                                  "` contains a line break or NUL character"));
  }
  return {};
}

// curl's messages name hosts but not whole URLs; should one ever quote the URL, its query (where some
// services take their key) must not reach the user's screen or an error report.
std::string without_url_query(std::string message, const std::string& url) {
  const auto query_start = url.find('?');
  if (query_start == std::string::npos) return message;
  const std::string query = url.substr(query_start + 1);
  if (query.empty()) return message;
  for (auto at = message.find(query); at != std::string::npos; at = message.find(query, at)) {
    message.replace(at, query.size(), "…");
  }
  return message;
}

struct CurlSlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlMimeDeleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

// curl pulls a part's content through this while it sends, straight from the caller's buffer.
struct HeldContent {
  std::string_view bytes;
  std::optional<OpenFileContent> file;
  std::uint64_t offset = 0;

  std::uint64_t length() const { return file ? file->length : bytes.size(); }
};

// Everything one transfer needs while curl runs it. Declared before the handle lease in `send`, so it outlives
// the handle's use of it.
struct Transfer {
  std::unique_ptr<curl_slist, CurlSlistDeleter> headers;
  std::unique_ptr<curl_mime, CurlMimeDeleter> form;
  std::vector<HeldContent> held_contents;  // sized once before curl holds pointers into it
  std::array<char, CURL_ERROR_SIZE> error_text{};
  HttpResponse response;
  std::size_t max_body_bytes = 0;
  bool body_over_limit = false;
  std::size_t body_bytes = 0;
  std::optional<AppError> sink_failure;
  CURL* handle = nullptr;
  const HttpRequest* request = nullptr;
};

size_t receive_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  // An answer that announces more than the cap is refused at its first piece, before any of it is kept.
  curl_off_t announced_length = -1;
  if (transfer.body_bytes == 0) {
    curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced_length);
  }
  if (announced_length > 0 && static_cast<std::uint64_t>(announced_length) > transfer.max_body_bytes) {
    transfer.body_over_limit = true;
    return 0;
  }
  if (transfer.body_bytes + length > transfer.max_body_bytes) {
    transfer.body_over_limit = true;
    return 0;  // makes curl stop the transfer
  }
  transfer.body_bytes += length;
  if (transfer.request->body_sink) {
    long status = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    if (Status taken = transfer.request->body_sink(static_cast<std::uint16_t>(status), std::string_view(data, length));
        !taken) {
      transfer.sink_failure = std::move(taken).error();
      return 0;
    }
  } else {
    transfer.response.body.append(data, length);
  }
  if (transfer.request->on_body_chunk) {
    curl_off_t announced = -1;
    curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    transfer.request->on_body_chunk(
        announced >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(announced)) : std::nullopt, length);
  }
  return length;
}

// curl hands over the header lines of every answer it reads (interim 1xx answers and followed redirects
// included); a status line starts a new answer, so only the final one's headers remain.
size_t receive_header(char* data, size_t size, size_t count, void* user) {
  auto& headers = static_cast<Transfer*>(user)->response.headers;
  const size_t length = size * count;
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    headers.clear();
    return length;
  }
  if (line.empty()) return length;
  if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
    // A folded continuation of the previous header's value.
    const auto text_start = line.find_first_not_of(" \t");
    headers.back().value += " ";
    headers.back().value += line.substr(text_start);
    return length;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  std::string_view value = line.substr(colon + 1);
  const auto value_start = value.find_first_not_of(" \t");
  value = value_start == std::string_view::npos ? std::string_view() : value.substr(value_start);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  headers.push_back({to_ascii_lowercase(line.substr(0, colon)), std::string(value)});
  return length;
}

std::string curl_failure_text(CURLcode code, const Transfer& transfer) {
  const std::string detail(transfer.error_text.data());
  return detail.empty() ? std::string(curl_easy_strerror(code)) : detail;
}

HttpFailureKind failure_kind(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpFailureKind::Timeout;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      return HttpFailureKind::Connect;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_READ_ERROR:
    case CURLE_WRITE_ERROR:
    case CURLE_PARTIAL_FILE:
      return HttpFailureKind::Body;
    default:
      return HttpFailureKind::Other;
  }
}

// The message inside a Network error (the form every refusal of this file takes), without the user template.
std::string network_message(const AppError& error) {
  if (const auto* network = std::get_if<NetworkFailure>(&error.payload())) return network->message;
  return app_error_text(error);
}

}  // namespace

struct HttpClient::Shared {
  HttpClientOptions options;
  CURLSH* share = nullptr;
  // One lock per kind of shared data, as libcurl asks.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;
  std::mutex idle_mutex;
  std::vector<CURL*> idle_handles;

  ~Shared() {
    for (CURL* handle : idle_handles) curl_easy_cleanup(handle);
    if (share != nullptr) curl_share_cleanup(share);
  }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Shared*>(user)->share_locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) { static_cast<Shared*>(user)->share_locks[data].unlock(); }

  CURL* take_handle() {
    {
      std::lock_guard guard(idle_mutex);
      if (!idle_handles.empty()) {
        CURL* handle = idle_handles.back();
        idle_handles.pop_back();
        return handle;
      }
    }
    return curl_easy_init();
  }

  void give_back(CURL* handle) {
    // Reset drops every option of the last request (its headers, its body) but keeps open connections.
    curl_easy_reset(handle);
    std::lock_guard guard(idle_mutex);
    if (idle_handles.size() < kMaxIdleHandles) {
      idle_handles.push_back(handle);
      return;
    }
    curl_easy_cleanup(handle);
  }

  // A handle borrowed from the pool for one request.
  class Lease {
   public:
    explicit Lease(Shared& shared) : shared_(shared), handle_(shared.take_handle()) {}
    ~Lease() {
      if (handle_ != nullptr) shared_.give_back(handle_);
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    CURL* get() const { return handle_; }

   private:
    Shared& shared_;
    CURL* handle_;
  };
};

namespace {

size_t read_held_content(char* buffer, size_t size, size_t count, void* user) {
  auto& held = *static_cast<HeldContent*>(user);
  const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(size * count, held.length() - held.offset));
  if (length == 0) return 0;
  if (held.file) {
    ssize_t got = -1;
    do {
      got = ::pread(held.file->fd, buffer, length, static_cast<off_t>(held.offset));
    } while (got < 0 && errno == EINTR);
    // A file that shrank (or cannot be read) under the upload must not pass for a complete part.
    if (got <= 0) return CURL_READFUNC_ABORT;
    held.offset += static_cast<std::uint64_t>(got);
    return static_cast<size_t>(got);
  }
  std::memcpy(buffer, held.bytes.data() + held.offset, length);
  held.offset += length;
  return length;
}

int seek_held_content(void* user, curl_off_t offset, int origin) {
  auto& held = *static_cast<HeldContent*>(user);
  if (origin != SEEK_SET || offset < 0 || static_cast<std::uint64_t>(offset) > held.length()) {
    return CURL_SEEKFUNC_FAIL;
  }
  held.offset = static_cast<std::size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

Status set_body(CURL* handle, const HttpRequest& request, Transfer& transfer) {
  if (const auto* bytes = std::get_if<std::string>(&request.body)) {
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes->size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, bytes->data());
    return {};
  }
  if (const auto* parts = std::get_if<MultipartForm>(&request.body)) {
    transfer.form.reset(curl_mime_init(handle));
    if (!transfer.form) return fail(AppError::Network("could not build the multipart body"));
    transfer.held_contents.resize(parts->size());
    for (std::size_t at = 0; at < parts->size(); ++at) {
      const MultipartPart& part = (*parts)[at];
      HeldContent& held = transfer.held_contents[at];
      held.bytes = part.data;
      held.file = part.file;
      curl_mimepart* mime_part = curl_mime_addpart(transfer.form.get());
      if (mime_part == nullptr || curl_mime_name(mime_part, part.name.c_str()) != CURLE_OK ||
          curl_mime_data_cb(mime_part, static_cast<curl_off_t>(held.length()), read_held_content,
                            seek_held_content, nullptr, &held) != CURLE_OK ||
          (!part.file_name.empty() && curl_mime_filename(mime_part, part.file_name.c_str()) != CURLE_OK) ||
          (!part.content_type.empty() && curl_mime_type(mime_part, part.content_type.c_str()) != CURLE_OK)) {
        return fail(AppError::Network("could not build the multipart body"));
      }
    }
    curl_easy_setopt(handle, CURLOPT_MIMEPOST, transfer.form.get());
    return {};
  }
  return {};
}

void set_method(CURL* handle, const HttpRequest& request) {
  const bool has_body = !std::holds_alternative<std::monostate>(request.body);
  switch (request.method) {
    case HttpMethod::Get:
      if (!has_body) curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
      else curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "GET");
      break;
    case HttpMethod::Head:
      curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
      break;
    case HttpMethod::Post:
      // A POST without a body still says so with an empty one.
      if (!has_body) {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, "");
      }
      break;
    case HttpMethod::Put:
      curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "PUT");
      break;
    case HttpMethod::Patch:
      curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "PATCH");
      break;
    case HttpMethod::Delete:
      curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "DELETE");
      break;
  }
}

Status set_headers(CURL* handle, const HttpRequest& request, Transfer& transfer) {
  auto append = [&](const std::string& line) -> Status {
    curl_slist* head = curl_slist_append(transfer.headers.get(), line.c_str());
    if (head == nullptr) return fail(AppError::Network("could not build the request headers"));
    if (!transfer.headers) transfer.headers.reset(head);
    return {};
  };
  bool has_content_type = false;
  for (const HttpHeader& header : request.headers) {
    VL_TRY_STATUS(check_header(header));
    has_content_type = has_content_type || equals_ignoring_ascii_case(header.name, "content-type");
    // curl drops a header written "Name:" and sends an empty one only when written "Name;".
    VL_TRY_STATUS(append(header.value.empty() ? header.name + ";" : header.name + ": " + header.value));
  }
  // Raw bodies go out as given, without the form content type curl would otherwise claim for them.
  const bool raw_body = std::holds_alternative<std::string>(request.body) ||
                        (request.method == HttpMethod::Post && std::holds_alternative<std::monostate>(request.body));
  if (raw_body && !has_content_type) VL_TRY_STATUS(append("Content-Type:"));
  // No "Expect: 100-continue" round trip, which some servers never answer.
  VL_TRY_STATUS(append("Expect:"));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, transfer.headers.get());
  return {};
}

}  // namespace

HttpClient::HttpClient(std::unique_ptr<Shared> shared) : shared_(std::move(shared)) {}
HttpClient::~HttpClient() = default;

const HttpClientOptions& HttpClient::options() const { return shared_->options; }

Result<std::unique_ptr<HttpClient>> HttpClient::create(HttpClientOptions options) {
  static std::once_flag global_init_once;
  static CURLcode global_init_result = CURLE_OK;
  std::call_once(global_init_once, [] { global_init_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (global_init_result != CURLE_OK) return fail(AppError::Network(curl_easy_strerror(global_init_result)));

  auto shared = std::make_unique<Shared>();
  shared->options = options;
  shared->share = curl_share_init();
  if (shared->share == nullptr) return fail(AppError::Network("could not create the shared HTTP state"));
  // Name look-ups and TLS sessions are shared by all handles. Open connections are not: libcurl does not
  // support sharing its connection cache between threads, so each pooled handle keeps its own.
  for (const CURLSHcode code :
       {curl_share_setopt(shared->share, CURLSHOPT_LOCKFUNC, &Shared::lock),
        curl_share_setopt(shared->share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock),
        curl_share_setopt(shared->share, CURLSHOPT_USERDATA, shared.get()),
        curl_share_setopt(shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS),
        curl_share_setopt(shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION)}) {
    if (code != CURLSHE_OK) return fail(AppError::Network(curl_share_strerror(code)));
  }
  return std::unique_ptr<HttpClient>(new HttpClient(std::move(shared)));
}

Expected<HttpResponse, HttpFailure> HttpClient::exchange(const HttpRequest& request) const {
  Transfer transfer;
  transfer.max_body_bytes = request.max_body_bytes;
  Shared::Lease lease(*shared_);
  CURL* handle = lease.get();
  if (handle == nullptr) return std::unexpected(HttpFailure{HttpFailureKind::Other, "could not create an HTTP transfer", {}});
  transfer.handle = handle;
  transfer.request = &request;

  const HttpClientOptions& options = shared_->options;
  const auto timeout = request.timeout.value_or(options.request_timeout);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, transfer.error_text.data());
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_SHARE, shared_->share);
  // Signals cannot be used to time out name look-ups in a program with many threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_USERAGENT, std::string(kVelmoraUserAgent).c_str());
  if (request.credentials == Credentials::None) {
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, options.max_redirects);
  } else {
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  }
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &receive_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &receive_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  if (Status headers = set_headers(handle, request, transfer); !headers) {
    return std::unexpected(HttpFailure{HttpFailureKind::Other, network_message(headers.error()), {}});
  }
  if (Status body = set_body(handle, request, transfer); !body) {
    return std::unexpected(HttpFailure{HttpFailureKind::Other, network_message(body.error()), {}});
  }
  set_method(handle, request);

  const CURLcode code = curl_easy_perform(handle);
  if (transfer.body_over_limit) {
    return std::unexpected(HttpFailure{HttpFailureKind::Body, network_message(response_body_over_limit(request.max_body_bytes)), {}});
  }
  if (transfer.sink_failure) {
    HttpFailure failure{HttpFailureKind::Body, app_error_text(*transfer.sink_failure), {}};
    failure.sink_error = std::move(transfer.sink_failure);
    return std::unexpected(std::move(failure));
  }
  if (code != CURLE_OK) {
    HttpFailure failure{failure_kind(code), without_url_query(curl_failure_text(code, transfer), request.url), {}};
    failure.causes.emplace_back(curl_easy_strerror(code));
    failure.causes.push_back(without_url_query(transfer.error_text.data(), request.url));
    return std::unexpected(std::move(failure));
  }

  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  transfer.response.status = static_cast<std::uint16_t>(status);
  return std::move(transfer.response);
}

Result<HttpResponse> HttpClient::send(const HttpRequest& request) const {
  auto answer = exchange(request);
  if (!answer && answer.error().sink_error) return fail(std::move(*answer.error().sink_error));
  if (!answer) return fail(AppError::Network(std::move(answer.error().message)));
  return std::move(*answer);
}

AppError response_body_over_limit(std::size_t max_body_bytes) {
  return AppError::Network("the response body is larger than the limit of " + std::to_string(max_body_bytes) +
                           " bytes");
}

std::optional<std::string_view> HttpResponse::header(std::string_view name) const {
  for (const HttpHeader& entry : headers) {
    if (equals_ignoring_ascii_case(entry.name, name)) return std::string_view(entry.value);
  }
  return std::nullopt;
}

Result<Json> HttpResponse::json() const { return parse_json(body); }

}  // namespace velmora
