/*
 * Starts the asset server on a loopback port over a temporary audio directory and talks raw HTTP
 * to it through plain sockets. The fixture builds the files and links before it starts the server,
 * and tests that need other limits start a second server on the same directory. The client keeps
 * bytes it has read beyond one answer, so kept and pipelined connections stay in step from one
 * response to the next. The cases cover which paths are served, byte ranges, when a connection is
 * kept or closed, and the bounds on time, head size and number of connections.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "files.hpp"
#include "host/asset_server.hpp"
#include "temp_env.hpp"

namespace fs = std::filesystem;
using vt::host::AssetServer;

namespace {

// A status of 0 means no complete head arrived before the connection ended or the wait ran out. A
// set status with an empty body can also mean that the body was cut short.
struct Response {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
};

std::string lower(std::string s) {
  // The cast matters: tolower is undefined for negative values, which a plain char can hold.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Slashes are encoded too, so a whole file path travels as one segment after the secret. For '/',
// 0x2F, the high four bits give 2 and the low four give F, hence "%2F".
std::string encode_component(std::string_view s) {
  std::string out;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : s) {
    if (std::isalnum(c) || std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// A blocking client connection with bounded waits.
class Client {
 public:
  explicit Client(std::uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A constructor cannot use ASSERT, so a failed connection is recorded and the object still
    // exists; the sends and reads that follow then fail as well.
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ADD_FAILURE() << "connect";
  }
  ~Client() {
    if (fd_ >= 0) close(fd_);
  }
  // Swapping hands the old socket to the source, so in c = Client(port) the temporary closes it at
  // the end of the statement. The buffer moves along, or bytes of the old connection would be read
  // as an answer on the new one.
  Client& operator=(Client&& o) noexcept {
    std::swap(fd_, o.fd_);
    std::swap(buf_, o.buf_);
    return *this;
  }

  // MSG_NOSIGNAL turns a write to a closed connection into a failed check; otherwise SIGPIPE would
  // end the whole test program. The ASSERT leaves only this method, so the caller goes on to its
  // read.
  void send_raw(std::string_view s) { ASSERT_EQ(send(fd_, s.data(), s.size(), MSG_NOSIGNAL), (ssize_t)s.size()); }

  // Reads one response; HEAD answers carry no body whatever the length says.
  Response read_response(bool head = false) {
    Response r;
    std::size_t end;
    while ((end = buf_.find("\r\n\r\n")) == std::string::npos)
      if (!fill()) return r;
    std::string head_text = buf_.substr(0, end);
    buf_.erase(0, end + 4);
    std::size_t pos = head_text.find("\r\n");
    // The code follows "HTTP/1.1 ", which is nine characters long, so it is the three digits from
    // offset 9.
    r.status = std::atoi(head_text.substr(9, 3).c_str());
    // pos stays on the line break before the header to be read, starting with the one that ends
    // the status line. When no further break is found, the rest of the text is the last header.
    while (pos != std::string::npos && pos < head_text.size()) {
      std::size_t next = head_text.find("\r\n", pos + 2);
      std::string line = head_text.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
      auto colon = line.find(':');
      // The value starts two characters after the colon, so this relies on the server writing
      // exactly one space there. A repeated header keeps its last value.
      if (colon != std::string::npos) r.headers[lower(line.substr(0, colon))] = line.substr(colon + 2);
      pos = next;
    }
    const std::size_t len = r.headers.count("content-length") ? std::stoul(r.headers["content-length"]) : 0;
    if (!head) {
      while (buf_.size() < len)
        if (!fill()) return r;
      r.body = buf_.substr(0, len);
      // Only this answer's bytes are removed; what follows belongs to the next pipelined response.
      buf_.erase(0, len);
    }
    return r;
  }

  // Each header line in extra must bring its own line break, because only the empty line that ends
  // the head is added here.
  Response get(const std::string& target, const std::string& extra = "", const std::string& method = "GET") {
    send_raw(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n");
    return read_response(method == "HEAD");
  }

  bool closed_by_peer() {
    // Waits up to five seconds for the end of the stream. Any further byte from the server makes
    // this false, so call it once the expected answer has been read in full.
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return false;
    char c;
    return recv(fd_, &c, 1, 0) == 0;
  }

  int fd() const { return fd_; }

 private:
  // Gives false for a time-out, an orderly close and an error alike. The five seconds bound each
  // wait for more bytes, not the whole response.
  bool fill() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return false;
    char chunk[8192];
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buf_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  int fd_ = -1;
  std::string buf_;
};

using vt::test::write_file;

class AssetServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.path();
    data_ = root_ / "data";
    audio_ = data_ / "audio";
    // 4 + 1000 + 1000 + 4 = 2008 bytes, so the last offset is 2007 and "tail" starts at 2004. The
    // range tests spell out these numbers and must change with this content.
    mp3_ = "ID3\x04" + std::string(1000, 'a') + std::string(1000, 'b') + "tail";
    write_file(audio_ / "001_7.mp3", mp3_);
    // The explicit length keeps the zero byte, at which a plain C string would end.
    write_file(audio_ / "sub" / "deep" / "114_7001.mp3", std::string("\xFF\xFB\x90\x00", 4) + "frames");
    write_file(audio_ / "002_7.mp3.part", "partial");
    write_file(audio_ / "empty.mp3", "");
    write_file(audio_ / "name with spaces & #?.mp3", "ID3spaces");
    write_file(data_ / "config.json", "{\"city\":\"Dubai\"}");
    // Its path begins with the same characters as the audio directory's, so a plain comparison of
    // string prefixes would let it through.
    write_file(data_ / "audio2" / "x.mp3", "ID3sibling");
    write_file(root_ / "outside.mp3", "ID3outside");
    // The first two links lead out of the audio directory and must be refused although their own
    // paths lie inside it; the third leads to a file inside and must be served.
    fs::create_symlink(data_ / "config.json", audio_ / "config-link.mp3");
    fs::create_symlink(data_ / "audio2", audio_ / "dir-link");
    fs::create_symlink(audio_ / "001_7.mp3", audio_ / "inner-link.mp3");
    AssetServer::Options o;
    fs::path dir = audio_;
    o.audio_dir = [dir] { return std::optional<fs::path>(dir); };
    auto s = AssetServer::start(std::move(o));
    ASSERT_TRUE(s.has_value()) << s.error();
    server_ = std::move(*s);
  }
  void TearDown() override { server_.reset(); }

  std::string url_path(const fs::path& file) { return path_on(*server_, file); }
  static std::string path_on(const AssetServer& s, const fs::path& file) {
    return "/" + s.secret() + "/" + encode_component(file.string());
  }

  // A second server on the same audio directory.
  std::unique_ptr<AssetServer> start_with(AssetServer::Options o) {
    // Whatever audio_dir the caller set is replaced. A failed start is recorded and gives null, so
    // callers assert on the result before using it.
    fs::path dir = audio_;
    o.audio_dir = [dir] { return std::optional<fs::path>(dir); };
    auto s = AssetServer::start(std::move(o));
    if (!s.has_value()) {
      ADD_FAILURE() << s.error();
      return nullptr;
    }
    return std::move(*s);
  }

  vt::test::TempDir tmp_;
  fs::path root_, data_, audio_;
  std::string mp3_;
  std::unique_ptr<AssetServer> server_;
};

TEST_F(AssetServerTest, BaseUrlIsLoopbackWithSecret) {
  const std::string base = server_->base_url();
  EXPECT_EQ(base, "http://127.0.0.1:" + std::to_string(server_->port()) + "/" + server_->secret() + "/");
  EXPECT_GE(server_->secret().size(), 32u);
  // Both servers run at the same time, so they cannot share a port.
  auto other = AssetServer::start();
  ASSERT_TRUE(other.has_value());
  EXPECT_NE((*other)->secret(), server_->secret());
  EXPECT_NE((*other)->port(), server_->port());
}

TEST_F(AssetServerTest, ServesCacheFilesWithTypeAndOrigin) {
  Client c(server_->port());
  auto r = c.get(url_path(audio_ / "001_7.mp3"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, mp3_);
  EXPECT_EQ(r.headers["content-type"], "audio/mpeg");
  EXPECT_EQ(r.headers["access-control-allow-origin"], "vantorelle://app");
  EXPECT_EQ(r.headers["accept-ranges"], "bytes");
  // Absence is checked with count, because operator[] would insert an empty entry for a missing
  // name.
  EXPECT_EQ(r.headers.count("content-security-policy"), 0u);

  // Below the audio directory at any depth, frame-sync MP3, links that stay inside.
  r = c.get(url_path(audio_ / "sub" / "deep" / "114_7001.mp3"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers["content-type"], "audio/mpeg");
  r = c.get(url_path(audio_ / "inner-link.mp3"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, mp3_);
  // Sent raw, the space would end the target and the '?' or '#' would cut the path; encoded as
  // %20, %3F and %23 they reach the server as part of the file name.
  r = c.get(url_path(audio_ / "name with spaces & #?.mp3"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "ID3spaces");
  r = c.get(url_path(audio_ / "002_7.mp3.part"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "partial");
  r = c.get(url_path(audio_ / "empty.mp3"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "");
  // A path with its slashes left unencoded reads the same.
  r = c.get("/" + server_->secret() + "/" + (audio_ / "001_7.mp3").string());
  EXPECT_EQ(r.status, 200);
}

TEST_F(AssetServerTest, RefusesEverythingOutsideTheAudioDirectory) {
  const std::string s = "/" + server_->secret() + "/";
  // The directory is encoded apart from the rest, so each case can write its own separators and
  // dots, encoded or plain.
  const std::string a = encode_component(audio_.string());
  // A refusal under the secret keeps the connection; one without it ends it.
  const struct {
    std::string target;
    int status;
    const char* connection;
  } cases[] = {
      {url_path(data_ / "config.json"), 403, "keep-alive"},
      {url_path(data_ / "audio2" / "x.mp3"), 403, "keep-alive"},
      {url_path(root_ / "outside.mp3"), 403, "keep-alive"},
      {url_path(audio_ / "config-link.mp3"), 403, "keep-alive"},
      {url_path(audio_ / "dir-link" / "x.mp3"), 403, "keep-alive"},
      {url_path("/etc/passwd"), 403, "keep-alive"},
      {s + a + "%2F..%2Fconfig.json", 403, "keep-alive"},
      {s + a + "%2Fsub%2F..%2F001_7.mp3", 403, "keep-alive"},  // ".." even when it stays inside
      {s + a + "%2F.%2F001_7.mp3", 403, "keep-alive"},
      {s + a + "%2F%2e%2e%2Fconfig.json", 403, "keep-alive"},
      {s + a + "/../config.json", 403, "keep-alive"},
      {s + a + "%2F001_7.mp3%00.txt", 403, "keep-alive"},
      {s + "001_7.mp3", 403, "keep-alive"},  // relative
      {s + a, 403, "keep-alive"},            // the directory itself
      {s + a + "%2Fsub", 403, "keep-alive"},
      {url_path(audio_ / "missing.mp3"), 404, "keep-alive"},
      {url_path(audio_ / "sub" / "missing" / "x.mp3"), 404, "keep-alive"},
      {url_path(data_ / "missing.json"), 403, "keep-alive"},
      {"/" + server_->secret() + "x/" + a + "%2F001_7.mp3", 404, "close"},
      {"/wrongsecret/" + a + "%2F001_7.mp3", 404, "close"},
      {"/" + a + "%2F001_7.mp3", 404, "close"},
      {"/", 404, "close"},
  };
  Client c(server_->port());
  // Missing files give 404 only inside the audio directory. Outside it the answer is 403 whether
  // or not the file exists, so data_/missing.json is refused just like config.json.
  for (const auto& k : cases) {
    // Each case on a connection that has just been served.
    ASSERT_EQ(c.get(url_path(audio_ / "empty.mp3")).status, 200) << k.target;
    auto r = c.get(k.target);
    EXPECT_EQ(r.status, k.status) << k.target;
    EXPECT_EQ(r.body, "") << k.target;
    // The explicit zero length lets a client on a kept connection know that the refusal is
    // complete.
    EXPECT_EQ(r.headers["content-length"], "0") << k.target;
    EXPECT_EQ(r.headers["connection"], k.connection) << k.target;
    if (std::string_view(k.connection) == "close") {
      EXPECT_TRUE(c.closed_by_peer()) << k.target;
      // The server has ended the old connection, so the next case needs a fresh one.
      c = Client(server_->port());
    }
  }
}

TEST_F(AssetServerTest, MissingAudioDirectoryServesNothing) {
  // The directory goes away after the server has started, so the line between inside and outside
  // has to hold with nothing on disk to resolve.
  fs::remove_all(audio_);
  Client c(server_->port());
  // Inside the scope the file is missing; outside it stays refused.
  EXPECT_EQ(c.get(url_path(audio_ / "001_7.mp3")).status, 404);
  EXPECT_EQ(c.get(url_path(audio_ / "sub" / "x.mp3")).status, 404);
  EXPECT_EQ(c.get(url_path(data_ / "config.json")).status, 403);
  EXPECT_EQ(c.get(url_path(data_ / "audio2" / "x.mp3")).status, 403);
  EXPECT_EQ(c.get("/" + server_->secret() + "/" + encode_component(audio_.string()) + "%2F..%2Fconfig.json").status,
            403);
}

TEST_F(AssetServerTest, UnreadableFileIsForbidden) {
  // Permission bits do not stop root from reading, so the 403 could not come about.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  fs::permissions(audio_ / "001_7.mp3", fs::perms::none);
  Client c(server_->port());
  EXPECT_EQ(c.get(url_path(audio_ / "001_7.mp3")).status, 403);
}

TEST_F(AssetServerTest, FilesAreReadAtEachRequest) {
  // One connection carries all three steps: the answers go from 404 to the new content and back to
  // 404, which rules out a remembered result.
  Client c(server_->port());
  const fs::path f = audio_ / "003_7.mp3";
  EXPECT_EQ(c.get(url_path(f)).status, 404);
  write_file(f, "ID3new");
  EXPECT_EQ(c.get(url_path(f)).body, "ID3new");
  fs::remove(f);
  EXPECT_EQ(c.get(url_path(f)).status, 404);
}

TEST_F(AssetServerTest, ByteRanges) {
  Client c(server_->port());
  const std::string p = url_path(audio_ / "001_7.mp3");
  const std::string size = std::to_string(mp3_.size());
  const struct {
    std::string range;
    int status;
    std::string content_range;
    std::string body;
  } cases[] = {
      {"bytes=0-3", 206, "bytes 0-3/" + size, "ID3\x04"},
      {"bytes=1000-", 206, "bytes 1000-" + std::to_string(mp3_.size() - 1) + "/" + size, mp3_.substr(1000)},
      {"bytes=-4", 206, "bytes 2004-2007/" + size, "tail"},
      {"bytes=2000-99999", 206, "bytes 2000-2007/" + size, mp3_.substr(2000)},
      {"bytes=-99999", 206, "bytes 0-2007/" + size, mp3_},
      {"bytes=5000-", 416, "bytes */" + size, ""},
      {"bytes=2008-2010", 416, "bytes */" + size, ""},
      {"bytes=-0", 416, "bytes */" + size, ""},
      {"bytes=5-2", 200, "<none>", mp3_},  // malformed: ignored
      {"items=0-3", 200, "<none>", mp3_},
      {"bytes=abc", 200, "<none>", mp3_},
  };
  for (const auto& k : cases) {
    auto r = c.get(p, "Range: " + k.range + "\r\n");
    EXPECT_EQ(r.status, k.status) << k.range;
    EXPECT_EQ(r.headers.count("content-range") ? r.headers["content-range"] : "<none>", k.content_range) << k.range;
    EXPECT_EQ(r.body, k.body) << k.range;
  }
  // Offset 0 already lies past the end of an empty file, so even this range cannot be met,
  // although a plain request for the file gives 200.
  auto empty = c.get(url_path(audio_ / "empty.mp3"), "Range: bytes=0-\r\n");
  EXPECT_EQ(empty.status, 416);
}

TEST_F(AssetServerTest, SeveralRangesAreMultipart) {
  Client c(server_->port());
  auto r = c.get(url_path(audio_ / "001_7.mp3"), "Range: bytes=0-2, -4\r\n");
  ASSERT_EQ(r.status, 206);
  const std::string type = r.headers["content-type"];
  ASSERT_TRUE(type.starts_with("multipart/byteranges; boundary=")) << type;
  // The server picks the boundary, so it is read from the header and the expected body is built
  // around it. The prefix checked above makes the first '=' the one before the boundary.
  const std::string b = type.substr(type.find('=') + 1);
  const std::string size = std::to_string(mp3_.size());
  const std::string expected = "\r\n--" + b + "\r\nContent-Type: audio/mpeg\r\nContent-Range: bytes 0-2/" + size +
                               "\r\n\r\nID3" + "\r\n--" + b +
                               "\r\nContent-Type: audio/mpeg\r\nContent-Range: bytes 2004-2007/" + size +
                               "\r\n\r\ntail" + "\r\n--" + b + "--\r\n";
  EXPECT_EQ(r.body, expected);
  // In a multipart answer each part states its own range, so the response as a whole has none.
  EXPECT_EQ(r.headers.count("content-range"), 0u);
  // Unsatisfiable members are dropped; one left is a plain partial answer.
  r = c.get(url_path(audio_ / "001_7.mp3"), "Range: bytes=0-1, 9000-9001\r\n");
  EXPECT_EQ(r.status, 206);
  EXPECT_EQ(r.body, "ID");
  EXPECT_EQ(r.headers["content-range"], "bytes 0-1/" + size);
}

TEST_F(AssetServerTest, HeadAnswersHeadersOnly) {
  Client c(server_->port());
  auto r = c.get(url_path(audio_ / "001_7.mp3"), "", "HEAD");
  EXPECT_EQ(r.status, 200);
  // The length is that of the body a GET would send, though none follows; read_response must be
  // told so, or it would wait for 2008 bytes.
  EXPECT_EQ(r.headers["content-length"], std::to_string(mp3_.size()));
  EXPECT_EQ(r.headers["content-type"], "audio/mpeg");
  r = c.get(url_path(audio_ / "001_7.mp3"), "Range: bytes=0-9\r\n", "HEAD");
  EXPECT_EQ(r.status, 206);
  EXPECT_EQ(r.headers["content-length"], "10");
  // The connection is still in step: the next answer is whole.
  r = c.get(url_path(audio_ / "001_7.mp3"));
  EXPECT_EQ(r.body, mp3_);
  r = c.get(url_path(audio_ / "001_7.mp3"), "", "POST");
  EXPECT_EQ(r.status, 405);
  EXPECT_EQ(r.headers["allow"], "GET, HEAD");
}

TEST_F(AssetServerTest, KeepAliveAndClose) {
  Client c(server_->port());
  // Both requests go out in one write. The first answer must leave the connection open for the
  // second, whose own header then ends it.
  c.send_raw("GET " + url_path(audio_ / "001_7.mp3") + " HTTP/1.1\r\nHost: x\r\n\r\nGET " +
             url_path(audio_ / "empty.mp3") + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  auto a = c.read_response();
  auto b = c.read_response();
  EXPECT_EQ(a.body, mp3_);
  EXPECT_EQ(a.headers["connection"], "keep-alive");
  EXPECT_EQ(b.status, 200);
  EXPECT_EQ(b.headers["connection"], "close");
  EXPECT_TRUE(c.closed_by_peer());

  Client old(server_->port());
  // HTTP/1.0 closes after the response unless the client asks otherwise, and this one does not.
  old.send_raw("GET " + url_path(audio_ / "empty.mp3") + " HTTP/1.0\r\n\r\n");
  EXPECT_EQ(old.read_response().status, 200);
  EXPECT_TRUE(old.closed_by_peer());

  Client bad(server_->port());
  // After a line that is not a request, the start of the next one cannot be told, so the
  // connection ends with the 400.
  bad.send_raw("NONSENSE\r\n\r\n");
  EXPECT_EQ(bad.read_response().status, 400);
  EXPECT_TRUE(bad.closed_by_peer());
}

TEST_F(AssetServerTest, RequestWithoutTheSecretEndsItsConnectionAtOnce) {
  // A head time-out far beyond the wait below: the refusal comes on the request line.
  AssetServer::Options o;
  o.head_timeout_ms = 30000;
  auto server = start_with(o);
  ASSERT_TRUE(server);
  // As long as the real secret, so its length alone does not give it away as wrong.
  const std::string other(server->secret().size(), '0');
  const std::string file = encode_component((audio_ / "001_7.mp3").string());
  const struct {
    std::string sent;  // never a complete head
    int status;
  } cases[] = {
      {"GET /wrong/" + file + " HTTP/1.1\r\n", 404},
      {"GET / HTTP/1.1\r\nHost: x\r\n", 404},
      {"HEAD /" + other + "/" + file + " HTTP/1.1\r\n", 404},
      {"GET /" + server->secret() + "x/" + file + " HTTP/1.1\r\n", 404},
      {"GET http://127.0.0.1/" + other + "/" + file + " HTTP/1.1\r\n", 404},
      {"NONSENSE\r\n", 400},
  };
  for (const auto& k : cases) {
    // The early refusal must work on a fresh connection and on one that has already been served
    // with the right secret.
    for (bool after_a_request : {false, true}) {
      const auto t0 = std::chrono::steady_clock::now();
      Client c(server->port());
      if (after_a_request) {
        ASSERT_EQ(c.get(path_on(*server, audio_ / "empty.mp3")).status, 200);
      }
      c.send_raw(k.sent);
      auto r = c.read_response();
      EXPECT_EQ(r.status, k.status) << k.sent << " after a request: " << after_a_request;
      EXPECT_EQ(r.headers["connection"], "close") << k.sent;
      EXPECT_TRUE(c.closed_by_peer()) << k.sent;
      // Half the head time-out, so a connection that ended only because its time ran out would
      // fail here.
      EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15)) << k.sent;
    }
  }
}

// Sends one byte to each open connection every 100 ms until each has been
// closed by the server or the time is up; answers when each was closed,
// counted from t0.
std::vector<std::optional<std::chrono::milliseconds>> drip_until_closed(std::vector<Client*> clients,
                                                                        std::chrono::steady_clock::time_point t0,
                                                                        std::chrono::milliseconds limit) {
  // An entry left empty means that the connection was still open at the limit.
  std::vector<std::optional<std::chrono::milliseconds>> closed(clients.size());
  while (std::chrono::steady_clock::now() - t0 < limit) {
    bool all = true;
    for (std::size_t i = 0; i < clients.size(); ++i) {
      if (closed[i]) continue;
      pollfd p{clients[i]->fd(), POLLIN, 0};
      char buf[512];
      // Readable with no bytes to take means closed or reset. If an answer arrives first, its
      // bytes are thrown away and the close is found in a later round.
      if (poll(&p, 1, 0) > 0 && recv(clients[i]->fd(), buf, sizeof buf, MSG_DONTWAIT) <= 0) {
        closed[i] = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        continue;
      }
      // The result of the send is ignored: a connection that has just gone shows up at the next
      // poll.
      all = false;
      (void)!send(clients[i]->fd(), "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    if (all) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return closed;
}

TEST_F(AssetServerTest, RequestHeadHasOneBoundHoweverSlowlyItArrives) {
  AssetServer::Options o;
  o.head_timeout_ms = 1000;
  // Far above the 20-second limit below, so a close seen there comes from the head time-out and
  // not from idling.
  o.idle_timeout_ms = 60000;
  auto server = start_with(o);
  ASSERT_TRUE(server);
  const std::string good = path_on(*server, audio_ / "001_7.mp3");
  // Before the request line is complete; after a request line with the
  // secret; a second request on a kept connection. Each bound starts after t0.
  const auto t0 = std::chrono::steady_clock::now();
  Client line(server->port()), headers(server->port()), second(server->port());
  line.send_raw("GET /");
  headers.send_raw("GET " + good + " HTTP/1.1\r\nX-Slow: ");
  // Reading the whole first answer puts this connection in its kept state; the head sent next must
  // get a bound of its own.
  ASSERT_EQ(second.get(good).body, mp3_);
  second.send_raw("GET " + good + " HTTP/1.1\r\nX-Slow: ");

  // Without the bound on the whole head, a byte every 100 ms would keep them open.
  const auto closed = drip_until_closed({&line, &headers, &second}, t0, std::chrono::seconds(20));
  for (std::size_t i = 0; i < closed.size(); ++i) {
    ASSERT_TRUE(closed[i]) << "connection " << i << " still open";
    // The clock starts before the connections do, so a full second should have passed; 50 ms of
    // slack is allowed.
    EXPECT_GE(*closed[i], std::chrono::milliseconds(950)) << "connection " << i;
  }

  // An idle kept connection waits longer than a head may take.
  Client idle(server->port());
  ASSERT_EQ(idle.get(good).status, 200);
  // 1500 ms is beyond the 1000 ms head bound but well within the idle one, so the wait between
  // requests must not count as a slow head.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(idle.get(good).body, mp3_);
}

TEST_F(AssetServerTest, RequestHeadLimitHoldsHoweverTheHeadArrives) {
  const std::string good = url_path(audio_ / "001_7.mp3");
  // A whole head of exactly `size` bytes.
  auto head = [&](std::size_t size) {
    std::string h = "GET " + good + " HTTP/1.1\r\nHost: x\r\nX-Pad: ";
    // Fills up to the requested size, less the four bytes of the closing line breaks: after a
    // prefix of 150 bytes, 16384 takes 16230 letters. The size must exceed the prefix by at least
    // four, or the unsigned subtraction wraps.
    h += std::string(size - h.size() - 4, 'p');
    return h + "\r\n\r\n";
  };
  enum class Arrival { OneWrite, AfterARequest, InPieces };
  // The limit is inclusive: 16384 bytes pass and 16385 give 431. The other rows make sure that
  // earlier requests and the splitting into pieces do not shift it.
  const struct {
    std::size_t size;
    Arrival arrival;
    int status;
  } cases[] = {
      {16 * 1024, Arrival::OneWrite, 200}, {16 * 1024 + 1, Arrival::OneWrite, 431},
      {20 * 1024, Arrival::OneWrite, 431}, {20 * 1024, Arrival::AfterARequest, 431},
      {20 * 1024, Arrival::InPieces, 431}, {16 * 1024, Arrival::InPieces, 200},
  };
  for (const auto& k : cases) {
    const int how = static_cast<int>(k.arrival);
    Client c(server_->port());
    if (k.arrival == Arrival::AfterARequest) {
      ASSERT_EQ(c.get(good).status, 200);
    }
    const std::string h = head(k.size);
    if (k.arrival == Arrival::InPieces) {
      // The pauses make it likely that the server reads each piece on its own. 20 * 1024 bytes
      // make five pieces; the first four add up to exactly 16384, so only the last one passes the
      // limit.
      for (std::size_t at = 0; at < h.size(); at += 4096) {
        c.send_raw(h.substr(at, 4096));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    } else {
      c.send_raw(h);
    }
    auto r = c.read_response();
    EXPECT_EQ(r.status, k.status) << k.size << " bytes, arrival " << how;
    if (k.status == 200) {
      EXPECT_EQ(r.body, mp3_) << k.size << " bytes, arrival " << how;
    } else {
      EXPECT_TRUE(c.closed_by_peer()) << k.size << " bytes, arrival " << how;
    }
  }
}

TEST_F(AssetServerTest, FloodOfSlowClientsLeavesThePageServed) {
  // More slow clients without the secret than there are connection slots and
  // waiting slots; they stay well within the head time-out.
  const struct {
    std::size_t max_connections, max_pending, slow;
  } cases[] = {{2, 8, 40}, {AssetServer::Options{}.max_connections, AssetServer::Options{}.max_pending, 200}};
  for (const auto& k : cases) {
    AssetServer::Options o;
    o.max_connections = k.max_connections;
    o.max_pending = k.max_pending;
    // Long enough that no slow client times out during the test; room for the page has to come
    // from the server dropping them.
    o.head_timeout_ms = 60000;
    auto server = start_with(o);
    ASSERT_TRUE(server);
    std::vector<std::unique_ptr<Client>> slow;
    std::vector<Client*> raw;
    for (std::size_t i = 0; i < k.slow; ++i) {
      slow.push_back(std::make_unique<Client>(server->port()));
      // An unfinished request line, so the server cannot yet tell whether the secret is right.
      slow.back()->send_raw("GET /");
      raw.push_back(slow.back().get());
    }
    std::atomic<bool> stop{false};
    // The thread uses raw and the sockets in slow, so neither may change until it has been joined.
    // The checks before the join are EXPECTs: an early return would destroy a running thread,
    // which ends the program.
    std::thread dripper([&] {
      while (!stop) {
        for (Client* c : raw) (void)!send(c->fd(), "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    Client page(server->port());
    auto r = page.get(path_on(*server, audio_ / "001_7.mp3"));
    EXPECT_EQ(r.status, 200) << k.slow << " slow clients";
    EXPECT_EQ(r.body, mp3_);
    EXPECT_EQ(page.get(path_on(*server, audio_ / "001_7.mp3"), "Range: bytes=0-3\r\n").status, 206);
    stop = true;
    dripper.join();
    // The oldest slow clients made room.
    std::size_t dropped = 0;
    for (Client* c : raw) {
      pollfd p{c->fd(), POLLIN, 0};
      // These clients never completed a request, so a readable socket means that the server
      // refused or closed it.
      if (poll(&p, 1, 0) > 0) ++dropped;
    }
    // At most max_pending of them may still be waiting: in the first case, 40 - 8 = 32 or more
    // must be gone. Each case needs more slow clients than pending slots, or the unsigned
    // difference wraps.
    EXPECT_GE(dropped, k.slow - k.max_pending) << k.slow << " slow clients";
  }
}

TEST_F(AssetServerTest, SlowClientsDoNotBlockOthers) {
  // A large file that a client requests and never reads, and a client that
  // sends half a request head.
  write_file(audio_ / "big.mp3", "ID3" + std::string(32 << 20, 'x'));
  Client stalled(server_->port());
  // 32 MiB is more than socket buffers usually hold, so the server is left with unsent data for as
  // long as this client does not read.
  stalled.send_raw("GET " + url_path(audio_ / "big.mp3") + " HTTP/1.1\r\nHost: x\r\n\r\n");
  Client half(server_->port());
  half.send_raw("GET " + url_path(audio_ / "001_7.mp3") + " HTTP/1.1\r\nHo");

  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      Client c(server_->port());
      if (c.get(url_path(audio_ / "001_7.mp3")).body == mp3_) ++ok;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 8);
  // Stopping does not wait for the stalled clients to give up.
  const auto t0 = std::chrono::steady_clock::now();
  // Both stalled connections are still open here, one in the middle of a response and one in the
  // middle of a head.
  server_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

TEST_F(AssetServerTest, ConnectionCapAnswersBusy) {
  AssetServer::Options o;
  fs::path dir = audio_;
  o.audio_dir = [dir] { return std::optional<fs::path>(dir); };
  o.max_connections = 2;
  auto s = AssetServer::start(std::move(o));
  ASSERT_TRUE(s.has_value());
  auto& server = **s;
  Client a(server.port()), b(server.port());
  const std::string p = "/" + server.secret() + "/" + encode_component((audio_ / "empty.mp3").string());
  // Being served and then kept gives a and b the two slots. Both stay open while c asks, so even
  // the right secret gets it only a 503.
  EXPECT_EQ(a.get(p).status, 200);
  EXPECT_EQ(b.get(p).status, 200);
  Client c(server.port());
  EXPECT_EQ(c.get(p).status, 503);
}

TEST(AssetServerDefaultDir, UsesTheDataDirectory) {
  vt::test::TempDir data("asset-data");
  const fs::path base = data.path();
  const fs::path audio = base / "com.vantorelle.app" / "audio";
  write_file(audio / "001_1.mp3", "ID3x");
  write_file(base / "com.vantorelle.app" / "config.json", "{}");
  {
    // Declared before the server and the client, so it is destroyed after them and the variable
    // stays set for as long as they run.
    vt::test::ScopedEnv data_home("XDG_DATA_HOME", base.string());
    auto s = AssetServer::start();
    ASSERT_TRUE(s.has_value());
    Client c((*s)->port());
    auto path = [&](const fs::path& f) { return "/" + (*s)->secret() + "/" + encode_component(f.string()); };
    EXPECT_EQ(c.get(path(audio / "001_1.mp3")).body, "ID3x");
    // The file lies beside the audio directory, so the default scope is that directory and not the
    // whole application folder.
    EXPECT_EQ(c.get(path(base / "com.vantorelle.app" / "config.json")).status, 403);
  }
}

}  // namespace
