#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/command.hpp"
#include "app/runtime.hpp"
#include "common/result.hpp"
#include "images/fetch.hpp"
#include "images/saved_image.hpp"

namespace penvale::images {

// Fetches under the limit min(max_bytes, 20 MiB), holding no lock, then stores the bytes
// under the `image_dir` lock.
Result<SavedImage> download_and_store_image(Runtime& runtime, const std::string& url,
                                            std::uint64_t max_bytes,
                                            const FetchSettings& settings = {});

// Runs `job` on a thread of its own and waits for its answer. A job that ends abnormally
// (an exception) is answered with a description that names it and quotes its message.
CommandResult run_blocking_job(const std::string& name, std::function<CommandResult()> job);

}  // namespace penvale::images
