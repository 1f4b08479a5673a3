/*
 * Serves scripted HTTP answers to real clients over a loopback socket and records what they asked.
 * The constructor binds, listens and starts accept_loop on its own thread, which starts one serve
 * thread per connection; serve repeats read_request, answer_for and the sending until the
 * connection ends. The mutex guards the script, the recorded requests, the set of open sockets and
 * the stopping flag. stop() sets that flag, wakes the blocked threads and joins them, and the
 * destructor calls it too.
 */
#include "support/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace velmora::testing {
namespace {

bool same_name(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal would otherwise read past a shorter b. The
  // casts matter since tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    // Other codes still get a valid status line, for example "HTTP/1.1 503 Scripted".
    default: return "Scripted";
  }
}

bool send_all(int socket, std::string_view data) {
  while (!data.empty()) {
    // send may take part of the data, so the loop continues with what is left. MSG_NOSIGNAL turns
    // a write to a closed peer into an error return instead of a SIGPIPE that would end the test
    // process.
    const ssize_t sent = ::send(socket, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Reads more bytes into `buffer`; false when the peer closed or the socket was shut down.
bool receive_more(int socket, std::string& buffer) {
  char chunk[16384];
  const ssize_t received = ::recv(socket, chunk, sizeof chunk, 0);
  if (received <= 0) return false;
  buffer.append(chunk, static_cast<std::size_t>(received));
  return true;
}

// Takes one request off the front of `buffer`, reading as much as it needs; nullopt when the connection ended.
std::optional<RecordedRequest> read_request(int socket, std::string& buffer) {
  std::size_t head_end;
  // A read can stop in the middle of the head or bring in more than one request, so the search is
  // repeated on the whole buffer after each read.
  while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (!receive_more(socket, buffer)) return std::nullopt;
  }
  RecordedRequest request;
  // These views point into buffer, which may reallocate when the body is read. Everything needed
  // from the head is therefore copied into request before that.
  std::string_view head(buffer.data(), head_end);
  const auto line_end = head.find("\r\n");
  const std::string_view request_line = head.substr(0, line_end);
  const auto first_space = request_line.find(' ');
  // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters from
  // 4. With no space at all, first_space + 1 wraps to 0 and the check below still catches it.
  const auto second_space = request_line.find(' ', first_space + 1);
  if (first_space == std::string_view::npos || second_space == std::string_view::npos) return std::nullopt;
  request.method = std::string(request_line.substr(0, first_space));
  request.target = std::string(request_line.substr(first_space + 1, second_space - first_space - 1));
  std::string_view rest = line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
  while (!rest.empty()) {
    const auto end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trimmed(line.substr(colon + 1))));
  }
  const std::size_t body_length = std::stoul(request.header("content-length").value_or("0"));
  const std::size_t body_start = head_end + 4;
  while (buffer.size() < body_start + body_length) {
    if (!receive_more(socket, buffer)) return std::nullopt;
  }
  request.body = buffer.substr(body_start, body_length);
  // Removes just this request; bytes of a following one stay for the next call.
  buffer.erase(0, body_start + body_length);
  return request;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return value;
  }
  return std::nullopt;
}

std::string RecordedRequest::path() const { return target.substr(0, target.find('?')); }

LoopbackHttpServer::LoopbackHttpServer() {
  listen_socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_socket_ < 0) throw std::runtime_error("loopback server: socket() failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname then reads back into address.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listen_socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_socket_, SOMAXCONN) != 0 ||
      ::getsockname(listen_socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listen_socket_);
    throw std::runtime_error("loopback server: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  accept_thread_ = std::thread([this] { accept_loop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() { stop(); }

std::string LoopbackHttpServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void LoopbackHttpServer::enqueue(ScriptedResponse response) {
  // The lock lets a test add answers while connections are being served.
  std::lock_guard guard(mutex_);
  queued_.push_back(std::move(response));
}

void LoopbackHttpServer::set_handler(Handler handler) {
  std::lock_guard guard(mutex_);
  handler_ = std::move(handler);
}

std::vector<RecordedRequest> LoopbackHttpServer::requests() const {
  std::lock_guard guard(mutex_);
  return requests_;
}

void LoopbackHttpServer::stop() {
  {
    std::lock_guard guard(mutex_);
    if (stopping_) return;
    stopping_ = true;
    // Shutting a socket down wakes the thread blocked on it.
    ::shutdown(listen_socket_, SHUT_RDWR);
    // The descriptors are shut down but not closed here; each serve thread closes its own.
    for (int socket : open_sockets_) ::shutdown(socket, SHUT_RDWR);
  }
  // Wakes the connections that are waiting out a scripted delay rather than blocked on a socket.
  stopping_signal_.notify_all();
  accept_thread_.join();
  ::close(listen_socket_);
  // Joined without the mutex, because serve needs it to finish. The list no longer changes, as the
  // accept thread has already ended.
  for (std::thread& thread : connection_threads_) thread.join();
}

void LoopbackHttpServer::accept_loop() {
  while (true) {
    const int socket = ::accept4(listen_socket_, nullptr, nullptr, SOCK_CLOEXEC);
    std::lock_guard guard(mutex_);
    // Checked under the mutex, so a connection accepted while stop() runs is either in
    // open_sockets_ for it to shut down or closed here.
    if (stopping_) {
      if (socket >= 0) ::close(socket);
      return;
    }
    if (socket < 0) continue;
    ++connections_accepted_;
    open_sockets_.insert(socket);
    connection_threads_.emplace_back([this, socket] { serve(socket); });
  }
}

ScriptedResponse LoopbackHttpServer::answer_for(const RecordedRequest& request) {
  Handler handler;
  {
    std::lock_guard guard(mutex_);
    // Recorded before any answer goes out, so a client that has its answer can already find its
    // request in requests().
    requests_.push_back(request);
    if (!queued_.empty()) {
      ScriptedResponse next = std::move(queued_.front());
      queued_.pop_front();
      return next;
    }
    // The handler is copied and then called without the lock, so it may call enqueue or requests()
    // itself, and a slow one does not hold up other connections.
    handler = handler_;
  }
  return handler ? handler(request) : ScriptedResponse{};
}

void LoopbackHttpServer::serve(int socket) {
  std::string buffer;
  while (auto request = read_request(socket, buffer)) {
    const ScriptedResponse response = answer_for(*request);
    if (response.delay.count() > 0) {
      std::unique_lock lock(mutex_);
      // Returns true if the server is stopping; when the delay simply runs out, it returns false
      // and the answer is sent.
      if (stopping_signal_.wait_for(lock, response.delay, [this] { return stopping_; })) break;
    }
    if (response.delivery == Delivery::DropConnection) break;
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reason_phrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    const std::string_view body = response.shared_body ? std::string_view(*response.shared_body) : response.body;
    // Announces the full size even when less is sent: a HEAD answer has no body, and a cut 10-byte
    // body sends 5 bytes under a length of 10.
    head += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    std::string_view sent_body = request->method == "HEAD" ? std::string_view() : body;
    if (response.delivery == Delivery::CutBody) sent_body = sent_body.substr(0, sent_body.size() / 2);
    // Head and a small body in one write: two small writes would meet the client's delayed acknowledgement.
    if (sent_body.size() <= 65536) {
      head += sent_body;
      if (!send_all(socket, head)) break;
    } else if (!send_all(socket, head) || !send_all(socket, sent_body)) {
      break;
    }
    if (response.delivery == Delivery::CutBody) break;
    if (same_name(request->header("connection").value_or(""), "close")) break;
  }
  // Erasing and closing under one lock keeps stop() from shutting down a descriptor number that
  // the system has already given to something else.
  std::lock_guard guard(mutex_);
  open_sockets_.erase(socket);
  ::close(socket);
}

}  // namespace velmora::testing
