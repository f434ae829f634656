/*
 * Downloads and stores an image, and runs blocking jobs on a detached thread while the caller
 * waits. The answer comes back through a shared promise, and exceptions become failures that name
 * the job.
 */
#include "images/download.hpp"

#include <algorithm>
#include <exception>
#include <future>
#include <memory>
#include <thread>

#include "images/store.hpp"

namespace penvale::images {
namespace {

std::string failed_job(const std::string& name, const std::string& message) {
  return "job " + name + " failed with message \"" + message + "\"";
}

}  // namespace

Result<SavedImage> download_and_store_image(Runtime& runtime, const std::string& url,
                                            std::uint64_t max_bytes,
                                            const FetchSettings& settings) {
  // A caller asking for 50 MiB is held to kMaxImageBytes; one asking for 1 MiB keeps 1 MiB.
  const std::uint64_t limit = std::min(max_bytes, kMaxImageBytes);
  Result<std::string> bytes = fetch_image(url, limit, settings);
  if (!bytes) return std::move(bytes).failure();
  // The lock is taken only after the fetch, so a slow download does not block other stores or
  // folder changes.
  auto folder = runtime.image_dir.lock();
  return store_image(*folder, *bytes);
}

CommandResult run_blocking_job(const std::string& name, std::function<CommandResult()> job) {
  // The job owns its half: a waiter that is gone never leaves it writing into freed memory.
  auto answer = std::make_shared<std::promise<CommandResult>>();
  std::future<CommandResult> finished = answer->get_future();
  try {
    // The thread is detached and never joined. The future is the only link back, and each catch
    // path sets exactly one value.
    std::thread([name, job = std::move(job), answer] {
      try {
        answer->set_value(job());
      } catch (const std::exception& error) {
        answer->set_value(fail(failed_job(name, error.what())));
      } catch (...) {
        answer->set_value(fail(failed_job(name, "unknown error")));
      }
    }).detach();
  } catch (const std::exception& error) {
    // Thread creation itself failed, so no job ran and nothing is waited for.
    return fail(failed_job(name, error.what()));
  }
  return finished.get();
}

}  // namespace penvale::images
