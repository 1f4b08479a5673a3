// The media server with its sixty-four connections taken by readers of a 16 MiB video, over real loopback
// sockets and with the program's own settings. The hostile readers take 16 KiB every 20 s, which never trips an
// idle time-out; the plain ones take the file as fast as they can. Either way a sixty-fifth reader must get its
// answer: "read" means it did (hostile_s: how long it waited), and the memory is the whole process's, server
// and clients, above idle (see bounded_inputs.h).
// Run: build/dev/velmora_bounded_inputs_bench --benchmark_filter=MediaServer

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bounded_inputs/bounded_inputs.h"
#include "shell/media_http.h"
#include "shell/media_server.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kReaders = 64;

int connect_to(std::uint16_t port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A small receive buffer, so a slow reader really holds the server back instead of the kernel taking it all.
  const int small = 16 * 1024;
  ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(socket);
    return -1;
  }
  return socket;
}

enum class Pace { Trickle, Fast };

// Whether a reader arriving after `kReaders` readers of `film` at `pace` has its answer within three minutes.
bool next_reader_is_answered(const fs::path& film, Pace pace) {
  MediaAllowList allowed;
  allowed.allow_folder(film.parent_path());
  auto server = MediaServer::start(MediaServerOptions{allowed.as_check(), "velmora://app"});
  if (!server) return false;
  const std::uint16_t port = (*server)->port();
  const std::string request = "GET " + (*server)->base_url().substr((*server)->origin().size()) +
                              percent_encode_path(film.string()) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                              std::to_string(port) + "\r\n\r\n";
  std::vector<int> readers;
  for (std::size_t i = 0; i < kReaders; ++i) {
    const int socket = connect_to(port);
    if (socket < 0) break;
    readers.push_back(socket);
    if (::send(socket, request.data(), request.size(), MSG_NOSIGNAL) < 0) break;
  }
  std::atomic<bool> reading = true;
  std::thread clients([&] {
    std::vector<char> sink(pace == Pace::Trickle ? 16 * 1024 : 256 * 1024);
    auto next = std::chrono::steady_clock::now();
    while (reading) {
      if (pace == Pace::Fast || std::chrono::steady_clock::now() >= next) {
        for (const int socket : readers) (void)::recv(socket, sink.data(), sink.size(), MSG_DONTWAIT);
        next += std::chrono::seconds(20);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(pace == Pace::Fast ? 1 : 100));
    }
  });

  bool answered = false;
  const int last = readers.size() == kReaders ? connect_to(port) : -1;
  if (last >= 0) {
    const timeval wait{180, 0};
    ::setsockopt(last, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (::send(last, request.data(), request.size(), MSG_NOSIGNAL) > 0) {
      char head[64];
      answered = ::recv(last, head, sizeof head, 0) > 0;
    }
    ::close(last);
  }
  reading = false;
  clients.join();
  for (const int socket : readers) ::close(socket);
  return answered;
}

void MediaServer_SixtyFourTrickleReaders(benchmark::State& state) {
  testing::TempFolder folder("velmora-bounded-media");
  const fs::path film = folder.path() / "film.mp4";
  { std::ofstream(film) << ""; }
  fs::resize_file(film, 16 << 20);
  bench::report_hostile_beside_plain(state, [&] { return next_reader_is_answered(film, Pace::Trickle); },
                                     [&] { return next_reader_is_answered(film, Pace::Fast); }, film);
}

BENCHMARK(MediaServer_SixtyFourTrickleReaders)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora
