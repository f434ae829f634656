#pragma once

// The running instance's side of the hand-over: reads what later launches send.

#include <functional>

#include "shell/handover.hpp"

namespace penvale::shell {

// Accepts connections on the non-blocking listening socket `listen_fd` and reads them all at
// once, none blocking another, until `stop_fd` becomes readable. Each whole message (the peer
// has ended its side) goes to `receive`, and then the connection is closed, which tells the
// peer it was taken. A peer of another user is refused; one that sends more than the size
// bound, or does not finish within the time bound from its connection, is dropped unread.
void read_handovers(int listen_fd, int stop_fd, const std::function<void(Handover)>& receive);

}  // namespace penvale::shell
