/*
 * Exercises the HTTP client over real sockets against a loopback server, comparing what the client
 * returns with what the server received. Tests script the server first, with queued answers or a
 * handler that computes one from the request, then send, then read the recorded requests or the
 * connection count. Where an exchange fails, the tests expect a Network error, except for an error
 * returned by a body sink, which must come back unchanged. The redirect tests depend on the
 * fixture's limit of 3 and on the credentials mark of each request.
 */
#include "core/http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "support/loopback_http_server.h"

namespace velmora {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using velmora::testing::LoopbackHttpServer;
using velmora::testing::RecordedRequest;
using velmora::testing::ScriptedResponse;

// GoogleTest builds a new fixture for each test, so the counts of requests and connections start
// from zero and no pooled handle carries over from one test to the next.
class HttpClientTest : public ::testing::Test {
 protected:
  // The time limits are shorter than the defaults, so a stuck exchange ends the test sooner. The
  // redirect limit of 3 is what the expected request count in the redirect loop test is worked out
  // from.
  void SetUp() override {
    auto created = HttpClient::create(HttpClientOptions{.request_timeout = std::chrono::seconds(20),
                                                        .connect_timeout = std::chrono::seconds(5),
                                                        .max_redirects = 3});
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to use a
    // null client_.
    ASSERT_TRUE(created.has_value());
    client_ = std::move(*created);
  }

  // Defaults to no credentials, the reverse of HttpRequest itself, so requests made through this
  // helper follow redirects unless a test passes Carried. Tests that call client_->send directly
  // get the stricter default.
  Result<HttpResponse> get(const std::string& target, Credentials credentials = Credentials::None) {
    return client_->send({.method = HttpMethod::Get, .url = server_.url(target), .credentials = credentials});
  }

  // Declared before client_ and therefore destroyed after it: the client closes its pooled
  // connections while the server object still exists.
  LoopbackHttpServer server_;
  std::unique_ptr<HttpClient> client_;
};

// Checks the kind as well as extracting the text, because callers that only assert the absence of
// a secret would be satisfied by the empty string returned for another payload. It uses EXPECT
// since a fatal assertion cannot be used in a function that returns a value.
std::string network_message(const AppError& error) {
  EXPECT_EQ(error.kind(), AppError::Kind::Network);
  const auto* failure = std::get_if<NetworkFailure>(&error.payload());
  return failure != nullptr ? failure->message : std::string();
}

// A port nothing listens on: bound once to learn a free number, then closed.
std::uint16_t closed_port() {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zero initialisation leaves the port at 0, which asks the kernel to choose a free one;
  // getsockname then writes the chosen number back into this structure.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  return ntohs(address.sin_port);
}

TEST_F(HttpClientTest, DefaultsAreTheProgramsFixedLimits) {
  auto client = HttpClient::create();
  ASSERT_TRUE(client.has_value());
  EXPECT_EQ((*client)->options().request_timeout, std::chrono::seconds(600));
  EXPECT_EQ((*client)->options().connect_timeout, std::chrono::seconds(30));
  // A request whose author forgot to set the mark must count as carrying a key, and so must not
  // follow redirects.
  EXPECT_EQ(HttpRequest{}.credentials, Credentials::Carried);
}

TEST_F(HttpClientTest, SendsMethodHeadersInOrderAndBodyBytesUnchanged) {
  // The explicit length of 14 keeps the zero byte and what follows: 7 bytes of JSON, the zero,
  // 0xff and the 5 bytes of " tail". Without it the string would stop after 7 bytes. The client
  // passes the size to curl separately, so the zero does not cut the body there either.
  const std::string body("{\"a\":1}\0\xff tail", 14);
  auto response = client_->send({.method = HttpMethod::Post,
                                 .url = server_.url("/v1/items?page=2"),
                                 .headers = {{"Authorization", "Bearer secret"}, {"X-Order", "first"}, {"X-Empty", ""}},
                                 .body = body});
  ASSERT_TRUE(response.has_value()) << app_error_text(response.error());

  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  const RecordedRequest& seen = requests[0];
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, "/v1/items?page=2");
  EXPECT_EQ(seen.body, body);
  // Spelled out rather than taken from kVelmoraUserAgent, so changing the constant requires a
  // matching change here.
  EXPECT_EQ(seen.header("user-agent"), "Velmora-AI/0.5.14");
  EXPECT_EQ(seen.header("authorization"), "Bearer secret");
  // Present but empty, not missing: set_headers writes such a header as "X-Empty;" because curl
  // would drop "X-Empty:".
  EXPECT_EQ(seen.header("x-empty"), "");
  // No form content type is made up for a raw body, and no 100-continue round trip is asked for.
  EXPECT_EQ(seen.header("content-type"), std::nullopt);
  EXPECT_EQ(seen.header("expect"), std::nullopt);
  auto position = [&](std::string_view name) {
    return std::find_if(seen.headers.begin(), seen.headers.end(), [&](const auto& h) { return h.first == name; });
  };
  EXPECT_LT(position("Authorization"), position("X-Order"));
}

TEST_F(HttpClientTest, EachMethodArrivesWithItsBody) {
  const std::vector<std::pair<HttpMethod, std::string>> cases = {
      {HttpMethod::Get, "GET"}, {HttpMethod::Put, "PUT"}, {HttpMethod::Patch, "PATCH"},
      {HttpMethod::Delete, "DELETE"}, {HttpMethod::Post, "POST"}, {HttpMethod::Head, "HEAD"}};
  for (const auto& [method, name] : cases) {
    // For the methods with a body, set_body alone would make curl send a POST; set_method then
    // replaces the method word for PUT, PATCH and DELETE. Checking name and payload together shows
    // that the replacement leaves the body in place.
    const bool with_body = method != HttpMethod::Get && method != HttpMethod::Head;
    HttpRequest request{.method = method, .url = server_.url("/m")};
    if (with_body) request.body = std::string("payload");
    auto response = client_->send(request);
    ASSERT_TRUE(response.has_value()) << name << ": " << app_error_text(response.error());
    const RecordedRequest seen = server_.requests().back();
    EXPECT_EQ(seen.method, name);
    EXPECT_EQ(seen.body, with_body ? "payload" : "") << name;
  }
}

TEST_F(HttpClientTest, MultipartFormCarriesFieldsAndFiles) {
  // The length of 6 covers 0x89, "PNG", the zero byte and 0x01. The part only views this string,
  // so it has to stay alive until send returns.
  const std::string file_content("\x89PNG\0\x01", 6);
  auto response = client_->send(
      {.method = HttpMethod::Post,
       .url = server_.url("/upload"),
       .body = MultipartForm{{.name = "purpose", .data = "reference"},
                             {.name = "file", .file_name = "frame.png", .content_type = "image/png",
                              .data = file_content}}});
  ASSERT_TRUE(response.has_value()) << app_error_text(response.error());

  const RecordedRequest seen = server_.requests().at(0);
  EXPECT_THAT(seen.header("content-type").value_or(""), HasSubstr("multipart/form-data; boundary="));
  // The blank line directly after the name shows that a plain field gets neither a file name nor a
  // Content-Type of its own.
  EXPECT_THAT(seen.body, HasSubstr("name=\"purpose\"\r\n\r\nreference\r\n"));
  EXPECT_THAT(seen.body, HasSubstr("name=\"file\"; filename=\"frame.png\"\r\nContent-Type: image/png\r\n\r\n" +
                                   std::string("\x89PNG\0\x01", 6)));
}

TEST_F(HttpClientTest, ResponseCarriesStatusLowerCasedHeadersAndJson) {
  server_.enqueue({.status = 201, .headers = {{"X-Request-Id", "abc"}, {"Content-Type", "application/json"}},
                   .body = R"({"id":7})"});
  auto response = get("/created");
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->status, 201);
  EXPECT_TRUE(response->is_success());
  // The lookup ignores case, while the stored name is already lower-cased; the next check reads
  // the list directly to cover the second point separately.
  EXPECT_EQ(response->header("X-REQUEST-ID"), "abc");
  EXPECT_TRUE(std::any_of(response->headers.begin(), response->headers.end(),
                          [](const HttpHeader& h) { return h.name == "x-request-id"; }));
  auto json = response->json();
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ((*json)["id"], 7);

  server_.enqueue({.status = 500, .body = "not json"});
  auto failed = get("/broken");
  ASSERT_TRUE(failed.has_value());  // an error status is an answer, not a transport failure
  EXPECT_EQ(failed->status, 500);
  EXPECT_FALSE(failed->is_success());
  // Parsing is independent of the status: json() reads whatever body came back, and bad text
  // yields a DataFormat error rather than a Network one.
  ASSERT_FALSE(failed->json().has_value());
  EXPECT_EQ(failed->json().error().kind(), AppError::Kind::DataFormat);
}

TEST_F(HttpClientTest, BodyCapAllowsExactlyTheLimitAndRefusesMore) {
  server_.set_handler([](const RecordedRequest& request) {
    // One byte separates the two answers: 1024 equals the cap and passes, 1025 exceeds it. The
    // client's comparisons are strict, both for the announced length and for the running total.
    return ScriptedResponse{.body = std::string(request.path() == "/exact" ? 1024 : 1025, 'x')};
  });
  auto exact = client_->send({.url = server_.url("/exact"), .max_body_bytes = 1024});
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->body.size(), 1024u);

  auto over = client_->send({.url = server_.url("/over"), .max_body_bytes = 1024});
  ASSERT_FALSE(over.has_value());
  EXPECT_THAT(network_message(over.error()), HasSubstr("larger than the limit of 1024 bytes"));
}

TEST_F(HttpClientTest, BodySinkTakesTheFollowedAnswerPieceByPieceAndItsFailureEndsTheTransfer) {
  server_.set_handler([](const RecordedRequest& request) {
    if (request.path() == "/start") return ScriptedResponse{.status = 302, .headers = {{"Location", "/big"}}, .body = "moved"};
    return ScriptedResponse{.body = std::string(300'000, 'v')};
  });
  std::string taken;
  std::vector<std::uint16_t> statuses;
  HttpRequest request{.url = server_.url("/start"), .credentials = Credentials::None};
  request.body_sink = [&](std::uint16_t status, std::string_view piece) -> Status {
    // Runs once for each piece curl delivers, so a 300,000-byte body gives several entries, all of
    // which must carry the final status and not the 302.
    statuses.push_back(status);
    taken.append(piece);
    return {};
  };
  auto streamed = client_->send(request);
  ASSERT_TRUE(streamed.has_value());
  EXPECT_TRUE(streamed->body.empty());
  EXPECT_EQ(taken, std::string(300'000, 'v'));  // the redirect's own body never reaches the sink
  EXPECT_THAT(statuses, ::testing::Each(200));

  // The same sink is still installed, which shows that the cap also holds when nothing is
  // collected in the response body.
  request.max_body_bytes = 1000;
  EXPECT_THAT(network_message(client_->send(request).error()), HasSubstr("larger than the limit of 1000 bytes"));

  // The cap is raised again so that the sink's own error, and not the size limit, is what ends
  // this transfer.
  request.max_body_bytes = kDefaultMaxResponseBodyBytes;
  request.body_sink = [](std::uint16_t, std::string_view) -> Status { return fail(AppError::File("disk full")); };
  auto refused = client_->send(request);
  ASSERT_FALSE(refused.has_value());
  // The File error arrives as it was returned: send passes sink_error on before it would wrap a
  // failure as a Network error.
  EXPECT_EQ(refused.error(), AppError::File("disk full"));
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyWithoutCredentials) {
  server_.set_handler([](const RecordedRequest& request) {
    if (request.path() == "/start") return ScriptedResponse{.status = 302, .headers = {{"Location", "/final"}}};
    return ScriptedResponse{.body = "arrived"};
  });

  auto keyed = get("/start", Credentials::Carried);
  ASSERT_TRUE(keyed.has_value());
  EXPECT_EQ(keyed->status, 302);
  EXPECT_EQ(keyed->header("location"), "/final");
  // The 302 alone would not prove that the target was left untouched; a single recorded request
  // does.
  EXPECT_EQ(server_.requests().size(), 1u);

  auto plain = get("/start", Credentials::None);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->status, 200);
  EXPECT_EQ(plain->body, "arrived");
  EXPECT_EQ(plain->header("location"), std::nullopt);  // headers are the final answer's only
  EXPECT_EQ(server_.requests().back().path(), "/final");
}

TEST_F(HttpClientTest, FollowedRedirectsStayOnHttpAndAreBounded) {
  server_.set_handler([](const RecordedRequest& request) {
    if (request.path() == "/to-file") return ScriptedResponse{.status = 302, .headers = {{"Location", "file:///etc/passwd"}}};
    return ScriptedResponse{.status = 302, .headers = {{"Location", "/loop"}}};
  });
  // The redirect limit is not reached here. The transfer fails because curl is told to accept only
  // http and https as redirect targets.
  EXPECT_FALSE(get("/to-file").has_value());

  auto looping = get("/loop");
  ASSERT_FALSE(looping.has_value());
  EXPECT_EQ(looping.error().kind(), AppError::Kind::Network);
  EXPECT_EQ(server_.requests().size(), 1u + 4u);  // the file redirect, then the first request and 3 follow-ups
}

TEST_F(HttpClientTest, HeaderThatCouldSplitTheRequestIsRefusedBeforeSending) {
  // The first four cases put CR LF, LF, CR and NUL in the value; the NUL needs the explicit length
  // of 11 (6 + 1 + 4) to be part of the string. The last three break the name rule with a space,
  // an empty name and a colon.
  const std::vector<HttpHeader> refused = {
      {"X-Api-Key", "secret\r\nX-Injected: 1"}, {"X-Api-Key", "secret\nmore"}, {"X-Api-Key", "secret\rmore"},
      {"X-Api-Key", std::string("secret\0more", 11)}, {"Bad Name", "value"}, {"", "value"}, {"X:Y", "value"}};
  for (const HttpHeader& header : refused) {
    auto response = client_->send({.url = server_.url("/h"), .headers = {header}});
    ASSERT_FALSE(response.has_value()) << header.name;
    const std::string message = network_message(response.error());
    EXPECT_THAT(message, Not(HasSubstr("secret"))) << "a refused value must not be echoed";
  }
  // Headers are checked while the request is being built, before curl performs it, so the server
  // must have seen nothing.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreSpoken) {
  // The ftp URL uses the port of the running server, so its failure cannot be put down to a port
  // where nobody listens.
  for (const std::string& url : std::vector<std::string>{"file:///etc/passwd", "ftp://127.0.0.1:" + std::to_string(server_.port()) + "/",
                                "gopher://127.0.0.1/", "dict://127.0.0.1/"}) {
    auto response = client_->send({.url = url});
    ASSERT_FALSE(response.has_value()) << url;
    EXPECT_EQ(response.error().kind(), AppError::Kind::Network) << url;
  }
}

TEST_F(HttpClientTest, TransportFailuresAreNetworkErrorsWithoutTheQuery) {
  // The query is "key=SECRET-KEY"; without_url_query would replace that whole text if curl's
  // message quoted it.
  auto refused = client_->send({.url = "http://127.0.0.1:" + std::to_string(closed_port()) + "/v1?key=SECRET-KEY"});
  ASSERT_FALSE(refused.has_value());
  const std::string message = network_message(refused.error());
  EXPECT_FALSE(message.empty());
  EXPECT_THAT(message, Not(HasSubstr("SECRET-KEY")));

  server_.enqueue({.body = "late", .delay = std::chrono::seconds(30)});
  // The 200 ms set on the request take precedence over the client's 20 seconds, well before the
  // 30-second delay of the answer ends.
  auto timed_out = client_->send({.url = server_.url("/slow"), .timeout = std::chrono::milliseconds(200)});
  ASSERT_FALSE(timed_out.has_value());
  EXPECT_EQ(timed_out.error().kind(), AppError::Kind::Network);
}

TEST_F(HttpClientTest, ManyThreadsShareOneClient) {
  server_.set_handler([](const RecordedRequest& request) { return ScriptedResponse{.body = request.target}; });
  constexpr int kThreads = 8;
  constexpr int kRequestsEach = 10;
  // Sized before the threads start, so each thread appends only to its own inner vector and needs
  // no lock. The main thread reads them after the joins.
  std::vector<std::vector<std::string>> bodies(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRequestsEach; ++i) {
        auto response = get("/t" + std::to_string(t) + "/" + std::to_string(i));
        // A failure is stored as text, so the comparison after the joins shows the error and the
        // entry for every i exists.
        bodies[t].push_back(response.has_value() ? response->body : app_error_text(response.error()));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kRequestsEach; ++i) {
      EXPECT_EQ(bodies[t][i], "/t" + std::to_string(t) + "/" + std::to_string(i));
    }
  }
  // 8 threads with 10 requests each make 80. At most 8 handles are on loan at once, below the 16
  // the pool keeps, so none is discarded and 8 connections are enough.
  EXPECT_EQ(server_.requests().size(), static_cast<std::size_t>(kThreads * kRequestsEach));
  // Handles go back to a pool with their open connections, so threads do not connect anew for every request.
  EXPECT_LE(server_.connection_count(), static_cast<std::size_t>(kThreads));
}

TEST_F(HttpClientTest, SequentialRequestsReuseOneConnection) {
  // The handle returns to the pool before send returns, and the next request takes that same one.
  // Resetting it clears the options but leaves its connection open.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(get("/again").has_value());
  EXPECT_EQ(server_.connection_count(), 1u);
}

}  // namespace
}  // namespace velmora
