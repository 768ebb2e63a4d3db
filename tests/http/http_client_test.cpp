#include "http/http_client.h"

#include <chrono>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "http/addresses.h"
#include "http/http_handle_pool.h"
#include "support/loopback_service.h"
#include "support/temp_folder.h"

namespace wisp {
namespace {

using namespace std::chrono_literals;
using test::LoopbackReply;
using test::LoopbackService;

HttpRequest post(std::string url, std::string body) {
  HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.body = std::move(body);
  return request;
}

TEST(HttpClient, SendsMethodHeadersAndBodies) {
  LoopbackService service;
  service.enqueue("/echo",
                  LoopbackReply{.status = 201, .body = "made", .content_type = "text/plain"});
  HttpRequest request = post(service.url("/echo"), std::string("a\0b", 3));
  request.headers.push_back({"Content-Type", "application/octet-stream"});
  request.headers.push_back({"X-Extra", "1"});
  request.bearer_token = Secret("gsk_abc");
  const HttpResponse response = shared_http_client().send(request);
  EXPECT_TRUE(response.completed()) << response.error;
  EXPECT_EQ(response.status, 201);
  EXPECT_EQ(response.body, "made");

  HttpRequest form;
  form.method = "POST";
  form.url = service.url("/form");
  form.parts = {{"first", std::string("\r\n--x\0", 6), "a.bin", "application/x-thing"},
                {"second", "plain", "", ""}};
  EXPECT_TRUE(shared_http_client().send(form).completed());

  HttpRequest get;
  get.url = service.url("/read");
  EXPECT_EQ(shared_http_client().send(get).status, 200);

  const auto sent = service.requests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].body, std::string("a\0b", 3));
  EXPECT_EQ(sent[0].header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(sent[0].header("X-Extra"), "1");
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer gsk_abc");
  EXPECT_EQ(sent[0].header("User-Agent"), "Wisp/0.1.0");
  ASSERT_EQ(sent[1].parts.size(), 2u);
  EXPECT_EQ(sent[1].parts[0].name, "first");
  EXPECT_EQ(sent[1].parts[0].data, std::string("\r\n--x\0", 6));
  EXPECT_EQ(sent[1].parts[0].file_name, "a.bin");
  EXPECT_EQ(sent[1].parts[0].content_type, "application/x-thing");
  EXPECT_EQ(sent[1].parts[1].name, "second");
  EXPECT_EQ(sent[1].parts[1].file_name, "");
  EXPECT_EQ(sent[2].method, "GET");
  EXPECT_FALSE(sent[2].has_header("Authorization"));
}

TEST(HttpClient, SequentialRequestsReuseOnePooledConnection) {
  LoopbackService service;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(shared_http_client().send(post(service.url("/a"), "x")).status, 200);
  }
  EXPECT_EQ(service.accepted_connections(), 1);

  shared_http_client().close_idle_connections();
  EXPECT_EQ(shared_http_client().send(post(service.url("/a"), "x")).status, 200);
  EXPECT_EQ(service.accepted_connections(), 2);
}

TEST(HttpClient, ConcurrentRequestsShareTheClient) {
  LoopbackService service;
  service.set_default("/slow", LoopbackReply{.body = "ok", .delay = 20ms});
  std::vector<std::thread> threads;
  std::atomic<int> answered{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        const HttpResponse response = shared_http_client().send(post(service.url("/slow"), "x"));
        if (response.status == 200 && response.body == "ok") ++answered;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(answered, 20);
  // Never more connections than requests in flight at once.
  EXPECT_LE(service.accepted_connections(), 4);
}

TEST(HttpClient, ExchangesThatFail) {
  std::string dead_url;
  {
    LoopbackService gone;
    dead_url = gone.url("/");
  }
  HttpResponse response = shared_http_client().send(post(dead_url, "x"));
  EXPECT_FALSE(response.answered());
  EXPECT_TRUE(response.error.starts_with("Failed to connect to 127.0.0.1 port")) << response.error;

  LoopbackService service;
  service.enqueue("/close", LoopbackReply{.close_without_answer = true});
  response = shared_http_client().send(post(service.url("/close"), "x"));
  EXPECT_FALSE(response.answered());
  EXPECT_EQ(response.error, "Empty reply from server");

  service.enqueue("/cut", LoopbackReply{.body = "0123456789", .cut_after = 4});
  response = shared_http_client().send(post(service.url("/cut"), "x"));
  EXPECT_EQ(response.status, 200);
  EXPECT_FALSE(response.completed());
  EXPECT_EQ(response.error, "transfer closed with 6 bytes remaining to read");
}

TEST(HttpClient, OverallTimeoutCutsABodyThatNeverEnds) {
  LoopbackService service;
  service.enqueue(
      "/drip",
      LoopbackReply{
          .body = "drip", .trickle_bytes = 1, .trickle_interval = 50ms, .trickle_forever = true});
  HttpRequest request;
  request.url = service.url("/drip");
  request.timeout = 1000ms;
  const HttpResponse response = shared_http_client().send(request);
  EXPECT_EQ(response.status, 200);
  EXPECT_TRUE(response.error.starts_with("Operation timed out after 1")) << response.error;
  EXPECT_FALSE(response.body.empty());
}

TEST(HttpClient, BodyCanBeStreamedOrDiscarded) {
  LoopbackService service;
  const std::string big(300000, 'z');
  service.set_default("/big", LoopbackReply{.body = big});
  HttpRequest request;
  request.url = service.url("/big");
  std::string streamed;
  request.body_sink = [&](std::string_view bytes) {
    streamed.append(bytes);
    return true;
  };
  HttpResponse response = shared_http_client().send(request);
  EXPECT_TRUE(response.completed());
  EXPECT_TRUE(response.body.empty());
  EXPECT_EQ(streamed, big);

  request.body_sink = nullptr;
  request.discard_body = true;
  response = shared_http_client().send(request);
  EXPECT_TRUE(response.completed());
  EXPECT_TRUE(response.body.empty());
  EXPECT_GT(response.time_to_first_byte.count(), 0);
  EXPECT_EQ(service.accepted_connections(), 1);  // reading to the end keeps the connection
}

TEST(HttpClient, AnExceptionWhileReceivingEndsTheExchangeNotTheProgram) {
  LoopbackService service;
  service.set_default("/big", LoopbackReply{.body = std::string(300000, 'z')});
  HttpRequest request;
  request.url = service.url("/big");
  // What running out of memory while keeping a body looks like to the client.
  request.body_sink = [](std::string_view) -> bool { throw std::bad_alloc(); };
  HttpResponse response;
  EXPECT_NO_THROW(response = shared_http_client().send(request));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.error, "couldn't keep the response: std::bad_alloc");

  // The client, and the handle it gave back to the pool, still work.
  request.body_sink = nullptr;
  response = shared_http_client().send(request);
  EXPECT_TRUE(response.completed()) << response.error;
  EXPECT_EQ(response.body.size(), 300000u);
}

TEST(HttpClient, RedirectsAreReportedNotFollowed) {
  LoopbackService service;
  service.set_default("/moved", LoopbackReply{.status = 302, .headers = {{"Location", "/there"}}});
  HttpRequest request;
  request.url = service.url("/moved");
  const HttpResponse response = shared_http_client().send(request);
  EXPECT_EQ(response.status, 302);
  EXPECT_EQ(response.redirect_url, service.url("/there"));
  EXPECT_TRUE(service.requests("/there").empty());
}

TEST(HttpHandlePool, KeepsTheNewestHandlesPerOriginForALimitedTime) {
  using Clock = HttpHandlePool::Clock;
  HttpHandlePool pool(/*idle_per_origin=*/2, /*idle_total=*/3, std::chrono::seconds(90));
  const Clock::time_point t0 = Clock::now();
  std::vector<CURL*> made;
  auto give = [&](const char* origin, Clock::time_point at) {
    CurlEasy handle(curl_easy_init());
    made.push_back(handle.get());
    pool.give_back(std::move(handle), origin, at);
  };
  give("http://a", t0);
  give("http://a", t0);
  give("http://a", t0);  // the first one is dropped: two per origin
  EXPECT_EQ(pool.idle_count("http://a"), 2u);
  give("http://b", t0);
  give("http://c", t0);  // the oldest overall goes: three in total
  EXPECT_EQ(pool.idle_count("http://a"), 1u);

  EXPECT_EQ(pool.take("http://a", t0).get(), made[2]);
  EXPECT_EQ(pool.take("http://a", t0), nullptr);
  EXPECT_EQ(pool.take("http://b", t0 + std::chrono::seconds(91)), nullptr);  // expired
  EXPECT_EQ(pool.idle_count("http://c"), 0u);
}

TEST(HttpHandlePool, OriginOfAUrl) {
  EXPECT_EQ(url_origin("HTTPS://API.groq.com/openai/v1/x?y"), "https://api.groq.com");
  EXPECT_EQ(url_origin("http://127.0.0.1:8080"), "http://127.0.0.1:8080");
  EXPECT_EQ(url_origin("http://h:1?q"), "http://h:1");
}

TEST(AddressCheck, OnlyHttpsOrPlainHttpToThisPc) {
  const char* allowed[] = {
      "https://api.groq.com",
      "HTTPS://api.groq.com/x",
      "https://10.0.0.1:8443/v1",
      "http://127.0.0.1:9/x",
      "http://127.1.2.3",
      "http://localhost:8080/",
      "http://LOCALHOST",
      "http://[::1]:80/",
      // Read as the transfer reads it: these are 127.0.0.1 too.
      "http://2130706433/",
      "http://127.1/",
  };
  for (const char* url : allowed) EXPECT_TRUE(check_address(url, "WISP_API_BASE").ok()) << url;

  const struct {
    const char* url;
    const char* message;
  } refused[] = {
      {"http://api.groq.com/openai",
       "Wisp won't send to http://api.groq.com: WISP_API_BASE must be an https address (plain "
       "http only to this PC)."},
      // The origin alone is named: whatever else the address holds stays out of messages.
      {"http://user:secret@10.0.0.2:8080/x?k=secret",
       "Wisp won't send to http://10.0.0.2:8080: WISP_API_BASE must be an https address (plain "
       "http only to this PC)."},
      {"http://127.0.0.1.evil.example/",
       "Wisp won't send to http://127.0.0.1.evil.example: WISP_API_BASE must be an https address "
       "(plain http only to this PC)."},
      {"http://localhost.evil.example/",
       "Wisp won't send to http://localhost.evil.example: WISP_API_BASE must be an https address "
       "(plain http only to this PC)."},
      // A leading zero makes an octet octal: this is 87.0.0.1.
      {"http://0127.0.0.1/",
       "Wisp won't send to http://87.0.0.1: WISP_API_BASE must be an https address (plain "
       "http only to this PC)."},
      {"ftp://127.0.0.1/x",
       "Wisp won't send to ftp://127.0.0.1: WISP_API_BASE must be an https address (plain "
       "http only to this PC)."},
      {"api.groq.com",
       "Wisp can't use the address in WISP_API_BASE: it isn't a full http address."},
      {"", "Wisp can't use the address in WISP_API_BASE: it isn't a full http address."},
  };
  for (const auto& c : refused) {
    const Status status = check_address(c.url, "WISP_API_BASE");
    EXPECT_EQ(status.error(), c.message) << c.url;
  }
}

}  // namespace
}  // namespace wisp
