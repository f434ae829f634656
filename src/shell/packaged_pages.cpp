/*
 * Builds the PageSource for files built into the executable: a reader that looks a path up and
 * decompresses its stream, plus the configured policy and script hashes.
 */
#include "shell/packaged_pages.hpp"

#include "packaging/content_policy.hpp"
#include "packaging/page_files.hpp"

namespace penvale::shell {

PageSource packaged_pages() {
  return {[](std::string_view path) -> std::optional<std::string> {
            const page_files::PageFile* file = page_files::find(path);
            if (file == nullptr) return std::nullopt;
            return page_files::decompress(*file);
          },
          content_policy::policy, page_files::script_hashes};
}

}  // namespace penvale::shell
