#include "app/memory_tuning.hpp"
#include "shell/run_app.hpp"

int main(int argc, char** argv) {
  penvale::app::tune_memory();
  penvale::shell::run_app(argc, argv);
}
