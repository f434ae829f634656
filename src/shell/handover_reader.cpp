#include "shell/handover_reader.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace penvale::shell {
namespace {

using Clock = std::chrono::steady_clock;

// A hand-over is an argument list: the kernel caps those far below this.
constexpr std::size_t kMaxMessage = 8u << 20;
// A launch writes its whole message at once; this only ends one that stalls.
constexpr auto kPeerTimeLimit = std::chrono::seconds(5);
// Connections beyond this wait in the socket's queue until one ends.
constexpr std::size_t kMaxPeers = 16;
// How long the queue is left alone when the process has no descriptor for another connection.
constexpr auto kListenerRest = std::chrono::milliseconds(250);

struct Peer {
  int fd;
  Clock::time_point deadline;
  std::string message;
};

bool from_this_user(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
         credentials.uid == ::geteuid();
}

// False when a connection waits that cannot be taken now (no descriptor left for it).
bool accept_waiting(int listen_fd, std::vector<Peer>& peers) {
  while (peers.size() < kMaxPeers) {
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    if (!from_this_user(fd)) {
      ::close(fd);
      continue;
    }
    peers.push_back({fd, Clock::now() + kPeerTimeLimit, {}});
  }
  return true;
}

enum class Progress { kWaiting, kComplete, kDropped };

// Takes what has arrived without waiting for more.
Progress read_available(Peer& peer) {
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::recv(peer.fd, chunk, sizeof chunk, 0);
    if (got == 0) return Progress::kComplete;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK ? Progress::kWaiting : Progress::kDropped;
    }
    if (peer.message.size() + static_cast<std::size_t>(got) > kMaxMessage)
      return Progress::kDropped;
    peer.message.append(chunk, static_cast<std::size_t>(got));
  }
}

int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
}

}  // namespace

void read_handovers(int listen_fd, int stop_fd, const std::function<void(Handover)>& receive) {
  std::vector<Peer> peers;
  std::vector<pollfd> watched;
  Clock::time_point resting_until;
  for (;;) {
    const bool resting = Clock::now() < resting_until;
    const bool listening = peers.size() < kMaxPeers && !resting;
    watched.assign({{stop_fd, POLLIN, 0}, {listening ? listen_fd : -1, POLLIN, 0}});
    int timeout = resting ? milliseconds_until(resting_until) : -1;
    for (const Peer& peer : peers) {
      watched.push_back({peer.fd, POLLIN, 0});
      const int left = milliseconds_until(peer.deadline);
      timeout = timeout < 0 ? left : std::min(timeout, left);
    }
    if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR) break;
    if (watched[0].revents != 0) break;

    const auto now = Clock::now();
    std::vector<Peer> waiting;
    for (std::size_t i = 0; i < peers.size(); ++i) {
      Peer& peer = peers[i];
      Progress progress = Progress::kWaiting;
      if (watched[i + 2].revents != 0) progress = read_available(peer);
      if (progress == Progress::kWaiting && now >= peer.deadline) progress = Progress::kDropped;
      if (progress == Progress::kComplete) receive(decode_handover(peer.message));
      if (progress == Progress::kWaiting) {
        waiting.push_back(std::move(peer));
      } else {
        ::close(peer.fd);
      }
    }
    peers = std::move(waiting);
    if (watched[1].revents != 0 && !accept_waiting(listen_fd, peers))
      resting_until = Clock::now() + kListenerRest;
  }
  for (const Peer& peer : peers) ::close(peer.fd);
}

}  // namespace penvale::shell
