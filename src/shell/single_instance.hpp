#pragma once

// One running instance per user: a lock file (flock) and a Unix socket in a private folder.
// The first launch holds the lock and listens; a later launch hands its working directory
// and arguments over the socket and ends.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "shell/handover.hpp"

namespace penvale::shell {

// The per-user folder of the lock and the socket: $XDG_RUNTIME_DIR/<identifier>, or below the
// user's cache folder when that variable is unset or not absolute.
Result<std::string> instance_folder(std::string_view identifier);

// The listening side, held by the first instance for as long as it runs.
class InstanceServer {
 public:
  InstanceServer(int lock_fd, int listen_fd, std::string socket_path);
  ~InstanceServer();  // removes the socket, then releases the lock
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

  // Non-blocking, close-on-exec; readable when a later launch connects.
  int listen_fd() const { return listen_fd_; }

  // Accepts one waiting connection and reads its whole message (bounded in size and time).
  // Nothing when no connection waits, the peer is another user, or the message is cut short.
  std::optional<Handover> receive();

 private:
  int lock_fd_;
  int listen_fd_;
  std::string socket_path_;
};

struct InstanceClaim {
  std::unique_ptr<InstanceServer> server;  // we are the first instance
  bool handed_over = false;                // the running instance took our arguments
  // Neither: an instance holds the lock but cannot be reached; start as an ordinary instance.
};

// Claims the single instance in `folder` (created 0700 when missing) or hands `self` over.
Result<InstanceClaim> claim_instance(const std::string& folder, std::string_view identifier,
                                     const Handover& self);

}  // namespace penvale::shell
