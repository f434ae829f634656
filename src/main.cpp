/*
 * Entry point: hands the arguments to run_app; main returns 0 by reaching its end.
 */
#include "shell/run_app.hpp"

int main(int argc, char** argv) {
  penvale::shell::run_app(argc, argv);
}
