#include "shell/media_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "core/fs.h"
#include "core/ids.h"
#include "core/text.h"
#include "shell/media_http.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr int kListenBacklog = 64;
// Media players open a handful of connections per file; far more than that is not the page.
constexpr std::size_t kMaxConnections = 64;
// A connection that neither asks nor takes anything for this long is closed, so no thread waits forever.
constexpr int kIdleTimeoutSeconds = 30;
// Bodies are sent in pieces of this size, so a file of any size costs one buffer per connection.
constexpr std::size_t kStreamChunkBytes = 256 * 1024;

constexpr std::array<std::pair<std::string_view, std::string_view>, 29> kMediaTypes{{
    {".png", "image/png"},       {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},       {".webp", "image/webp"},       {".bmp", "image/bmp"},
    {".svg", "image/svg+xml"},   {".avif", "image/avif"},       {".ico", "image/x-icon"},
    {".tif", "image/tiff"},      {".tiff", "image/tiff"},       {".heic", "image/heic"},
    {".mp4", "video/mp4"},       {".m4v", "video/mp4"},         {".webm", "video/webm"},
    {".mov", "video/quicktime"}, {".mkv", "video/x-matroska"},  {".avi", "video/x-msvideo"},
    {".ogv", "video/ogg"},       {".mp3", "audio/mpeg"},        {".wav", "audio/wav"},
    {".ogg", "audio/ogg"},       {".oga", "audio/ogg"},         {".opus", "audio/ogg"},
    {".m4a", "audio/mp4"},       {".aac", "audio/aac"},         {".flac", "audio/flac"},
    {".weba", "audio/webm"},     {".mpeg", "video/mpeg"},
}};

std::string system_text(int error_number) { return std::system_category().message(error_number); }

bool send_all(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

using TransferFloor = MediaServerOptions::TransferFloor;

// Keeps count of a body's bytes window by window against the floor.
class TransferPace {
 public:
  explicit TransferPace(TransferFloor floor) : floor_(floor), window_end_(Clock::now() + floor.window) {}

  // The time left in the current window, opening the next one when this one has moved enough; nothing once a
  // window has ended short of the floor.
  std::optional<std::chrono::milliseconds> time_left() {
    const auto now = Clock::now();
    if (now >= window_end_) {
      if (moved_ < floor_.bytes) return std::nullopt;
      moved_ = 0;
      window_end_ = now + floor_.window;
    }
    return std::chrono::ceil<std::chrono::milliseconds>(window_end_ - now);
  }
  void moved(std::uint64_t bytes) { moved_ += bytes; }

 private:
  using Clock = std::chrono::steady_clock;
  TransferFloor floor_;
  Clock::time_point window_end_;
  std::uint64_t moved_ = 0;
};

// Sends the bytes, waiting for the socket only as long as the pace allows.
bool send_paced(int socket, std::string_view bytes, TransferPace& pace) {
  while (!bytes.empty()) {
    const auto left = pace.time_left();
    if (!left) return false;
    pollfd writable{socket, POLLOUT, 0};
    const int ready = ::poll(&writable, 1, static_cast<int>(std::min<std::int64_t>(left->count(), 60'000)));
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (sent <= 0) return false;
    pace.moved(static_cast<std::uint64_t>(sent));
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Sends `length` bytes of the file from `offset`. A file that shrinks meanwhile ends the connection: the
// announced length can no longer be kept; so does a reader slower than the floor.
bool stream_file(int socket, int file, std::uint64_t offset, std::uint64_t length, TransferFloor floor) {
  TransferPace pace(floor);
  std::string buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, kStreamChunkBytes)), '\0');
  while (length > 0) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
    const ssize_t got = ::pread(file, buffer.data(), wanted, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    if (!send_paced(socket, std::string_view(buffer.data(), static_cast<std::size_t>(got)), pace)) return false;
    offset += static_cast<std::uint64_t>(got);
    length -= static_cast<std::uint64_t>(got);
  }
  return true;
}

// Closing a socket that still holds unread bytes makes the system reset the connection, and the reset can
// overtake the answer on its way to the client. So our side is shut first and whatever the client still sends
// is read away, for a moment and up to a limit.
void drain_before_close(int socket) {
  ::shutdown(socket, SHUT_WR);
  char sink[4096];
  std::size_t drained = 0;
  while (drained < 256 * 1024) {
    pollfd readable{socket, POLLIN, 0};
    if (::poll(&readable, 1, 200) <= 0) return;
    const ssize_t got = ::recv(socket, sink, sizeof sink, MSG_DONTWAIT);
    if (got <= 0) return;
    drained += static_cast<std::size_t>(got);
  }
}

class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(OpenFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  OpenFile& operator=(OpenFile&&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

struct MediaFile {
  OpenFile file;
  std::uint64_t size = 0;
  std::string_view content_type;
};

// Compares without stopping at the first difference, so answer times say nothing about how much of a guessed
// token was right.
bool equal_in_constant_time(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

std::string random_token() {
  std::string token = uuid_v4();
  std::erase(token, '-');
  return token;
}

}  // namespace

std::string_view media_content_type(const fs::path& file) {
  const std::string extension = to_ascii_lowercase(file.extension().string());
  for (const auto& [known, type] : kMediaTypes) {
    if (extension == known) return type;
  }
  return {};
}

// ---- the allow list ----

void MediaAllowList::allow_file(const fs::path& file) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(file, error);
  std::lock_guard lock(mutex_);
  files_.push_back(error ? file : std::move(resolved));
}

void MediaAllowList::allow_folder(const fs::path& folder) {
  std::lock_guard lock(mutex_);
  folders_.push_back(folder);
}

void MediaAllowList::allow_moving_folder(std::function<std::optional<fs::path>()> folder) {
  std::lock_guard lock(mutex_);
  moving_folders_.push_back(std::move(folder));
}

bool MediaAllowList::allows(const fs::path& canonical_file) const {
  std::vector<std::function<std::optional<fs::path>()>> moving;
  {
    std::lock_guard lock(mutex_);
    if (std::ranges::find(files_, canonical_file) != files_.end()) return true;
    if (std::ranges::any_of(folders_, [&](const fs::path& folder) { return is_within(canonical_file, folder); })) return true;
    moving = moving_folders_;
  }
  // Asked outside the lock: finding the folder may read the settings.
  return std::ranges::any_of(moving, [&](const auto& folder) {
    const auto current = folder();
    if (!current) return false;
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(*current, error);
    return is_within(canonical_file, error ? *current : resolved);
  });
}

MediaAccessCheck MediaAllowList::as_check() const {
  return [this](const fs::path& canonical_file) { return allows(canonical_file); };
}

// ---- the server ----

struct MediaServer::Core {
  MediaServerOptions options;
  std::string token;
  std::uint16_t port = 0;
  int listen_socket = -1;
  int wake = -1;        // an eventfd that tells the accepting thread to end
  int slot_freed = -1;  // an eventfd that tells the accepting thread a connection has ended

  struct Connection {
    std::thread thread;
    int socket = -1;  // -1 once the connection has ended and closed its socket
  };
  std::mutex mutex;
  bool stopping = false;
  std::uint64_t next_connection = 0;
  std::map<std::uint64_t, Connection> connections;
  std::vector<std::thread> ended;  // threads of ended connections, joined by the accepting thread
  std::thread acceptor;

  ~Core() {
    if (listen_socket >= 0) ::close(listen_socket);
    if (wake >= 0) ::close(wake);
    if (slot_freed >= 0) ::close(slot_freed);
  }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }

  void accept_loop();
  bool at_capacity();
  void admit(int socket);
  void finish(std::uint64_t id);
  void join_ended();
  void stop();

  void serve(int socket);
  ConnectionAfter answer(int socket, const MediaRequest& request);
  std::optional<MediaFile> open_requested_file(std::string_view target) const;
};

void MediaServer::Core::accept_loop() {
  for (;;) {
    join_ended();
    // With every slot taken, new connections wait in the listen backlog until one ends, rather than being
    // accepted only to be cut off.
    const int listening = at_capacity() ? -1 : listen_socket;
    std::array<pollfd, 3> watched{{{wake, POLLIN, 0}, {slot_freed, POLLIN, 0}, {listening, POLLIN, 0}}};
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[0].revents != 0) return;
    if (watched[1].revents != 0) {
      std::uint64_t count = 0;
      (void)!::read(slot_freed, &count, sizeof count);
    }
    if (watched[2].revents == 0) continue;
    const int socket = ::accept4(listen_socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket >= 0) {
      admit(socket);
    } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      // Out of descriptors: wait a moment (or for the stop) instead of spinning on the waiting connection.
      pollfd stop_only{wake, POLLIN, 0};
      ::poll(&stop_only, 1, 100);
    }
  }
}

bool MediaServer::Core::at_capacity() {
  std::lock_guard lock(mutex);
  return connections.size() >= kMaxConnections;
}

void MediaServer::Core::admit(int socket) {
  const timeval idle{kIdleTimeoutSeconds, 0};
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
  ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &idle, sizeof idle);
  std::lock_guard lock(mutex);
  if (stopping) {
    ::close(socket);
    return;
  }
  const std::uint64_t id = next_connection++;
  Connection& connection = connections[id];
  connection.socket = socket;
  connection.thread = std::thread([this, id, socket] {
    serve(socket);
    drain_before_close(socket);
    finish(id);
  });
}

void MediaServer::Core::finish(std::uint64_t id) {
  std::lock_guard lock(mutex);
  auto it = connections.find(id);
  ::close(it->second.socket);
  ended.push_back(std::move(it->second.thread));
  connections.erase(it);
  const std::uint64_t one = 1;
  (void)!::write(slot_freed, &one, sizeof one);
}

void MediaServer::Core::join_ended() {
  std::vector<std::thread> finished;
  {
    std::lock_guard lock(mutex);
    finished.swap(ended);
  }
  for (auto& thread : finished) {
    if (thread.joinable()) thread.join();  // a thread already taken by `stop` left an empty handle here
  }
}

void MediaServer::Core::stop() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  const std::uint64_t one = 1;
  if (::write(wake, &one, sizeof one) < 0) {
    // The eventfd cannot be full after one write; nothing else can fail here that joining would not show.
  }
  if (acceptor.joinable()) acceptor.join();

  std::vector<std::thread> running;
  {
    std::lock_guard lock(mutex);
    // Wakes every connection out of its read or send; each then ends and closes its own socket.
    for (auto& [id, connection] : connections) ::shutdown(connection.socket, SHUT_RDWR);
    for (auto& [id, connection] : connections) running.push_back(std::move(connection.thread));
  }
  for (auto& thread : running) thread.join();
  join_ended();
}

void MediaServer::Core::serve(int socket) {
  std::string pending;
  for (;;) {
    auto head = read_request_head(socket, pending, std::chrono::steady_clock::now() + options.head_deadline);
    if (head.outcome == HeadOutcome::TooLarge) {
      send_all(socket, answer_head(431, ConnectionAfter::Close, {}));
      return;
    }
    if (head.outcome == HeadOutcome::TimedOut) {
      // A connection that merely stayed idle between requests ends quietly.
      if (!pending.empty()) send_all(socket, answer_head(408, ConnectionAfter::Close, {}));
      return;
    }
    if (head.outcome != HeadOutcome::Complete) return;
    auto request = parse_request_head(head.text);
    if (!request) {
      send_all(socket, answer_head(400, ConnectionAfter::Close, {}));
      return;
    }
    if (answer(socket, *request) == ConnectionAfter::Close) return;
  }
}

ConnectionAfter MediaServer::Core::answer(int socket, const MediaRequest& request) {
  ConnectionAfter after = request.connection_after();
  std::vector<std::string> headers;
  if (const auto request_origin = request.header("origin");
      !options.page_origin.empty() && request_origin == options.page_origin) {
    headers.push_back("Access-Control-Allow-Origin: " + options.page_origin);
  }
  headers.push_back("Vary: Origin");

  const auto refuse = [&](int status, ConnectionAfter then) {
    send_all(socket, answer_head(status, then, headers));
    return then;
  };
  // No request to this server has a body; one that announces a body is refused and its connection closed,
  // so its bytes are never read as a request of their own.
  if (request.announces_body()) return refuse(400, ConnectionAfter::Close);
  // Exactly one Host: with two, which one a check read and which one a proxy would act on could differ.
  const auto host = request.header("host");
  if (std::ranges::count_if(request.headers, [](const auto& header) { return header.first == "host"; }) != 1) {
    return refuse(400, ConnectionAfter::Close);
  }
  if (request.method != "GET" && request.method != "HEAD") {
    headers.push_back("Allow: GET, HEAD");
    return refuse(405, after);
  }
  if (*host != "127.0.0.1:" + std::to_string(port)) return refuse(404, after);

  auto media = open_requested_file(request.target);
  if (!media) return refuse(404, after);

  headers.push_back("Accept-Ranges: bytes");
  // This server sends no validator, so a range that depends on one (If-Range) can never be known to be current:
  // the whole file goes instead, as HTTP asks.
  const RangeAnswer range =
      resolve_range(request.header("if-range") ? std::nullopt : request.header("range"), media->size);
  if (range.verdict == RangeVerdict::Unsatisfiable) {
    headers.push_back("Content-Range: bytes */" + std::to_string(media->size));
    return refuse(416, after);
  }
  headers.push_back("Content-Type: " + std::string(media->content_type));
  const bool partial = range.verdict == RangeVerdict::Partial;
  const std::uint64_t first = partial ? range.first : 0;
  const std::uint64_t length = partial ? range.last - range.first + 1 : media->size;
  headers.push_back("Content-Length: " + std::to_string(length));
  if (partial) {
    headers.push_back("Content-Range: bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" +
                      std::to_string(media->size));
  }
  if (!send_all(socket, answer_head(partial ? 206 : 200, after, headers, BodyLength::Given))) {
    return ConnectionAfter::Close;
  }
  if (request.method == "HEAD") return after;
  return stream_file(socket, media->file.get(), first, length, options.minimum_transfer) ? after
                                                                                         : ConnectionAfter::Close;
}

std::optional<MediaFile> MediaServer::Core::open_requested_file(std::string_view target) const {
  target = target.substr(0, target.find('?'));
  const std::string prefix = "/" + token + "/";
  if (target.size() < prefix.size() || !equal_in_constant_time(target.substr(0, prefix.size()), prefix)) {
    return std::nullopt;
  }
  const auto decoded = percent_decode(target.substr(prefix.size() - 1));
  if (!decoded) return std::nullopt;
  const auto path = path_from_outside(*decoded);
  if (!path || !path->is_absolute()) return std::nullopt;
  // Dot names are refused outright rather than resolved: no URL this program makes has them.
  for (const auto& name : *path) {
    if (name == "." || name == "..") return std::nullopt;
  }
  std::error_code error;
  const fs::path canonical = fs::canonical(*path, error);
  if (error) return std::nullopt;
  const std::string_view content_type = media_content_type(canonical);
  if (content_type.empty() || !options.may_serve || !options.may_serve(canonical)) return std::nullopt;

  // Opened without following a link and without blocking (a FIFO would hang the connection), then checked to
  // be a plain file, so what is read is what was checked.
  OpenFile file(::open(canonical.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) return std::nullopt;
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return MediaFile{std::move(file), static_cast<std::uint64_t>(status.st_size), content_type};
}

Result<std::unique_ptr<MediaServer>> MediaServer::start(MediaServerOptions options) {
  auto core = std::make_unique<Core>();
  core->options = std::move(options);
  core->token = random_token();

  core->listen_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (core->listen_socket < 0) return fail(AppError::Network(system_text(errno)));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(core->listen_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(core->listen_socket, kListenBacklog) != 0) {
    return fail(AppError::Network(system_text(errno)));
  }
  socklen_t length = sizeof address;
  if (::getsockname(core->listen_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return fail(AppError::Network(system_text(errno)));
  }
  core->port = ntohs(address.sin_port);
  core->wake = ::eventfd(0, EFD_CLOEXEC);
  if (core->wake < 0) return fail(AppError::Network(system_text(errno)));
  core->slot_freed = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (core->slot_freed < 0) return fail(AppError::Network(system_text(errno)));

  Core* running = core.get();
  core->acceptor = std::thread([running] { running->accept_loop(); });
  return std::unique_ptr<MediaServer>(new MediaServer(std::move(core)));
}

MediaServer::MediaServer(std::unique_ptr<Core> core) : core_(std::move(core)) {}

MediaServer::~MediaServer() { core_->stop(); }

std::uint16_t MediaServer::port() const { return core_->port; }

std::string MediaServer::origin() const { return core_->origin(); }

std::string MediaServer::base_url() const { return core_->origin() + "/" + core_->token; }

std::string MediaServer::media_url_for(const fs::path& file) const {
  std::error_code error;
  const fs::path absolute = file.is_absolute() ? file : fs::absolute(file, error);
  return base_url() + percent_encode_path(absolute.string());
}

}  // namespace velmora
