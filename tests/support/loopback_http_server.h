#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests and the fakes built on it. It listens on a port the system
// picks, records every request it reads, and answers from a script: queued answers first, in order, then the
// handler, then an empty 200. Each connection gets its own thread, so slow answers do not hold up others.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace velmora::testing {

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent, in order
  std::string body{};

  // The first value of a header, the name matched without regard to case.
  std::optional<std::string> header(std::string_view name) const;
  std::string path() const;  // the target without its query
};

// How a scripted answer reaches the client: whole, not at all (the connection is closed once the request has
// been read), or cut (the head announces the whole body, half of it is sent, then the connection is closed).
enum class Delivery { Whole, DropConnection, CutBody };

struct ScriptedResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers{};  // Content-Length is added
  std::string body{};
  std::chrono::milliseconds delay{0};  // waited before answering; cut short when the server stops
  Delivery delivery = Delivery::Whole;
  // A large body shared by many answers instead of `body`, written without a copy per answer.
  std::shared_ptr<const std::string> shared_body{};
};

class LoopbackHttpServer {
 public:
  using Handler = std::function<ScriptedResponse(const RecordedRequest&)>;

  LoopbackHttpServer();  // starts listening at once; throws std::runtime_error when it cannot
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string base_url() const;  // "http://127.0.0.1:<port>"
  std::string url(std::string_view target) const { return base_url() + std::string(target); }

  void enqueue(ScriptedResponse response);
  void set_handler(Handler handler);

  std::vector<RecordedRequest> requests() const;
  std::size_t connection_count() const { return connections_accepted_.load(); }

  void stop();

 private:
  void accept_loop();
  void serve(int socket);
  ScriptedResponse answer_for(const RecordedRequest& request);

  int listen_socket_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<std::size_t> connections_accepted_{0};
  mutable std::mutex mutex_;
  std::condition_variable stopping_signal_;
  bool stopping_ = false;
  std::deque<ScriptedResponse> queued_;
  Handler handler_;
  std::vector<RecordedRequest> requests_;
  std::set<int> open_sockets_;
  std::vector<std::thread> connection_threads_;
  std::thread accept_thread_;
};

}  // namespace velmora::testing
