// Small pieces the recitation benchmarks share: a file server in a child
// process (so its memory is not the client's), memory readings, timing.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

namespace vt::bench {

namespace fs = std::filesystem;

inline fs::path make_temp_dir() {
  // mkdtemp overwrites the six X's in place, so the template is a mutable string and the path
  // returned is the directory really made. Removing it is left to the caller.
  std::string tmpl = (fs::temp_directory_path() / "vt-bench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

// A file of n pseudo-random bytes.
inline void write_random_file(const fs::path& p, std::size_t n) {
  std::ofstream out(p, std::ios::binary);
  // A fixed seed gives the same bytes on every run, so timings are compared over identical
  // content.
  std::mt19937_64 rng(42);
  std::string block(1 << 20, '\0');
  while (n > 0) {
    // The block's length, 1,048,576, is a multiple of 8, so the last 8-byte copy ends exactly at
    // its end.
    for (std::size_t i = 0; i < block.size(); i += 8) {
      std::uint64_t v = rng();
      std::memcpy(block.data() + i, &v, 8);
    }
    // The last block is cut to what is left: 10,000,000 bytes take nine whole blocks and then
    // 562,816 bytes.
    std::size_t k = std::min(n, block.size());
    out.write(block.data(), static_cast<std::streamsize>(k));
    n -= k;
  }
}

// Serves the one file at any address over HTTP/1.1 on loopback, from a
// child process. One connection at a time, closed after each answer.
class FileServer {
 public:
  explicit FileServer(const fs::path& file) {
    // The port stays zero in the address, so the kernel picks a free one at bind; getsockname then
    // reads it back for base_url().
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0)
      throw std::runtime_error("listen failed");
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Forking after listen means a client can connect as soon as the constructor returns: the
    // connection waits in the backlog until the child accepts it.
    pid_ = ::fork();
    if (pid_ == 0) serve(fd, file);
    ::close(fd);
  }
  ~FileServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  // Runs in the child only and never returns, so the child cannot go on into the parent's code;
  // the destructor's SIGTERM ends it.
  [[noreturn]] static void serve(int listen_fd, const fs::path& file) {
    for (;;) {
      int c = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string req;
      char buf[4096];
      // Reads up to the blank line that ends the request's headers. The text is not parsed, which
      // is why any address gets the same file.
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        req.append(buf, static_cast<std::size_t>(n));
      }
      int f = ::open(file.c_str(), O_RDONLY);
      struct stat st;
      ::fstat(f, &st);
      std::string head =
          "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " + std::to_string(st.st_size) +
          "\r\nConnection: close\r\n\r\n";
      (void)!::write(c, head.data(), head.size());
      // sendfile may send less than asked and advances off itself, so the loop continues from
      // where the last call stopped.
      off_t off = 0;
      while (off < st.st_size)
        if (::sendfile(c, f, &off, static_cast<std::size_t>(st.st_size - off)) <= 0) break;
      ::close(f);
      ::shutdown(c, SHUT_WR);
      // Reads until the client closes its end: closing a socket with unread input can reset the
      // connection and lose the tail of the answer.
      while (::read(c, buf, sizeof buf) > 0) {
      }
      ::close(c);
    }
  }
  int pid_ = -1;
  std::uint16_t port_ = 0;
};

// Resident set size now, in bytes.
inline std::uint64_t rss_bytes() {
  std::ifstream in("/proc/self/statm");
  std::uint64_t size = 0, resident = 0;
  in >> size >> resident;
  // The first two fields of statm count pages, hence the page size.
  return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// VmHWM (peak resident size) in bytes; reset_peak() starts a new peak.
inline std::uint64_t peak_rss_bytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  // The kernel gives this figure in kB, so it is multiplied by 1024; stoull skips the blanks after
  // the colon.
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}
// Writing 5 lowers the recorded peak to the present resident size. The flush forces the write out
// here, so a refusal by the kernel shows in the result.
inline bool reset_peak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  return static_cast<bool>(out.flush());
}

inline double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

inline double mib(std::uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace vt::bench
