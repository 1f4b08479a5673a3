/*
 * Receives a PNG the page has composed, in one or more POSTs, and saves it once it is whole.
 * `handle` judges the request's head and address on the calling thread, then a pool worker reads
 * the body, adds it to the shared `CompositeAssembly` and saves the joined bytes when the last
 * part is in. The outcome returns to the main thread, where the file is allowed for display and
 * the request answered. Until `serve` has handed over the state, uploads get a 503.
 */
#include "shell/composite_upload.h"

#include <gio/gio.h>

#include <charconv>

#include "core/json.h"
#include "core/record.h"
#include "core/text.h"
#include "image_library/canvas_composite.h"
#include "media/file_names.h"
#include "shell/asset_scheme.h"
#include "shell/main_thread.h"

namespace velmora {
namespace {

constexpr std::string_view kPlainText = "text/plain; charset=utf-8";

std::string header_value(SoupMessageHeaders* headers, const char* name) {
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  return value ? value : "";
}

// The whole text has to be digits: "12" gives 12, while "", "-1", "12a" and a number too large for
// 64 bits give nothing.
std::optional<std::uint64_t> whole_number(const char* text) {
  if (!text) return std::nullopt;
  const std::string_view digits(text);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return value;
}

// The body whole, or a refusal once it passes the cap (so a runaway sender costs at most the cap).
Result<std::string> read_body(GInputStream* stream) {
  std::string bytes;
  constexpr gsize kChunk = 1 << 20;
  for (;;) {
    const std::size_t at = bytes.size();
    // The buffer grows by a full chunk to read into and is then cut to what arrived, so a short or
    // failed read leaves no padding in it.
    bytes.resize(at + kChunk);
    gsize read = 0;
    GError* error = nullptr;
    const gboolean ok = g_input_stream_read_all(stream, bytes.data() + at, kChunk, &read, nullptr, &error);
    bytes.resize(at + read);
    if (!ok) {
      const std::string text = error ? error->message : "read failed";
      if (error) g_error_free(error);
      return fail_message(text);
    }
    // Checked after each chunk, so memory goes past the cap by at most one chunk before the body
    // is refused.
    if (bytes.size() > kMaxCompositeBytes) return fail_message(std::string(kCompositeSizeText));
    // `g_input_stream_read_all` comes back short without an error just at the end of the stream. A
    // body of exactly 1 MiB therefore takes a second round, which reads 0 bytes and ends here.
    if (read < kChunk) return bytes;
  }
}

}  // namespace

// The first failing check decides the status, in the order path, sender, type. An absent result
// means the upload may go on.
std::optional<UploadRefusal> judge_composite_upload(const CompositeUploadHead& head) {
  if (head.path != kCompositeUploadPath) return UploadRefusal{404, "not found"};
  // The scheme is reachable only from this view, but a frame of another origin inside it must not write files.
  // A request of another origin always says so in Origin; WebKit leaves Origin out of the page's own requests
  // to its scheme, which then name the page as their Referer.
  const bool own = head.origin.empty() ? is_own_page_uri(head.referer) : head.origin == kPageOrigin;
  if (!own) return UploadRefusal{403, "forbidden"};
  // Parameters are cut off: "image/png; q=1" is judged as "image/png". Without a semicolon `find`
  // gives `npos`, and `substr` keeps the whole text.
  const std::string_view type = trim(std::string_view(head.content_type).substr(0, head.content_type.find(';')));
  if (!equals_ignoring_ascii_case(type, "image/png")) return UploadRefusal{415, std::string(kCompositeNotPngText)};
  return std::nullopt;
}

std::optional<CompositePart> composite_part_of(std::string_view uri) {
  // The query stays percent-encoded here and is decoded after it has been split at "&", so
  // "name=a%26b.png" gives the name "a&b.png" instead of breaking in two.
  GUri* parsed = g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_ENCODED_QUERY, nullptr);
  if (!parsed) return std::nullopt;
  std::optional<CompositePart> part;
  const char* query = g_uri_get_query(parsed);
  if (GHashTable* params = query ? g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr) : nullptr) {
    const auto text = [params](const char* key) { return static_cast<const char*>(g_hash_table_lookup(params, key)); };
    const auto offset = whole_number(text("offset"));
    const auto total = whole_number(text("total"));
    // The upload's key must not be empty, since the parts are gathered under it; the name has to
    // be present but may be empty.
    if (text("upload") && *text("upload") && text("name") && offset && total) {
      part = CompositePart{text("upload"), text("name"), *offset, *total};
    }
    g_hash_table_unref(params);
  }
  g_uri_unref(parsed);
  return part;
}

// Has three results: a failure, an empty optional while more parts are due, and the whole bytes
// with the last part. With a total of 10 and parts of 4, 4 and 2 bytes, offsets 0 and 4 are kept,
// and at offset 8 the sum 8 + 2 reaches the total. The lock covers the entire call because
// `received_` and `order_` must list the same uploads.
Result<std::optional<std::string>> CompositeAssembly::add(const CompositePart& part, std::string bytes) {
  std::lock_guard guard(mutex_);
  auto found = received_.find(part.upload);
  const std::uint64_t before = found == received_.end() ? 0 : found->second.size();
  // Forgets the upload in both containers. A refusal does this too, so the page has to start again
  // from offset 0.
  const auto drop = [&] {
    if (found != received_.end()) received_.erase(found);
    std::erase(order_, part.upload);
  };
  if (part.total == 0 || part.total > kMaxCompositeBytes || bytes.size() > part.total - part.offset) {
    drop();
    return fail_message(std::string(kCompositeSizeText));
  }
  // Parts come one after another; a gap or a repeat means the page lost track, and the composite is refused
  // rather than written with holes.
  if (part.offset != before || (bytes.empty() && part.offset + bytes.size() != part.total)) {
    drop();
    return fail_message(std::string(kCompositeFormatText));
  }
  if (part.offset + bytes.size() == part.total) {
    // An upload that comes in a single part is passed through and never enters the map.
    std::string whole = found == received_.end() ? std::move(bytes) : std::move(found->second.append(bytes));
    drop();
    return std::optional<std::string>(std::move(whole));
  }
  if (found == received_.end()) {
    // At the limit the upload that was started first gives way. If its sender goes on, the next
    // part has an offset above 0 while nothing is stored, and is refused as a gap.
    if (order_.size() == kKeptUploads) {
      received_.erase(order_.front());
      order_.pop_front();
    }
    order_.push_back(part.upload);
    found = received_.emplace(part.upload, std::string()).first;
    // Room for the total is taken once, so later parts are appended without moving the earlier
    // ones.
    found->second.reserve(part.total);
  }
  found->second.append(bytes);
  return std::optional<std::string>();
}

// `shown` is kept as a reference and must outlive this object.
CompositeUploads::CompositeUploads(std::shared_ptr<TaskPool> pool, MediaAllowList& shown)
    : pool_(std::move(pool)), shown_(shown) {}

void CompositeUploads::serve(std::shared_ptr<AppState> state) { state_ = std::move(state); }

void CompositeUploads::handle(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const CompositeUploadHead head{path ? path : "", header_value(headers, "Origin"), header_value(headers, "Content-Type"),
                                 header_value(headers, "Referer")};
  if (auto refusal = judge_composite_upload(head)) {
    answer_page_request(request, refusal->status, kPlainText, std::move(refusal->text));
    return;
  }
  if (!state_) {
    answer_page_request(request, 503, kPlainText, "程序仍在启动，请稍后重试。");
    return;
  }
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto part = composite_part_of(uri ? uri : "");
  // Asked for once the address has proved valid, so a bad address and a missing body share the 400
  // below. The stream is ours to release, which the worker does.
  GInputStream* body = part ? webkit_uri_scheme_request_get_http_body(request) : nullptr;
  if (!body) {
    answer_page_request(request, 400, kPlainText, std::string(kCompositeFormatText));
    return;
  }
  // Keeps the request alive while the worker runs; the matching release follows the answer on the
  // main thread.
  g_object_ref(request);
  // Reading, joining, the checks and the whole-file write happen on a worker; WebKit's request object is only
  // touched again on the main thread.
  pool_->spawn([this, request, body, part = std::move(*part), state = state_, parts = parts_] {
    // none: a part that is in, with more to come
    Result<std::optional<MediaReference>> outcome = [&]() -> Result<std::optional<MediaReference>> {
      // The steps sit in a lambda of their own so that a failing one leaves just that lambda, and
      // the stream is still released and the request still answered.
      std::string bytes = VL_TRY(read_body(body));
      std::optional<std::string> whole = VL_TRY(parts->add(part, std::move(bytes)));
      if (!whole) return std::optional<MediaReference>();
      return std::optional<MediaReference>(
          VL_TRY(save_canvas_composite_bytes(state->databases, *whole, sanitize_filename(part.name))));
    }();
    g_object_unref(body);
    run_on_main_thread([this, request, outcome = std::move(outcome)] {
      if (!outcome) {
        answer_page_request(request, 422, kPlainText, app_error_text(outcome.error()));
      } else if (!*outcome) {
        answer_page_request(request, 202, kPlainText, "");
      } else {
        // Allowed before the answer goes out, so the page can show the file as soon as it learns
        // the path.
        shown_.allow_file((*outcome)->path);
        answer_page_request(request, 200, "application/json", write_json(encode_json(**outcome)));
      }
      g_object_unref(request);
    });
  });
}

}  // namespace velmora
