// The media server with its sixty-four slots taken by readers of a 16 MiB video, over real loopback sockets,
// with the program's own settings: readers that take 16 KiB every 20 s, beside readers that take the file as
// fast as they can. Reported: `seconds` until a sixty-fifth reader has its answer, `peak_MiB` of the process
// (server and clients) above idle, `accepted` (1: it was answered within three minutes).
//
//   build/dev/velmora_bounded_inputs_bench --benchmark_filter=MediaServer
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

#include "bounded_inputs/measured_child.h"
#include "shell/media_http.h"
#include "shell/media_server.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

int connect_to(std::uint16_t port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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

bool sixty_fifth_reader_is_answered(Pace pace) {
  testing::TempFolder folder("velmora-bounded-media");
  const fs::path film = folder.path() / "film.mp4";
  { std::ofstream(film) << ""; }
  fs::resize_file(film, 16 << 20);
  MediaAllowList allowed;
  allowed.allow_folder(folder.path());
  auto server = MediaServer::start(MediaServerOptions{allowed.as_check(), "velmora://app"});
  if (!server) return false;
  const std::uint16_t port = (*server)->port();
  const std::string request = "GET " + (*server)->base_url().substr((*server)->origin().size()) +
                              percent_encode_path(film.string()) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                              std::to_string(port) + "\r\n\r\n";
  std::vector<int> readers;
  for (int i = 0; i < 64; ++i) {
    const int socket = connect_to(port);
    if (socket < 0 || ::send(socket, request.data(), request.size(), MSG_NOSIGNAL) < 0) return false;
    readers.push_back(socket);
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

  const int last = connect_to(port);
  const timeval wait{180, 0};
  ::setsockopt(last, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  bool answered = false;
  if (last >= 0 && ::send(last, request.data(), request.size(), MSG_NOSIGNAL) > 0) {
    char head[64];
    answered = ::recv(last, head, sizeof head, 0) > 0;
  }
  reading = false;
  clients.join();
  ::close(last);
  for (const int socket : readers) ::close(socket);
  return answered;
}

void BM_MediaServerSixtyFourTrickleReaders(benchmark::State& state) {
  bench::report(state, [] { return sixty_fifth_reader_is_answered(Pace::Trickle); });
}
void BM_MediaServerSixtyFourFastReaders(benchmark::State& state) {
  bench::report(state, [] { return sixty_fifth_reader_is_answered(Pace::Fast); });
}

BENCHMARK(BM_MediaServerSixtyFourTrickleReaders)->Name("MediaServer/SixtyFourTrickleReaders")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MediaServerSixtyFourFastReaders)->Name("MediaServer/SixtyFourFastReaders")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora
