/*
 * Tests the local media server over real loopback sockets, and its allow list directly. For each
 * test the fixture builds a fresh temporary tree with one registered folder, one registered file
 * and several things that must stay hidden, then starts a server whose access check reads that
 * list. Tests take their URLs from the server and ask for them through the HTTP client, or write
 * the request bytes by hand when the exact path, headers or timing matter. Tests of deadlines and
 * slow readers start a second server with tighter limits over the same tree. The server has to
 * stop before the tree and the list go away.
 */
#include "shell/media_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/http_client.h"
#include "shell/media_http.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Sends the bytes as they are (no client tidies the path) and reads the answer until the server closes.
std::string raw_exchange(std::uint16_t port, const std::string& request) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  // Limits each single receive to ten seconds, not the whole exchange, so a server that never
  // answers makes a test fail instead of hang.
  const timeval wait{10, 0};
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string answer;
  // A failed connect or send leaves the answer empty, which then shows up as a wrong status line
  // in the caller. MSG_NOSIGNAL turns a connection the server has already closed into an error
  // rather than a signal that would end the test program. Half-closing afterwards tells the server
  // that no further request follows, so a connection it would otherwise keep open comes to an end.
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      ::send(socket, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    ::shutdown(socket, SHUT_WR);
    char chunk[4096];
    // Stops at 0, when the server closes, and at -1, on an error or the time-out; whatever arrived
    // before that is still returned.
    for (ssize_t got; (got = ::recv(socket, chunk, sizeof chunk, 0)) > 0;) answer.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(socket);
  return answer;
}

// Opens a connection and sends nothing on it, for tests that hold it idle or feed it slowly. The
// caller owns the descriptor and closes it; -1 means the connection failed and nothing is left
// open.
int connect_to(std::uint16_t port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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

// Without a line end in the answer, find gives npos and the whole text comes back, so an empty
// answer yields an empty status line.
std::string status_line(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

// Fills a buffer so that a body cut from the wrong offset does not compare equal by accident. The
// factor 131 alone would repeat every 256 bytes; adding i / 977 shifts the pattern as it goes on.
// Offset 0 holds 0, for example, while offset 1024 holds 1, since 1024 * 131 leaves no low byte
// and 1024 / 977 adds one.
std::string patterned_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
  return bytes;
}

class MediaServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's in place, so it needs a mutable string, and the
    // same string is read again below.
    std::string pattern = (fs::temp_directory_path() / "velmora-media-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // The access check is asked with canonical paths, so the root is resolved first in case the
    // temporary folder is itself reached through a link.
    root_ = fs::canonical(pattern);
    shown_ = root_ / "shown";
    // A folder with an image's extension: its refusal has to come from what it is, not from its
    // name.
    fs::create_directories(shown_ / "album.png");
    fs::create_directories(root_ / "hidden");
    // The odd 17 bytes make the size 1048593, so the end of the file falls on no round block
    // boundary.
    clip_ = patterned_bytes(1024 * 1024 + 17);
    put(shown_ / "clip.mp4", clip_);
    put(shown_ / "cover.JPG", "jpeg bytes");
    put(shown_ / "voice.mp3", "mp3 bytes");
    put(shown_ / "notes.txt", "not media");
    put(root_ / "hidden" / "secret.png", "secret");
    put(root_ / "single.webm", "one registered file");
    put(root_ / "unregistered.webm", "not registered");
    // The link lies inside the registered folder but its target does not, so it may be served only
    // if the check looked at the link's own path.
    fs::create_symlink(root_ / "hidden" / "secret.png", shown_ / "link.png");
    // A plain blocking open of a FIFO for reading waits until a writer appears, and none ever does
    // here. Its media extension makes sure the name alone does not rule it out.
    ASSERT_EQ(::mkfifo((shown_ / "pipe.mp4").c_str(), 0600), 0);

    allowed_.allow_folder(shown_);
    allowed_.allow_file(root_ / "single.webm");
    auto server = MediaServer::start(MediaServerOptions{allowed_.as_check(), "velmora://app"});
    ASSERT_TRUE(server);
    server_ = std::move(*server);
    auto client = HttpClient::create();
    ASSERT_TRUE(client);
    client_ = std::move(*client);
  }

  void TearDown() override {
    // Ends the server's threads before the files they may be reading are removed. In a test that
    // has already reset the server this does nothing.
    server_.reset();
    fs::remove_all(root_);
  }

  static void put(const fs::path& path, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before a request can ask for it. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
  }

  HttpResponse fetch(const std::string& url, std::vector<HttpHeader> headers = {},
                     HttpMethod method = HttpMethod::Get) {
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.headers = std::move(headers);
    request.credentials = Credentials::None;
    auto response = client_->send(request);
    // A non-fatal check, as the ASSERT macros cannot be used in a function that returns a value.
    // After a failed send the caller's own checks run against a default-constructed response.
    EXPECT_TRUE(response) << url;
    return response ? *response : HttpResponse{};
  }

  // A raw GET of a target below the server's own address, with the right Host unless told otherwise.
  std::string raw_get(const std::string& target, const std::string& extra_headers = "") {
    // Each extra header must bring its own line end; the last one here adds the blank line that
    // closes the head. The port belongs in Host, since the server compares the header with its own
    // address.
    return raw_exchange(server_->port(), "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                             std::to_string(server_->port()) + "\r\n" + extra_headers + "\r\n");
  }

  std::string token_prefix() const { return server_->base_url().substr(server_->origin().size()); }

  fs::path root_;
  fs::path shown_;
  std::string clip_;
  // The check given to the server refers to this list. Declared before server_, it is destroyed
  // after it and so outlives every check.
  MediaAllowList allowed_;
  std::unique_ptr<MediaServer> server_;
  std::unique_ptr<HttpClient> client_;
};

TEST_F(MediaServerTest, ServesWholeFilesAndSingleRanges) {
  const std::uint64_t size = clip_.size();
  const std::string total = "/" + std::to_string(size);
  struct Case {
    const char* range;  // nullptr: no Range header
    int status;
    std::uint64_t first;  // of the expected body within the file
    std::uint64_t length;
    const char* if_range = nullptr;
  };
  // Both ends of a range count, so 65536-600000 is 534465 bytes. A suffix of 10 starts at 1048583.
  // A suffix longer than the file, or an end too large for 64 bits, is cut to the file's size and
  // still answers 206, even where that covers the whole file.
  const std::vector<Case> cases = {
      {nullptr, 200, 0, size},
      {"bytes=0-0", 206, 0, 1},
      {"bytes=1000-", 206, 1000, size - 1000},
      {"bytes=65536-600000", 206, 65536, 600000 - 65536 + 1},
      {"bytes=-10", 206, size - 10, 10},
      {"bytes=-99999999", 206, 0, size},
      {"bytes=5-99999999999999999999999", 206, 5, size - 5},
      {"bytes=9-3", 200, 0, size},         // not a valid range: passed over
      {"bytes=0-1,5-6", 200, 0, size},     // several ranges: the whole file instead
      {"items=0-5", 200, 0, size},
      // The server sends no validator, so no If-Range can match it.
      {"bytes=0-0", 200, 0, size, "\"some-etag\""},
      {"bytes=-10", 200, 0, size, "Wed, 21 Oct 2015 07:28:00 GMT"},
  };
  for (const auto& c : cases) {
    std::vector<HttpHeader> headers;
    if (c.range) headers.push_back({"Range", c.range});
    if (c.if_range) headers.push_back({"If-Range", c.if_range});
    const HttpResponse response = fetch(server_->media_url_for(shown_ / "clip.mp4"), headers);
    const std::string label = std::string(c.range ? c.range : "no range") + (c.if_range ? " with If-Range" : "");
    EXPECT_EQ(response.status, c.status) << label;
    EXPECT_EQ(response.header("content-type"), "video/mp4") << label;
    EXPECT_EQ(response.header("accept-ranges"), "bytes") << label;
    EXPECT_EQ(response.header("content-length"), std::to_string(c.length)) << label;
    // Compared inside EXPECT_TRUE so that a mismatch prints the label and not up to a megabyte of
    // binary data.
    EXPECT_TRUE(response.body == clip_.substr(c.first, c.length)) << label;
    if (c.status == 206) {
      // The last position is inclusive, hence the minus one: for "bytes=1000-" the header reads
      // "bytes 1000-1048592/1048593".
      EXPECT_EQ(response.header("content-range"),
                "bytes " + std::to_string(c.first) + "-" + std::to_string(c.first + c.length - 1) + total)
          << label;
    }
  }
}

// A range is unsatisfiable when it selects no byte at all. The clip's last byte is at 1048592, so
// a start of 1048593 is the first one past the end. A start too large for 64 bits is refused too,
// unlike an overflowing end, which is cut. An empty file has no byte to give, so even a suffix
// range fails there.
TEST_F(MediaServerTest, UnsatisfiableRangesAnswer416WithTheSize) {
  put(shown_ / "empty.wav", "");
  for (const auto& [file, range, size] : std::vector<std::tuple<const char*, const char*, std::size_t>>{
           {"clip.mp4", "bytes=1048593-", clip_.size()},
           {"clip.mp4", "bytes=99999999999999999999-", clip_.size()},
           {"clip.mp4", "bytes=-0", clip_.size()},
           {"empty.wav", "bytes=0-", 0},
           {"empty.wav", "bytes=-5", 0},
       }) {
    const HttpResponse response = fetch(server_->media_url_for(shown_ / file), {{"Range", range}});
    EXPECT_EQ(response.status, 416) << file << " " << range;
    EXPECT_EQ(response.header("content-range"), "bytes */" + std::to_string(size)) << file << " " << range;
    EXPECT_TRUE(response.body.empty());
  }
}

// HEAD must describe the same range that GET would send: positions 10 to 19 are ten bytes,
// announced in Content-Length though no body follows.
TEST_F(MediaServerTest, HeadAnswersHeadersOnly) {
  const HttpResponse response = fetch(server_->media_url_for(shown_ / "clip.mp4"), {{"Range", "bytes=10-19"}},
                                      HttpMethod::Head);
  EXPECT_EQ(response.status, 206);
  EXPECT_EQ(response.header("content-length"), "10");
  EXPECT_EQ(response.header("content-range"), "bytes 10-19/" + std::to_string(clip_.size()));
  EXPECT_TRUE(response.body.empty());
}

// The upper-case JPG shows that the extension's case does not matter. The files hold plain text,
// so the type can only come from the name, and nosniff tells the browser not to guess another from
// the bytes.
TEST_F(MediaServerTest, ContentTypeFollowsTheExtension) {
  for (const auto& [name, type] : std::vector<std::pair<const char*, const char*>>{
           {"cover.JPG", "image/jpeg"}, {"voice.mp3", "audio/mpeg"}, {"clip.mp4", "video/mp4"}}) {
    const HttpResponse response = fetch(server_->media_url_for(shown_ / name));
    EXPECT_EQ(response.status, 200) << name;
    EXPECT_EQ(response.header("content-type"), type) << name;
    EXPECT_EQ(response.header("x-content-type-options"), "nosniff") << name;
  }
}

TEST_F(MediaServerTest, UrlsCarryAnyFileName) {
  // Left unescaped, '#' and '?' would end the path, '%' would start an escape and a space would
  // split the request line. The other names cover non-ASCII text and characters with a meaning of
  // their own in some parts of a URL.
  for (const std::string name : {"a b#c?d%e&f.png", "视频 1.mp4", "semi;colon+plus=eq'.webp"}) {
    // The contents repeat the name, so a matching body proves that the URL led to this very file.
    // It is created after the folder was registered, which shows that later files count as well.
    put(shown_ / name, "bytes of " + name);
    const std::string url = server_->media_url_for(shown_ / name);
    EXPECT_EQ(url.find(' '), std::string::npos) << url;
    const HttpResponse response = fetch(url);
    EXPECT_EQ(response.status, 200) << name;
    EXPECT_EQ(response.body, "bytes of " + name);
  }
}

TEST_F(MediaServerTest, ServesSingleRegisteredFilesAndFoldersOnly) {
  EXPECT_EQ(fetch(server_->media_url_for(root_ / "single.webm")).body, "one registered file");

  const std::string token = token_prefix();
  const std::string shown = percent_encode_path(shown_.string());
  // Sent as raw bytes so that the dot-dot and broken-escape targets reach the server unchanged.
  // Most of these names carry a media extension, so the refusal has to rest on the place, the kind
  // of file or the form of the path.
  const std::vector<std::pair<const char*, std::string>> refused = {
      {"unregistered file beside a registered one", token + percent_encode_path((root_ / "unregistered.webm").string())},
      {"outside every registered place", token + percent_encode_path((root_ / "hidden" / "secret.png").string())},
      {"dot-dot out of a registered folder", token + shown + "/../hidden/secret.png"},
      {"encoded dot-dot", token + shown + "/%2e%2e/hidden/secret.png"},
      {"link leading out of the folder", token + shown + "/link.png"},
      {"a folder, never a listing", token + shown + "/album.png"},
      {"the registered folder itself", token + shown + "/"},
      {"not a media file", token + shown + "/notes.txt"},
      {"a FIFO", token + shown + "/pipe.mp4"},
      {"missing file", token + shown + "/gone.mp4"},
      {"NUL in the name", token + shown + "/clip.mp4%00.png"},
      {"broken escape", token + shown + "/clip%zz.mp4"},
      {"wrong token", "/00000000000000000000000000000000" + shown + "/clip.mp4"},
      {"no token", shown + "/clip.mp4"},
  };
  for (const auto& [label, target] : refused) {
    const std::string answer = raw_get(target);
    EXPECT_EQ(status_line(answer), "HTTP/1.1 404 Not Found") << label << ": " << target;
    // The line ends on both sides pin the complete header line; an empty body means that the
    // refusal does not tell the reason.
    EXPECT_NE(answer.find("\r\nContent-Length: 0\r\n"), std::string::npos) << label;
  }
  // The same file is served when asked for plainly, so the refusals above are about the path alone.
  EXPECT_EQ(status_line(raw_get(token + shown + "/clip.mp4", "Connection: close\r\n")), "HTTP/1.1 200 OK");
}

TEST_F(MediaServerTest, RefusesOtherMethodsHostsAndMalformedRequests) {
  const std::string target = server_->base_url().substr(server_->origin().size()) +
                             percent_encode_path((shown_ / "voice.mp3").string());
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server_->port()) + "\r\n";
  struct Case {
    const char* name;
    std::string request;
    const char* status;
  };
  // A well-formed request for the wrong host gets the same 404 as an unknown path, even though
  // localhost would reach this server; a malformed head gets 400. Two Host headers are refused
  // even when they agree. The announced body is itself the start of a request, so bytes left over
  // from it could otherwise be read as the next one.
  const std::vector<Case> cases = {
      {"POST", "POST " + target + " HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 405 Method Not Allowed"},
      {"other host name", "GET " + target + " HTTP/1.1\r\nHost: localhost:" + std::to_string(server_->port()) + "\r\n\r\n",
       "HTTP/1.1 404 Not Found"},
      {"no host", "GET " + target + " HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"two hosts", "GET " + target + " HTTP/1.1\r\n" + host + host + "\r\n", "HTTP/1.1 400 Bad Request"},
      {"two different hosts", "GET " + target + " HTTP/1.1\r\n" + host + "Host: example.com\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"body announced", "GET " + target + " HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\nGET /", "HTTP/1.1 400 Bad Request"},
      {"folded header", "GET " + target + " HTTP/1.1\r\n" + host + "X-A: 1\r\n 2\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"garbage request line", "HELLO\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"oversized head", "GET " + target + " HTTP/1.1\r\n" + host + "X-Big: " + std::string(20000, 'a') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(status_line(raw_exchange(server_->port(), c.request)), c.status) << c.name;
  }
  // Relies on POST staying the first case: a 405 has to name the methods that are allowed.
  EXPECT_NE(raw_exchange(server_->port(), cases[0].request).find("\r\nAllow: GET, HEAD\r\n"), std::string::npos);
}

TEST_F(MediaServerTest, KeepsTheConnectionForPipelinedRequests) {
  const std::string target = token_prefix() + percent_encode_path((shown_ / "voice.mp3").string());
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server_->port()) + "\r\n";
  // Both requests leave in a single send, so the server may already hold the second while it
  // answers the first and must keep those bytes. Only the second asks to close.
  const std::string answer = raw_exchange(
      server_->port(), "GET " + target + " HTTP/1.1\r\n" + host + "Range: bytes=0-2\r\n\r\n" + "GET " + target +
                           " HTTP/1.1\r\n" + host + "Range: bytes=4-\r\nConnection: close\r\n\r\n");
  // Searching from position 1 skips the first answer's own status line at 0.
  const auto second = answer.find("HTTP/1.1 206", 1);
  ASSERT_NE(second, std::string::npos) << answer;
  // Of "mp3 bytes", range 0-2 is "mp3" and 4- is "bytes". Checking what stands between the blank
  // line and the next status line shows that the first body has exactly its three bytes and that
  // nothing was slipped in after it.
  EXPECT_TRUE(answer.substr(0, second).ends_with("\r\n\r\nmp3")) << answer;
  EXPECT_TRUE(answer.ends_with("\r\n\r\nbytes")) << answer;
}

// The header is expected only when the request names the page's origin. Another origin, or no
// Origin at all, still gets an answer but without the header.
TEST_F(MediaServerTest, AnswersCorsOnlyToThePage) {
  const std::string url = server_->media_url_for(shown_ / "voice.mp3");
  EXPECT_EQ(fetch(url, {{"Origin", "velmora://app"}}).header("access-control-allow-origin"), "velmora://app");
  EXPECT_EQ(fetch(url, {{"Origin", "http://evil.example"}}).header("access-control-allow-origin"), std::nullopt);
  EXPECT_EQ(fetch(url).header("access-control-allow-origin"), std::nullopt);
}

TEST_F(MediaServerTest, RangesReachPastFourGibibytesWithoutReadingTheFile) {
  // A sparse file: only its last bytes exist on disk, so serving them shows that offsets are 64-bit and that
  // nothing before the range is read.
  const fs::path big = shown_ / "long.mkv";
  const std::uint64_t size = 6ull * 1024 * 1024 * 1024;
  {
    const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // Extends the new file to 6 GiB as a hole, and the write below then fills the last four bytes
    // without changing the length. Cut to 32 bits, this size would come out as 2147483648.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ASSERT_EQ(::pwrite(fd, "tail", 4, static_cast<off_t>(size - 4)), 4);
    ::close(fd);
  }
  const HttpResponse response = fetch(server_->media_url_for(big), {{"Range", "bytes=-6"}});
  EXPECT_EQ(response.status, 206);
  EXPECT_EQ(response.header("content-range"), "bytes 6442450938-6442450943/6442450944");
  // The last six bytes are two zeros from the hole and then "tail". The explicit length is needed
  // because a plain C string would end at the first zero.
  EXPECT_EQ(response.body, std::string("\0\0tail", 6));
  EXPECT_EQ(fetch(server_->media_url_for(big), {}, HttpMethod::Head).header("content-length"), "6442450944");
}

TEST_F(MediaServerTest, ARequestHeadTricklingInIsCutOffAtItsDeadline) {
  // The third field is the head deadline, lowered to one second so that it passes after a handful
  // of bytes.
  auto server = MediaServer::start(MediaServerOptions{allowed_.as_check(), "velmora://app", std::chrono::seconds(1)});
  ASSERT_TRUE(server);
  const int socket = connect_to((*server)->port());
  ASSERT_GE(socket, 0);
  // One byte every 200 ms keeps any per-read timeout from firing; only a deadline for the whole head ends it.
  const std::string head = "GET / HTTP/1.1\r\nX-Slow: " + std::string(100, 'a');
  bool answered = false;
  // The 124 bytes would take about 25 seconds at this pace and contain no blank line, so the head
  // never becomes complete. The poll is both the pause between bytes and the watch for the
  // server's answer; a failed send leaves answered false.
  for (const char byte : head) {
    if (::send(socket, &byte, 1, MSG_NOSIGNAL) != 1) break;
    pollfd readable{socket, POLLIN, 0};
    if (::poll(&readable, 1, 200) > 0) {
      answered = true;
      break;
    }
  }
  ASSERT_TRUE(answered) << "the connection was still open after the whole trickle";
  // Zero-filled and read with one byte to spare, so the text is always terminated when it becomes
  // a string.
  char answer[256] = {};
  const ssize_t got = ::recv(socket, answer, sizeof answer - 1, 0);
  EXPECT_GT(got, 0);
  EXPECT_EQ(status_line(answer), "HTTP/1.1 408 Request Timeout");
  ::close(socket);
}

TEST_F(MediaServerTest, WithEverySlotTakenANewConnectionWaitsForOne) {
  std::vector<int> idle;
  // Assumes that 64 connections take every slot. They send nothing and keep their slots until the
  // head deadline, 30 seconds by default, which is far longer than the wait below.
  for (int i = 0; i < 64; ++i) {
    const int socket = connect_to(server_->port());
    ASSERT_GE(socket, 0);
    idle.push_back(socket);
  }
  const std::string target = token_prefix() + percent_encode_path((shown_ / "voice.mp3").string());
  // Runs on its own thread because the exchange blocks until a slot is free. Its ten-second
  // receive limit also bounds the get() further down.
  auto waiting = std::async(std::launch::async, [&] { return raw_get(target, "Connection: close\r\n"); });
  ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
      << "answered (or cut off) while every slot was taken";

  ::close(idle.back());
  idle.pop_back();
  EXPECT_EQ(status_line(waiting.get()), "HTTP/1.1 200 OK");
  for (const int socket : idle) ::close(socket);
}

// Sixty-four readers that each take 16 KiB now and then hold every slot unless a floor on the transfer rate
// ends them; a reader at a normal pace still gets its whole file under the same floor. The floor and its
// window are scaled down so the test takes seconds, over real loopback sockets.
TEST_F(MediaServerTest, ReadersSlowerThanTheFloorGiveTheirSlotsBack) {
  MediaServerOptions options{allowed_.as_check(), "velmora://app"};
  // 256 KiB in 400 ms is a floor of 640 KiB/s. The readers below take at most 16 KiB every 250 ms,
  // which makes one or two reads in a window.
  options.minimum_transfer = {256 * 1024, std::chrono::milliseconds(400)};
  auto server = MediaServer::start(options);
  ASSERT_TRUE(server);
  const fs::path film = shown_ / "film.mp4";
  put(film, "");
  // Grows the empty file to 32 MiB of zeros, far more than the socket buffers absorb, so the
  // server's sending stalls behind a slow reader instead of finishing early.
  fs::resize_file(film, 32 << 20);
  const std::string host = "Host: 127.0.0.1:" + std::to_string((*server)->port()) + "\r\n";
  // Each server has its own port and token, so the fixture's token_prefix() would not fit here.
  const std::string own_target = (*server)->base_url().substr((*server)->origin().size()) + percent_encode_path(film.string());

  std::vector<int> slow;
  for (int i = 0; i < 64; ++i) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A small receive buffer keeps the kernel from taking in much data on the reader's behalf,
    // which would hide the slow pace from the server. It is set before connecting so that it
    // already applies when the connection's window is agreed.
    const int small = 4096;
    ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons((*server)->port());
    ASSERT_EQ(::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::string request = "GET " + own_target + " HTTP/1.1\r\n" + host + "\r\n";
    ASSERT_EQ(::send(socket, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    slow.push_back(socket);
  }
  std::atomic<bool> trickling = true;
  // The thread reads the list of sockets without a lock, so the list must not change until the
  // thread is joined.
  std::thread trickle([&] {
    std::vector<char> sink(16 * 1024);
    while (trickling) {
      // MSG_DONTWAIT keeps one socket without data from holding up the rest. The result is
      // ignored, since connections that the server cuts off are expected here.
      for (const int socket : slow) (void)::recv(socket, sink.data(), sink.size(), MSG_DONTWAIT);
      std::this_thread::sleep_for(std::chrono::milliseconds(250));  // 64 KiB/s each, a quarter of the floor
    }
  });

  const std::string voice_target = (*server)->base_url().substr((*server)->origin().size()) +
                                   percent_encode_path((shown_ / "voice.mp3").string());
  // Can be answered only after a slow reader has lost its slot, and that has to happen within the
  // ten seconds that raw_exchange waits for data.
  const std::string answer = raw_exchange((*server)->port(), "GET " + voice_target + " HTTP/1.1\r\n" + host +
                                                                 "Connection: close\r\n\r\n");
  EXPECT_EQ(status_line(answer), "HTTP/1.1 200 OK") << "a new reader found no slot";

  const std::string whole = raw_exchange((*server)->port(), "GET " + own_target + " HTTP/1.1\r\n" + host +
                                                                "Connection: close\r\n\r\n");
  EXPECT_EQ(status_line(whole), "HTTP/1.1 200 OK");
  // The body starts four bytes after the start of the blank line. An exact 32 MiB shows that the
  // floor did not cut off a reader at full speed.
  EXPECT_EQ(whole.size() - (whole.find("\r\n\r\n") + 4), std::size_t{32} << 20);

  trickling = false;
  // Joined before the sockets are closed, or the thread could read from a descriptor number that
  // has since been given to something else.
  trickle.join();
  for (const int socket : slow) ::close(socket);
}

// The output folder can move while the program runs: files are served from where the settings point now.
TEST_F(MediaServerTest, AMovingFolderIsAskedForOnEveryCheck) {
  MediaAllowList allowed;
  std::optional<fs::path> output;
  // Captures the variable by reference, so each assignment in the loop changes what the next check
  // is told, with no new registration.
  allowed.allow_moving_folder([&output] { return output; });
  const fs::path first = root_ / "first" / "a.png";
  const fs::path second = root_ / "second" / "b.png";
  struct Case {
    std::optional<fs::path> folder;
    bool first_allowed;
    bool second_allowed;
  };
  // None of these folders is created, so the answers cannot depend on their existence. The third
  // case reaches the folder through "..", and must still match the plain path. The last shares
  // only the beginning of its name with "first", so a match has to end at a whole path component.
  for (const auto& c : std::vector<Case>{{std::nullopt, false, false},
                                         {root_ / "first", true, false},
                                         {root_ / "second" / ".." / "second", false, true},
                                         {root_ / "first-and-more", false, false}}) {
    output = c.folder;
    const std::string label = c.folder ? c.folder->string() : "no folder";
    EXPECT_EQ(allowed.allows(first), c.first_allowed) << label;
    EXPECT_EQ(allowed.allows(second), c.second_allowed) << label;
  }
}

TEST_F(MediaServerTest, StopsWithIdleConnectionsOpen) {
  std::vector<int> idle;
  for (int i = 0; i < 3; ++i) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server_->port());
    ASSERT_EQ(::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    idle.push_back(socket);
  }
  // Shows that the idle connections do not keep others from being served, and that the server is
  // fully at work when it is told to stop.
  EXPECT_EQ(fetch(server_->media_url_for(shown_ / "voice.mp3")).status, 200);
  // No time is measured, so a stop that waited for these clients would show up as a test that
  // hangs.
  server_.reset();  // must return although three clients still hold their connections
  for (const int socket : idle) ::close(socket);
}

}  // namespace
}  // namespace velmora
