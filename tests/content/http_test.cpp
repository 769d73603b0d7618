/*
 * Drives the HTTP client against a loopback server in the same process and checks both what goes
 * over the wire and what the caller gets back. A test describes a Response, or a handler that
 * picks one by target, starts a FakeServer with it, sends requests through a client, and then
 * reads the server's record of requests and connections. Failures carry a stage, Send before a
 * usable answer has begun and Body after it, together with a fixed text that names the address.
 * The client keeps its connections between calls, so tests that count connections depend on
 * whether they hold one client or build a new one per call.
 */
#include "content/http.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "fake_server.hpp"

using vt::content::Stage;
using vt::content::StreamEnd;
using vt::test::FakeServer;
using vt::test::Request;
using vt::test::Response;

namespace {

// Builds a new client on each call. It shares no connections with earlier ones, so a test of
// connection reuse has to keep the returned client in a variable.
vt::content::HttpClient client(vt::content::ClientOptions o = {}) {
  auto c = vt::content::build_http_client(o);
  EXPECT_TRUE(c.has_value());
  return std::move(c).value();
}

// Reads the virtual size of this process from the Linux status file, in KiB. The result is -1 when
// the file can't be opened or has no VmSize line.
long vm_size_kib() {
  // The "e" flag closes the descriptor on exec, so a child process does not inherit it.
  std::FILE* f = std::fopen("/proc/self/status", "re");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmSize:", 7) == 0) kib = std::atol(line + 7);
  // atol has skipped the blanks after the label and stopped at the unit, so kib is already a plain
  // number here.
  std::fclose(f);
  return kib;
}

// One-shot callers open a connection per call; the loopback server must not keep a
// thread (and its stack) for every connection that has ended.
TEST(FakeServerFixture, JoinsTheThreadsOfEndedConnections) {
  FakeServer server([](const Request&) { return Response::json("{}"); });
  pthread_attr_t attr;
  size_t stack = 0;
  // The default stack size of a new thread is the yardstick for the growth limit below, since it
  // differs between systems.
  ASSERT_EQ(pthread_getattr_default_np(&attr), 0);
  pthread_attr_getstacksize(&attr, &stack);
  pthread_attr_destroy(&attr);
  ASSERT_GT(stack, 0u);
  // The temporary client dies at the end of the statement, which ends its connection. A failed
  // ASSERT leaves only this lambda, so the loops run on and the failure is still recorded.
  auto once = [&] { ASSERT_TRUE(client().get(server.base_url() + "/x").has_value()); };
  for (int i = 0; i < 4; ++i) once();  // warm: arenas and the stack cache
  const long before = vm_size_kib();
  constexpr int kConnections = 60;
  for (int i = 0; i < kConnections; ++i) once();
  // The four warming calls opened connections too, so 64 are expected in all.
  EXPECT_EQ(server.connections(), 4u + kConnections);
  const long grown = vm_size_kib() - before;
  // The limit is a third of the stacks that 60 kept threads would hold. With 8 MiB stacks that is
  // 8192 * 20 = 163840 KiB, against 491520 KiB if no thread were joined.
  EXPECT_LT(grown, static_cast<long>(stack / 1024) * (kConnections / 3)) << "VmSize grew by " << grown << " KiB";
}

TEST(Http, SendsOnlyUserAgentAndAcceptOverKeepAlive) {
  FakeServer server([](const Request&) { return Response::json("{}"); });
  auto c = client();
  for (int i = 0; i < 3; ++i) {
    // The query is already encoded and must arrive as written; encoding it a second time would
    // turn %20 into %2520.
    auto r = c.get(server.base_url() + "/p" + std::to_string(i) + "?q=%20");
    ASSERT_TRUE(r.has_value()) << r.error().text;
  }
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[2].method, "GET");
  EXPECT_EQ(reqs[2].target, "/p2?q=%20");
  EXPECT_EQ(reqs[2].header("User-Agent"), "vantorelle/1.0");
  std::vector<std::string> names;
  for (const auto& [k, v] : reqs[0].headers) names.push_back(k);
  // Comparing the whole list fixes the order as well as the set of headers, so one added by the
  // HTTP library by default would fail here.
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "User-Agent", "Accept"}));
  EXPECT_EQ(reqs[0].header("Accept"), "*/*");
  // Three requests over one connection show that it was kept alive between them.
  EXPECT_EQ(server.connections(), 1u);
}

TEST(Http, ReportsStatusReasonLengthAndBody) {
  // length is absent when the answer carries no Content-Length, which is the case for chunked and
  // close-delimited bodies.
  struct Case {
    Response res;
    long status;
    std::string reason;
    std::optional<std::uint64_t> length;
  };
  Response chunked = Response::json(std::string(10000, 'x'));
  chunked.chunked = true;
  // 999 does not divide 10000, so the last piece is a short one of 10 bytes.
  chunked.piece_size = 999;
  Response close_delimited = Response::json("abc");
  // Without a length or chunks, the closing of the connection is the only mark of the body's end,
  // and it must count as a complete body.
  close_delimited.close_delimited = true;
  Response no_reason = Response::json("{}", 404, "");
  Response slow = Response::json("0123456789");
  slow.piece_size = 3;
  slow.piece_delay = std::chrono::milliseconds(20);
  // A reason made of printable UTF-8 is kept, even in another language. Stray bytes, control
  // characters (also U+009B, sent as C2 9B) and an encoded surrogate give way to the standard
  // phrase, or to an empty one for 599, which has none. The literal with 9B is split because a hex
  // escape would otherwise swallow the digits 31 after it.
  std::vector<Case> cases = {
      {Response::json("{\"a\":1}"), 200, "OK", 7},
      {Response::json("[]", 500, "Oops"), 500, "Oops", 2},
      {no_reason, 404, "Not Found", 2},
      {chunked, 200, "OK", std::nullopt},
      {close_delimited, 200, "OK", std::nullopt},
      {slow, 200, "OK", 10},
      {Response::json("{}", 404, "Nicht gefunden \xC3\xBC"), 404, "Nicht gefunden \xC3\xBC", 2},
      {Response::json("{}", 404, "Nicht\xFF gefunden"), 404, "Not Found", 2},
      {Response::json("{}", 500, "Oops\x01"), 500, "Internal Server Error", 2},
      {Response::json("{}", 503, "down\x7F"), 503, "Service Unavailable", 2},
      {Response::json("{}", 502,
                      "\xC2\x9B"
                      "31m"),
       502, "Bad Gateway", 2},
      {Response::json("{}", 599, "\xED\xA0\x80"), 599, "", 2},
  };
  for (const auto& c : cases) {
    FakeServer server([&](const Request&) { return c.res; });
    auto r = client().get(server.base_url() + "/x");
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->reason, c.reason);
    EXPECT_EQ(r->content_length, c.length);
    // The body must come out the same whether it was sent whole, in chunks, slowly or up to the
    // close.
    EXPECT_EQ(r->body, c.res.body);
    EXPECT_EQ(r->url, server.base_url() + "/x");
  }
}

TEST(Http, BrokenBodiesAreBodyErrors) {
  Response truncated = Response::json(std::string(5000, 'a'));
  // The answer announces 5000 bytes and ends after 1000, so the missing rest has to be noticed
  // from the length.
  truncated.send_only = 1000;
  Response broken_chunked = Response::json(std::string(5000, 'a'));
  broken_chunked.chunked = true;
  broken_chunked.piece_size = 700;
  // 2100 is three whole pieces of 700, so the data seen so far is well formed and only the missing
  // end of the chunked body gives the break away.
  broken_chunked.send_only = 2100;
  for (const Response& res : {truncated, broken_chunked}) {
    FakeServer server([&](const Request&) { return res; });
    auto r = client().get(server.base_url() + "/body");
    ASSERT_FALSE(r.has_value());
    // The head had arrived by then, which is why this is a Body error and not a Send error.
    EXPECT_EQ(r.error().stage, Stage::Body);
    EXPECT_EQ(r.error().text, "request or response body error for url (" + server.base_url() + "/body)");
  }
}

TEST(Http, UnusableAddressesFailBeforeAnyIo) {
  // A live server stands behind the port used in the addresses, so that a connection attempt would
  // show up in its count at the end.
  FakeServer server;
  const std::string port = std::to_string(server.port());
  struct Case {
    std::string url;
    std::string text;
  };
  std::vector<Case> cases = {
      {"abc", "builder error"},
      {"", "builder error"},
      {"127.0.0.1:" + port + "/x", "builder error"},
      {"//127.0.0.1:" + port + "/x", "builder error"},
      {"http://", "builder error"},
      {"file:///etc/passwd", "builder error for url (file:///etc/passwd)"},
      {"ftp://127.0.0.1:" + port + "/x", "builder error for url (ftp://127.0.0.1:" + port + "/x)"},
      {"gopher://127.0.0.1:" + port + "/", "builder error for url (gopher://127.0.0.1:" + port + "/)"},
  };
  auto c = client();
  for (const auto& k : cases) {
    auto r = c.get(k.url);
    ASSERT_FALSE(r.has_value()) << k.url;
    EXPECT_EQ(r.error().stage, Stage::Send) << k.url;
    EXPECT_EQ(r.error().text, k.text) << k.url;
  }
  EXPECT_EQ(server.connections(), 0u);
}

TEST(Http, RefusedConnectionIsASendError) {
  std::string url;
  {
    // The server lives just long enough to be given a port. Once the block ends nothing listens
    // there, and connecting is refused.
    FakeServer gone;
    url = gone.base_url() + "/x";
  }
  auto r = client().get(url);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().stage, Stage::Send);
  EXPECT_EQ(r.error().text, "error sending request for url (" + url + ")");
}

TEST(Http, FollowsRedirectsWithinHttpOnly) {
  FakeServer server;
  const std::string base = server.base_url();
  // A target starting with "/loop" is sent to "/loop" plus its own length: "/loop" leads to
  // "/loop5", that to "/loop6", and "/loop6" back to itself, so the chain has no end.
  server.set_handler([&](const Request& r) {
    Response res = Response::html("moved", 302, "Found");
    if (r.target == "/start") res.headers.emplace_back("Location", "/final");
    else if (r.target == "/to-file") res.headers.emplace_back("Location", "file:///etc/passwd");
    else if (r.target.rfind("/loop", 0) == 0)
      res.headers.emplace_back("Location", "/loop" + std::to_string(r.target.size()));
    else return Response::json("[1]", 200);
    return res;
  });
  auto c = client();
  auto ok = c.get(base + "/start");
  ASSERT_TRUE(ok.has_value()) << ok.error().text;
  EXPECT_EQ(ok->body, "[1]");
  // url is the address that finally answered, not the one asked for.
  EXPECT_EQ(ok->url, base + "/final");

  // A redirect to a file address and an endless chain fail alike, and both errors name the address
  // first asked for, not the hop that was refused.
  for (const std::string target : {"/to-file", "/loop"}) {
    auto r = c.get(base + target);
    ASSERT_FALSE(r.has_value()) << target;
    EXPECT_EQ(r.error().stage, Stage::Send);
    EXPECT_EQ(r.error().text, "error following redirect for url (" + base + target + ")");
  }
  // The loop is given up after ten redirects: the first request and ten more.
  auto targets = server.targets();
  EXPECT_EQ(std::count_if(targets.begin(), targets.end(), [](auto& t) { return t.rfind("/loop", 0) == 0; }), 11);
}

TEST(Http, StallGuardEndsDeadRequests) {
  vt::content::ClientOptions quick;
  // Below 1000 bytes per second for one second counts as stalled, which lets the test finish
  // quickly.
  quick.low_speed_seconds = 1;
  quick.low_speed_bytes = 1000;
  Response silent;
  silent.never_answer = true;
  Response stalled = Response::json(std::string(100, 'a'));
  stalled.piece_size = 10;
  // Ten bytes and then a pause of 30 seconds keep the rate far below the limit after the head has
  // been delivered.
  stalled.piece_delay = std::chrono::milliseconds(30000);
  struct Case {
    Response res;
    Stage stage;
    std::string prefix;
  };
  // The same guard reports different stages: Send when no head came, Body when the answer stalled
  // after it.
  for (const Case& k : {Case{silent, Stage::Send, "error sending request for url ("},
                        Case{stalled, Stage::Body, "request or response body error for url ("}}) {
    FakeServer server([&](const Request&) { return k.res; });
    auto r = client(quick).get(server.base_url() + "/slow");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().stage, k.stage);
    EXPECT_EQ(r.error().text, k.prefix + server.base_url() + "/slow)");
  }
}

TEST(Http, BodyCapIsABodyError) {
  vt::content::ClientOptions capped;
  capped.max_body_bytes = 100;
  // One byte more than the cap allows.
  Response announced = Response::json(std::string(101, 'a'));
  Response unannounced = announced;
  // Without an announced length the client can't refuse at the head and has to count the bytes as
  // they arrive.
  unannounced.chunked = true;
  for (const Response& res : {announced, unannounced}) {
    FakeServer server([&](const Request&) { return res; });
    auto r = client(capped).get(server.base_url() + "/big");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().stage, Stage::Body);
  }
  // The cap is inclusive: a body of exactly 100 bytes passes.
  FakeServer exact([](const Request&) { return Response::json(std::string(100, 'a')); });
  EXPECT_TRUE(client(capped).get(exact.base_url() + "/").has_value());
}

TEST(Http, StreamDeliversPiecesAndStopsWhenAsked) {
  Response res = Response::json("abcdefghij");
  res.piece_size = 4;
  res.piece_delay = std::chrono::milliseconds(10);
  FakeServer server([&](const Request&) { return res; });
  auto c = client();

  std::string got;
  std::optional<vt::content::ResponseHead> head;
  // The first handler receives the head and the second the body pieces; returning true from either
  // lets the stream go on.
  vt::content::StreamHandlers all{[&](const vt::content::ResponseHead& h) {
                                    head = h;
                                    return true;
                                  },
                                  [&](std::string_view p) {
                                    got += p;
                                    return true;
                                  }};
  auto r = c.stream(server.base_url() + "/s", all);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->end, StreamEnd::Complete);
  EXPECT_EQ(got, "abcdefghij");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->content_length, 10u);

  int chunks = 0;
  // Stopping at the head is a successful result with its own end value, and no body piece may be
  // handed over afterwards.
  vt::content::StreamHandlers at_head{[](const vt::content::ResponseHead&) { return false; },
                                      [&](std::string_view) {
                                        ++chunks;
                                        return true;
                                      }};
  auto h = c.stream(server.base_url() + "/s", at_head);
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->end, StreamEnd::StoppedAtHead);
  EXPECT_EQ(chunks, 0);

  // An empty head handler is allowed and does not stop the stream. chunks is still 0 from the run
  // before, so 1 means the second piece was withheld.
  vt::content::StreamHandlers at_chunk{{}, [&](std::string_view) {
                                         ++chunks;
                                         return false;
                                       }};
  auto k = c.stream(server.base_url() + "/s", at_chunk);
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(k->end, StreamEnd::StoppedAtChunk);
  EXPECT_EQ(chunks, 1);
}

TEST(Http, StreamPiecesAreWhatEachReadBrings) {
  // A body sent at once arrives in pieces of what one read from the
  // connection brought (up to 256 KiB), not in libcurl's 16 KiB callbacks.
  std::string body(4 << 20, '\0');
  // i * 7 alone repeats every 256 bytes; adding i / 4096 shifts the pattern from block to block,
  // so a lost, doubled or swapped block changes the body.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 + i / 4096);
  for (bool chunked : {false, true}) {
    Response res = Response::json(body);
    res.chunked = chunked;
    FakeServer server([&](const Request&) { return res; });
    std::string got;
    std::size_t pieces = 0, largest = 0;
    vt::content::StreamHandlers h{{}, [&](std::string_view p) {
                                    got += p;
                                    ++pieces;
                                    largest = std::max(largest, p.size());
                                    return true;
                                  }};
    auto r = client().stream(server.base_url() + "/big", h);
    ASSERT_TRUE(r.has_value()) << r.error().text;
    // Compared inside EXPECT_TRUE so that a failure does not print two bodies of 4 MiB.
    EXPECT_TRUE(got == body) << "chunked " << chunked;
    EXPECT_LE(largest, std::size_t{256} << 10) << "chunked " << chunked;
    // 4 MiB / 32 KiB allows 128 pieces, while passing on 16 KiB callbacks one by one would take
    // 256.
    EXPECT_LE(pieces, body.size() / (32 << 10)) << "chunked " << chunked;
  }
}

TEST(Http, OneClientServesConcurrentRequests) {
  std::atomic<int> saw_all{0};
  FakeServer server;
  // If the client sent its requests one after another, the first would wait here until the time
  // limit and saw_all would stay below four.
  server.set_handler([&](const Request& r) {
    // No answer goes out before all four requests have arrived.
    if (server.wait_for_requests(4, std::chrono::seconds(10))) ++saw_all;
    return Response::json(r.target);
  });
  auto c = client();
  // The vector has its full size before the threads start, and each thread writes only its own
  // element, so no lock is needed before the joins.
  std::vector<std::string> bodies(4);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      auto r = c.get(server.base_url() + "/" + std::to_string(i));
      if (r) bodies[i] = r->body;
    });
  for (auto& t : threads) t.join();
  // Read before the later request below, whose handler may count once more.
  EXPECT_EQ(saw_all.load(), 4);
  EXPECT_EQ(bodies, (std::vector<std::string>{"/0", "/1", "/2", "/3"}));
  // Later requests reuse the pooled connections.
  ASSERT_TRUE(c.get(server.base_url() + "/again").has_value());
  EXPECT_EQ(server.connections(), 4u);
}

TEST(Http, StatusErrorText) {
  // The class of the status picks the wording, client for 4xx and server for 5xx. Where no phrase
  // is known, as for 499, the brackets hold the number alone.
  EXPECT_EQ(vt::content::status_error_text(404, "Not Found", "http://h/p"),
            "HTTP status client error (404 Not Found) for url (http://h/p)");
  EXPECT_EQ(vt::content::status_error_text(503, "Service Unavailable", "http://h/"),
            "HTTP status server error (503 Service Unavailable) for url (http://h/)");
  EXPECT_EQ(vt::content::status_error_text(499, "", "http://h/"), "HTTP status client error (499) for url (http://h/)");
  // A reason that is not printable UTF-8 gives way to the standard phrase, or to none.
  EXPECT_EQ(vt::content::status_error_text(404, "Nicht\xFF", "http://h/"),
            "HTTP status client error (404 Not Found) for url (http://h/)");
  EXPECT_EQ(vt::content::status_error_text(500, "a\nb", "http://h/"),
            "HTTP status server error (500 Internal Server Error) for url (http://h/)");
  EXPECT_EQ(vt::content::status_error_text(499, "\xC3", "http://h/"),
            "HTTP status client error (499) for url (http://h/)");
}

TEST(Http, EncodeQueryValue) {
  struct Case {
    std::string in, out;
  };
  // Letters, digits and - . _ ~ stay; other bytes become % and two upper-case hex digits. Encoding
  // goes byte by byte, so é (C3 A9) gives %C3%A9, a space is %20 and not +, and bytes that aren't
  // UTF-8 pass too. The last input needs its explicit length because it begins with a NUL.
  std::vector<Case> cases = {
      {"", ""},
      {"two words", "two%20words"},
      {"a&b=c", "a%26b%3Dc"},
      {"#+/?%", "%23%2B%2F%3F%25"},
      {"é", "%C3%A9"},
      {"رحمة", "%D8%B1%D8%AD%D9%85%D8%A9"},
      {"AZaz09-._~", "AZaz09-._~"},
      {" x ", "%20x%20"},
      {std::string("\0\x7f\xff", 3), "%00%7F%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(vt::content::encode_query_value(c.in), c.out) << c.in;
}

}  // namespace
