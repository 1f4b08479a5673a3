/*
 * Turns raw bytes from a media client into a checked request and builds the head of the answer.
 * read_request_head cuts one head out of the connection's buffer, parse_request_head splits it
 * into method, target, version and headers, and resolve_range turns a range header into byte
 * positions. The buffer belongs to the caller and must be passed again for the next request on the
 * same connection, since it may already hold the start of it.
 */
#include "shell/media_http.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "core/text.h"

namespace velmora {
namespace {

constexpr std::size_t kMaxRequestHeadBytes = 16 * 1024;

bool is_unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Text of nothing but blanks gives an empty view, which also keeps the length sum below from
// working on a missing position.
std::string_view trim_spaces(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Token characters of a header name: visible ASCII without separators.
bool is_header_name(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](unsigned char c) {
    return c > 0x20 && c < 0x7F && std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) ==
                                       std::string_view::npos;
  });
}

// Header values may hold tabs and any byte from space upwards except DEL.
bool is_header_value(std::string_view value) {
  return std::ranges::all_of(value, [](unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7F); });
}

// Decimal digits only; values past the 64-bit range saturate, which keeps a huge first position unsatisfiable
// and a huge last position "to the end".
std::optional<std::uint64_t> parse_position(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    // The test comes before the multiplication, so nothing wraps. After 1844674407370955161 a
    // digit 5 still fits and gives exactly the maximum, while a 6 saturates. Once saturated, the
    // value stays there for all further digits.
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return value;
}

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
  }
}

}  // namespace

// Works on bytes, not characters, so a multi-byte UTF-8 letter becomes several escapes. A space
// (0x20) becomes "%20": the high four bits pick "2", the low four "0". Slashes stay, so the path
// keeps its segments.
std::string percent_encode_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (const char byte : path) {
    const auto c = static_cast<unsigned char>(byte);
    if (is_unreserved(c) || c == '/') {
      out.push_back(byte);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both digits must lie inside the text: "%4" has size 2 and is refused at i = 0, while "%41"
    // has size 3 and gives "A".
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

// Compares names exactly, which works because parsing lower-cases them. The returned view points
// into this request and is valid only while its headers stay unchanged.
std::optional<std::string_view> MediaRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return std::string_view(value);
  }
  return std::nullopt;
}

// The default depends on the version: HTTP/1.0 closes unless asked to keep alive, HTTP/1.1 stays
// open unless asked to close.
ConnectionAfter MediaRequest::connection_after() const {
  const std::string_view connection = header("connection").value_or("");
  if (version == "HTTP/1.0") {
    return equals_ignoring_ascii_case(connection, "keep-alive") ? ConnectionAfter::KeepOpen : ConnectionAfter::Close;
  }
  return equals_ignoring_ascii_case(connection, "close") ? ConnectionAfter::Close : ConnectionAfter::KeepOpen;
}

bool MediaRequest::announces_body() const {
  if (header("transfer-encoding")) return true;
  const auto length = header("content-length");
  // Compared as text, so any value but a plain "0" counts as a body, even "00" or something that
  // is no number.
  return length && *length != "0";
}

std::optional<MediaRequest> parse_request_head(std::string_view head) {
  MediaRequest request;
  auto line_end = head.find("\r\n");
  const std::string_view request_line = head.substr(0, line_end);
  const auto first_space = request_line.find(' ');
  // Without a first space, npos + 1 wraps to 0; this search then finds nothing either, and the
  // check below refuses the line.
  const auto second_space = request_line.find(' ', first_space + 1);
  if (first_space == std::string_view::npos || second_space == std::string_view::npos ||
      request_line.find(' ', second_space + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  request.method = request_line.substr(0, first_space);
  request.target = request_line.substr(first_space + 1, second_space - first_space - 1);
  request.version = request_line.substr(second_space + 1);
  if (request.method.empty() || !request.target.starts_with('/') ||
      (request.version != "HTTP/1.1" && request.version != "HTTP/1.0") ||
      !std::ranges::all_of(request.target, [](unsigned char c) { return c > 0x20 && c < 0x7F; })) {
    return std::nullopt;
  }

  // Each round starts at the line break that ended the previous line. In "GET /a HTTP/1.1\r\nHost:
  // x" the break is at 15, so the header line starts at 17 and, with no further break, runs to the
  // end. A head without headers skips the loop.
  while (line_end != std::string_view::npos) {
    const auto start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string_view line = head.substr(start, line_end == std::string_view::npos ? line_end : line_end - start);
    const auto colon = line.find(':');
    // A line folded onto the one before, or without a name, is refused: it is where smuggled headers hide.
    if (colon == std::string_view::npos || !is_header_name(line.substr(0, colon))) return std::nullopt;
    const std::string_view value = trim_spaces(line.substr(colon + 1));
    if (!is_header_value(value)) return std::nullopt;
    request.headers.emplace_back(to_ascii_lowercase(line.substr(0, colon)), std::string(value));
  }
  return request;
}

HeadRead read_request_head(int socket, std::string& pending, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto end = pending.find("\r\n\r\n");
    if (end != std::string::npos && end <= kMaxRequestHeadBytes) {
      HeadRead read{HeadOutcome::Complete, pending.substr(0, end)};
      // The four bytes of the blank line go too, so the next request starts at the front of the
      // buffer.
      pending.erase(0, end + 4);
      return read;
    }
    // The extra 3 allows for a head of exactly the limit whose closing "\r\n\r\n" has arrived
    // except for its last byte. Beyond that, no ending still to come could be within the limit.
    if (end != std::string::npos || pending.size() > kMaxRequestHeadBytes + 3) return {HeadOutcome::TooLarge, {}};
    // Rounded up, so a remaining fraction of a millisecond still waits instead of counting as
    // expired.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {HeadOutcome::TimedOut, {}};
    pollfd readable{socket, POLLIN, 0};
    // The cap keeps the count within an int; a longer deadline just takes several rounds.
    const int ready = ::poll(&readable, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return {HeadOutcome::Closed, {}};
    if (ready == 0) continue;  // the deadline is checked again above
    char chunk[4096];
    const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    // Zero bytes means the client has ended its side, so the head can no longer be completed.
    if (got <= 0) return {HeadOutcome::Closed, {}};
    pending.append(chunk, static_cast<std::size_t>(got));
  }
}

RangeAnswer resolve_range(std::optional<std::string_view> header, std::uint64_t size) {
  if (!header) return {};
  const std::string_view value = trim_spaces(*header);
  if (!equals_ignoring_ascii_case(value.substr(0, 6), "bytes=")) return {};
  const std::string_view spec = trim_spaces(value.substr(6));
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) return {};
  const std::string_view first_text = trim_spaces(spec.substr(0, dash));
  const std::string_view last_text = trim_spaces(spec.substr(dash + 1));

  if (first_text.empty()) {  // "-n": the last n bytes
    const auto suffix = parse_position(last_text);
    if (!suffix) return {};
    if (*suffix == 0 || size == 0) return {RangeVerdict::Unsatisfiable};
    // With a size of 1000, "-200" gives 800 to 999. A suffix longer than the file is cut to its
    // size, so "-5000" gives 0 to 999 and the subtraction cannot wrap.
    return {RangeVerdict::Partial, size - std::min(*suffix, size), size - 1};
  }
  const auto first = parse_position(first_text);
  if (!first) return {};
  // Stands for an open end: "500-" on 1000 bytes is cut to 500 to 999 by the minimum below.
  std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
  if (!last_text.empty()) {
    const auto given = parse_position(last_text);
    // A last position before the first makes the header invalid rather than unsatisfiable, so the
    // whole file is sent.
    if (!given || *given < *first) return {};
    last = *given;
  }
  // Also catches an empty file, since every first position is at least 0; size - 1 below therefore
  // cannot wrap.
  if (*first >= size) return {RangeVerdict::Unsatisfiable};
  return {RangeVerdict::Partial, *first, std::min(last, size - 1)};
}

// The caller's header lines come without line ends, which are added here.
std::string answer_head(int status, ConnectionAfter after, const std::vector<std::string>& headers, BodyLength body) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason_phrase(status)) + "\r\n";
  for (const auto& header : headers) head += header + "\r\n";
  // On a connection that stays open, the client needs this length to know that the answer ends
  // with its head.
  if (body == BodyLength::Empty) head += "Content-Length: 0\r\n";
  // Media may be rewritten in place (a regenerated cover, say); asking again costs nothing on loopback.
  head += "Cache-Control: no-cache\r\n";
  head += "X-Content-Type-Options: nosniff\r\n";
  // Should a file ever be opened as a document (an SVG, say), it gets no script and no origin of its own.
  head += "Content-Security-Policy: sandbox\r\n";
  head += after == ConnectionAfter::Close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
  head += "\r\n";
  return head;
}

}  // namespace velmora
