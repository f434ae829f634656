#pragma once

namespace penvale::shell {

// The program: builds the application context, reads the test-data switch, claims the single
// instance (or hands the arguments to the running one), runs the setup step and the window
// until the last window is gone. Ends the process: 0 after a normal run or a hand-over, 101
// after a start failure (with its text on the error output).
[[noreturn]] void run_app(int argc, char** argv);

}  // namespace penvale::shell
