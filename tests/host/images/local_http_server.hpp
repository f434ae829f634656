/*
 * Serves canned HTTP replies on the loopback interface so download code can be tested against a
 * real socket. The constructor binds a system-chosen port and starts an accept loop, and that loop
 * starts one thread per connection. Each connection thread reads the request head, records it,
 * asks the handler for a reply, and sends it with optional delays before the headers and before
 * the body. One mutex guards the stop flag and the recorded requests, and a condition variable
 * lets the delays end as soon as the destructor asks the server to stop.
 */
#pragma once

// A tiny HTTP/1.1 server on 127.0.0.1 for download tests: one thread accepts, one thread
// answers each connection with whatever the test's handler says, then closes it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace penvale::testing {

// The request line is split at its first and last space, and any body after the blank line is
// never read.
struct HttpRequest {
  std::string method;
  std::string target;
  std::string version;
  // Repeated header names keep the last value, because each one is assigned into the map.
  std::map<std::string, std::string> headers;  // names in lower case
};

struct HttpReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Sent as Content-Length instead of the body's size: more than the body makes it truncated.
  std::optional<std::size_t> content_length;
  // Both delays run after the handler has been called and the request recorded, so a test can see
  // the request while the reply is still held back.
  std::chrono::milliseconds delay_before_headers{0};
  std::chrono::milliseconds delay_before_body{0};
};

using HttpHandler = std::function<HttpReply(const HttpRequest&)>;

// A socket listening on 127.0.0.1 at a port the system picks, stored in `port`.
inline int listen_on_loopback(int backlog, int& port) {
  // The zeroed address has port 0, so bind lets the system choose the port, and getsockname then
  // reads back the one it chose.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // On any failure the socket is closed before throwing, so no descriptor is left open.
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, backlog) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port = ntohs(address.sin_port);
  return listener;
}

class LocalHttpServer {
 public:
  explicit LocalHttpServer(HttpHandler handler) : handler_(std::move(handler)) {
    listener_ = listen_on_loopback(64, port_);
    // The thread captures this, so every member it uses is set before it starts.
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  // stopping_ is set under the mutex so that a pause waiting on wake_ sees it when woken. The
  // acceptor is joined before connections_ is walked, so the vector no longer grows while the
  // connection threads are being joined.
  ~LocalHttpServer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    acceptor_.join();
    for (std::thread& connection : connections_) connection.join();
    ::close(listener_);
  }

  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& target) const { return origin() + target; }

  // Hands back a copy under the lock, so the caller never sees the vector while a connection
  // thread is appending to it.
  std::vector<HttpRequest> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  bool stopping() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
  }

  // Sleeps, but wakes at once when the server stops.
  void pause(std::chrono::milliseconds delay) {
    std::unique_lock<std::mutex> lock(mutex_);
    // With the predicate, a zero delay returns at once, and a stop during the wait ends it early.
    wake_.wait_for(lock, delay, [this] { return stopping_; });
  }

  void accept_loop() {
    while (!stopping()) {
      pollfd ready{listener_, POLLIN, 0};
      // A 20 ms poll timeout makes the loop recheck stopping() at least that often instead of
      // blocking in accept.
      if (::poll(&ready, 1, 20) <= 0) continue;
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      connections_.emplace_back([this, client] {
        serve(client);
        ::close(client);
      });
    }
  }

  std::optional<HttpRequest> read_request(int client) {
    std::string received;
    // Receives until the blank line that ends the head. A peer that closes or errors first, or a
    // stop, gives nullopt and no recorded request.
    while (received.find("\r\n\r\n") == std::string::npos) {
      if (stopping()) return std::nullopt;
      pollfd ready{client, POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0) continue;
      char buffer[4096];
      const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) return std::nullopt;
      received.append(buffer, static_cast<std::size_t>(got));
    }
    HttpRequest request;
    std::size_t line_end = received.find("\r\n");
    const std::string line = received.substr(0, line_end);
    const std::size_t first = line.find(' ');
    const std::size_t second = line.rfind(' ');
    request.method = line.substr(0, first);
    request.target = line.substr(first + 1, second - first - 1);
    request.version = line.substr(second + 1);
    // Header lines are read until the empty line. Names are lowercased and spaces after the colon
    // are dropped, so "Range:  bytes=0-" is stored as "range" mapped to "bytes=0-".
    for (std::size_t start = line_end + 2;; start = line_end + 2) {
      line_end = received.find("\r\n", start);
      if (line_end == start || line_end == std::string::npos) break;
      const std::string header = received.substr(start, line_end - start);
      const std::size_t colon = header.find(':');
      std::string name = header.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::size_t value = colon + 1;
      while (value < header.size() && header[value] == ' ') ++value;
      request.headers[name] = header.substr(value);
    }
    return request;
  }

  static void send_all(int client, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t put = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      // MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE in the test process. The
      // send error itself just ends the write.
      if (put <= 0) return;  // the client gave up; nothing to tell
      sent += static_cast<std::size_t>(put);
    }
  }

  void serve(int client) {
    std::optional<HttpRequest> request = read_request(client);
    if (!request) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The request is recorded before the handler runs, so requests() includes connections whose
      // reply was later cut short by a stop.
      requests_.push_back(*request);
    }
    const HttpReply reply = handler_(*request);
    pause(reply.delay_before_headers);
    if (stopping()) return;
    // The reason phrase is always "Status", whatever the code.
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Status\r\n";
    // A content_length of 300 with a 100-byte body announces 300 and sends 100 bytes.
    head += "Content-Length: " + std::to_string(reply.content_length.value_or(reply.body.size())) +
            "\r\n";
    head += "Connection: close\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    head += "\r\n";
    send_all(client, head);
    pause(reply.delay_before_body);
    if (stopping()) return;
    // Shutting down the write side after the body marks the end of the reply before the thread
    // closes the socket.
    send_all(client, reply.body);
    ::shutdown(client, SHUT_WR);
  }

  HttpHandler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  // Accessed without the mutex: only the acceptor appends to it, and the destructor reads it only
  // after joining the acceptor.
  std::vector<std::thread> connections_;  // touched by the acceptor, then by the destructor
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<HttpRequest> requests_;
};

}  // namespace penvale::testing
