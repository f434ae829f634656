/*
 * Decides, before WebKit starts, whether to turn off the DMA-BUF renderer, by looking for a render
 * node in the DRI folder.
 */
#include "shell/renderer_choice.hpp"

#include <dirent.h>

#include <cstdlib>
#include <string_view>

namespace penvale::shell {

bool has_render_node(const std::string& dri_folder) {
  DIR* folder = ::opendir(dri_folder.c_str());
  // A folder that is missing or cannot be opened counts as having no render node, so the variable
  // is set.
  if (folder == nullptr) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(folder)) {
    if (std::string_view(entry->d_name).starts_with("renderD")) {
      found = true;
      break;
    }
  }
  ::closedir(folder);
  return found;
}

void choose_renderer(const std::string& dri_folder) {
  if (std::getenv(kDisableDmabufVariable) != nullptr) return;
  if (!has_render_node(dri_folder)) ::setenv(kDisableDmabufVariable, "1", 1);
}

}  // namespace penvale::shell
