/*
 * Tests that choose_renderer sets kDisableDmabufVariable to "1" when the given folder has no
 * render node, and leaves a value the environment already set alone.
 */
#include "shell/renderer_choice.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "app/scoped_environment.hpp"
#include "support/temp_dir.hpp"

namespace penvale::shell {
namespace {

// Gives nullopt when the variable is unset, so unset and set-to-a-value are told apart.
std::optional<std::string> variable() {
  const char* value = std::getenv(kDisableDmabufVariable);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(RendererChoice, TurnsTheDmabufRendererOffOnlyWithoutARenderNode) {
  testing::TempDir gpu, no_gpu;
  gpu.write("card0", "");
  // "card0" alone does not count; the folder needs "renderD128" too.
  gpu.write("renderD128", "");
  no_gpu.write("card0", "");
  const struct {
    std::string folder;
    std::optional<std::string> before, after;
  } cases[] = {
      {gpu.path(), std::nullopt, std::nullopt},
      {no_gpu.path(), std::nullopt, "1"},
      {no_gpu.path() + "/missing", std::nullopt, "1"},
      // The environment's own choice stands, either way.
      {no_gpu.path(), "0", "0"},
      {gpu.path(), "1", "1"},
  };
  for (const auto& c : cases) {
    testing::ScopedEnvironment environment;
    // Each case starts from its own "before" value, where nullopt means unset.
    environment.set(kDisableDmabufVariable, c.before);
    choose_renderer(c.folder);
    EXPECT_EQ(variable(), c.after) << c.folder;
  }
}

}  // namespace
}  // namespace penvale::shell
