#pragma once

// One running instance per user: a lock file (flock) and a Unix socket in a private folder.
// The first launch holds the lock and listens; a later launch hands its working directory
// and arguments over the socket and ends.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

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
  ~InstanceServer();  // stops reading, removes the socket, then releases the lock
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

  // Starts reading later launches on a thread of its own, many at once, so that a slow or
  // silent one holds up neither the caller nor the others. Each whole message goes to
  // `receive` on that thread; a peer of another user, a message cut short, one over the size
  // bound or one not complete within a few seconds is dropped. Call at most once.
  Status serve(std::function<void(Handover)> receive);

 private:
  void read_loop(const std::function<void(Handover)>& receive);

  int lock_fd_;
  int listen_fd_;
  int stop_fd_;  // an eventfd that ends the reading thread
  std::string socket_path_;
  std::thread reader_;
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
