#include "shell/gtk/memory_release.hpp"

#include <glib.h>

#include "app/memory_tuning.hpp"

namespace penvale::shell {
namespace {

// Smaller commands come and go without keeping much: only document-sized ones count.
constexpr std::size_t kLargeCommand = 1 << 20;
// Typing pauses bring drafts writes every few seconds; reading brings none.
constexpr guint kQuietMilliseconds = 2000;

guint release_timer = 0;

}  // namespace

void note_command_size(std::size_t bytes) {
  if (bytes < kLargeCommand) return;
  if (release_timer != 0) g_source_remove(release_timer);
  release_timer = g_timeout_add(
      kQuietMilliseconds,
      [](gpointer) -> gboolean {
        release_timer = 0;
        app::release_free_memory();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

}  // namespace penvale::shell
