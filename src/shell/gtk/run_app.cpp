#include "shell/run_app.hpp"

#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <limits.h>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/dispatcher.hpp"
#include "app/memory_tuning.hpp"
#include "app/setup.hpp"
#include "app/startup_paths.hpp"
#include "app/task_pool.hpp"
#include "images/clipboard_image.hpp"
#include "packaging/identity.hpp"
#include "platform/system_error.hpp"
#include "shell/gtk/file_dialogs.hpp"
#include "shell/gtk/main_window.hpp"
#include "shell/handover.hpp"
#include "shell/messages.hpp"
#include "shell/packaged_pages.hpp"
#include "shell/renderer_choice.hpp"
#include "shell/single_instance.hpp"
#include "shell/test_data.hpp"
#include "shell/webview_folders.hpp"

namespace penvale::shell {
namespace {

constexpr std::size_t kContextStack = 8u << 20;

// Ends the process at once: workers and dialogs may still run, and nothing of the program
// needs tearing down (the host writes no file at exit).
[[noreturn]] void end_process(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

[[noreturn]] void fail_start(const std::string& reason) {
  std::fprintf(stderr, "%s%s\n", messages::kStartFailed, reason.c_str());
  end_process(101);
}

// The compiled-in configuration the shell runs with.
struct ApplicationContext {
  PageSource pages;
};

ApplicationContext generated_context() {
  return {packaged_pages()};
}

// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
ApplicationContext build_context() {
  struct Job {
    std::optional<ApplicationContext> context;
    std::string failure;
  } job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStack);
  pthread_t thread;
  const int error = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        auto* job = static_cast<Job*>(data);
        try {
          job->context = generated_context();
        } catch (const std::exception& failure) {
          job->failure = failure.what();
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    std::fprintf(stderr, "%s%s\n", messages::kNoThread, platform::system_error_text(error).c_str());
    end_process(101);
  }
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "%s%s\n", messages::kContextFailed, job.failure.c_str());
    end_process(101);
  }
  return std::move(*job.context);
}

std::string working_directory() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return {};
  return decode_handover(std::string(buffer) + '\0').working_directory;
}

// Local storage outlives the run, in folders only the user can read.
WindowOptions window_options(const ApplicationContext& context,
                             const std::vector<std::string>& args, bool automation) {
  WindowOptions options;
  options.pages = &context.pages;
  options.automation = automation;
  if (auto folders = webview_folders(args, g_get_user_data_dir(), g_get_user_cache_dir())) {
    create_webview_folders(*folders);
    options.data_directory = std::move(folders->data);
    options.cache_directory = std::move(folders->cache);
  }
  if (const auto script = marks_script(args, std::getenv("PENVALE_TEST_MARKS_SCRIPT"))) {
    gchar* source = nullptr;
    if (g_file_get_contents(script->c_str(), &source, nullptr, nullptr)) {
      options.marks_script = source;
      g_free(source);
    }
  }
  return options;
}

struct Shell {
  std::vector<std::string> args;
  std::string working_directory;
  MainWindow* window;
  Host* host;
  std::unique_ptr<InstanceServer> instance;
};

// A later launch's message, read on the single instance's own thread, is acted on here in the
// main loop, where the window lives.
struct LaterLaunch {
  Host* host;
  Handover handover;
};

gboolean on_later_launch(gpointer data) {
  const std::unique_ptr<LaterLaunch> later(static_cast<LaterLaunch*>(data));
  app::on_second_instance(*later->host, later->handover.args, later->handover.working_directory);
  return G_SOURCE_REMOVE;
}

// The shell's first event: the window, then the setup step, then later launches.
gboolean first_event(gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  shell.window->create();
  if (Status setup = app::setup_runtime(*shell.host, shell.args, shell.working_directory); !setup)
    fail_start(setup.message());
  app::read_ahead_startup_documents(*shell.host);
  if (shell.instance) {
    Status serving = shell.instance->serve([host = shell.host](Handover handover) {
      g_idle_add(on_later_launch, new LaterLaunch{host, std::move(handover)});
    });
    if (!serving) fail_start(serving.message());
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

void run_app(int argc, char** argv) {
  // Before the first thread: the allocator settings hold for every thread after it.
  app::tune_memory();
  const ApplicationContext context = build_context();
  auto* shell =
      new Shell{argument_list(argc, argv), working_directory(), nullptr, nullptr, nullptr};

  const auto port = debug_port(shell->args, std::getenv("PENVALE_TEST_DEBUG_PORT"));
  // WebDriver names its own inspector server when it starts the program.
  if (port && std::getenv("WEBKIT_INSPECTOR_SERVER") == nullptr)
    ::setenv("WEBKIT_INSPECTOR_SERVER", ("127.0.0.1:" + std::to_string(*port)).c_str(), 1);
  choose_renderer();

  // The shell: its event loop, then the single instance, the dialogs, the setup step and
  // the dispatcher.
  // The desktop entry matches the window by this name.
  g_set_prgname(std::string(identity::package_name).c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    fail_start(display != nullptr ? std::string("cannot open display ") + display
                                  : "cannot open display: DISPLAY is not set");
  }

  const std::string id(identity::identifier);
  auto folder = instance_folder(id);
  if (!folder) fail_start(folder.message());
  auto claim = claim_instance(*folder, id, Handover{shell->working_directory, shell->args});
  if (!claim) fail_start(claim.message());
  if (claim->handed_over) end_process(0);
  shell->instance = std::move(claim->server);

  // Workers and dialogs may outlive the window: these live until the process ends.
  shell->window = new MainWindow(window_options(context, shell->args, port.has_value()));
  auto* dialogs = new FileDialogs([window = shell->window] { return window->gtk_window(); });
  auto* tasks = new app::TaskPool();
  shell->host = new Host(*dialogs, *shell->window, *tasks);
  shell->window->set_dispatch([host = shell->host](Request request, Reply reply) {
    return command_dispatcher(*host, std::move(request), std::move(reply));
  });
  // Decoding and storing a pasted image keep the window answering meanwhile.
  shell->window->set_image_store([host = shell->host](auto bytes, Reply reply) {
    host->tasks().spawn([host, bytes = std::move(bytes), reply = std::move(reply)] {
      Result<std::string> image = bytes();
      if (!image) return reply(Answer::failure(image.message()));
      CommandResult saved = images::save_clipboard_image(host->runtime(), *image);
      reply(saved ? Answer::success(std::move(*saved)) : Answer::failure(saved.message()));
    });
  });

  g_idle_add_full(G_PRIORITY_HIGH, first_event, shell, nullptr);
  gtk_main();

  // The last window is gone: release the single instance, then end.
  shell->instance.reset();
  end_process(0);
}

}  // namespace penvale::shell
