#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "images/saved_image.hpp"

namespace penvale::images {

// The largest image the store accepts: 20 MiB.
inline constexpr std::uint64_t kMaxImageBytes = 20'971'520;

// Points where a test can act in the middle of a store.
struct StoreSeams {
  // Called with the target path just before the temporary file is renamed to it.
  std::function<void(const std::string& target)> before_rename;
};

// Stores `bytes` in `folder` as "<sha-256>.<extension>", reusing an identical file and never
// replacing or deleting an existing one. The caller holds the `image_dir` lock.
Result<SavedImage> store_image(const std::string& folder, std::string_view bytes,
                               const StoreSeams& seams = {});

}  // namespace penvale::images
