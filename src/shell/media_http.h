#pragma once

// The HTTP/1.1 of the local media server, as much as media players use of it: request heads, single byte
// ranges, percent-encoded paths and answer heads. No sockets here beyond reading one request head.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// Every byte other than letters, digits, "-._~" and "/" as %XX, so any file name (spaces, "#", "?", "%",
// non-ASCII) survives the trip through a URL.
std::string percent_encode_path(std::string_view path);
// Absent when a "%" is not followed by two hex digits.
std::optional<std::string> percent_decode(std::string_view text);

enum class ConnectionAfter { KeepOpen, Close };

struct MediaRequest {
  std::string method;
  std::string target;
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased, values trimmed, in order

  // The first value of a header; the name is given in lower case.
  std::optional<std::string_view> header(std::string_view name) const;
  ConnectionAfter connection_after() const;
  bool announces_body() const;
};

// The head is the text before the blank line. Absent when the request line or a header line is malformed.
std::optional<MediaRequest> parse_request_head(std::string_view head);

enum class HeadOutcome { Complete, Closed, TooLarge, TimedOut };
struct HeadRead {
  HeadOutcome outcome;
  std::string text;
};

// Reads from the socket until a whole request head is in `pending`, and takes it out; bytes after it stay for
// the next request. A head of more than 16 KiB is refused rather than buffered, and one that is not whole by
// `deadline` is given up, however steadily its bytes trickle in.
HeadRead read_request_head(int socket, std::string& pending, std::chrono::steady_clock::time_point deadline);

enum class RangeVerdict { Whole, Partial, Unsatisfiable };
struct RangeAnswer {
  RangeVerdict verdict = RangeVerdict::Whole;
  std::uint64_t first = 0;  // inclusive byte positions, for Partial
  std::uint64_t last = 0;
};

// One "bytes=" range against a file of `size` bytes. A header that does not parse, or asks for several
// ranges, is passed over and the whole file is sent, as HTTP allows.
RangeAnswer resolve_range(std::optional<std::string_view> header, std::uint64_t size);

enum class BodyLength { Empty, Given };

// Status line and headers with the blank line that ends them. With BodyLength::Empty a "Content-Length: 0"
// is added; with Given the caller's headers carry the length.
std::string answer_head(int status, ConnectionAfter after, const std::vector<std::string>& headers,
                        BodyLength body = BodyLength::Empty);

}  // namespace velmora
