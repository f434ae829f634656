#pragma once

// Hands work to the GTK main loop from any thread.

#include <functional>

namespace penvale::shell {

// Runs `work` on the main thread: at once when called there, else queued to the main loop.
void run_on_main(std::function<void()> work);

}  // namespace penvale::shell
