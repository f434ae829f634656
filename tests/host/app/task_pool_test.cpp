/*
 * Checks TaskPool::spawn: each task runs on a thread other than the caller's, idle workers take
 * later tasks, a later task runs while earlier ones block, and destroying the pool neither waits
 * for nor ends a running task.
 */
#include "app/task_pool.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <thread>

namespace penvale::app {
namespace {

using namespace std::chrono_literals;

TEST(TaskPool, BlockedTasksNeverStarveALaterOne) {
  TaskPool pool;
  // Many tasks wait (like dialogs) until the last one, spawned after them, releases them.
  constexpr int kWaiting = 24;
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  std::vector<std::future<void>> waited(kWaiting);
  std::vector<std::promise<void>> done(kWaiting);
  for (int i = 0; i < kWaiting; ++i) {
    waited[i] = done[i].get_future();
    pool.spawn([released, &finished = done[i]] {
      released.wait();
      finished.set_value();
    });
  }
  // If workers were capped below 25, the 24 blocked tasks would hold them all and this release
  // would never run.
  pool.spawn([release] { release->set_value(); });
  for (auto& future : waited) ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
}

TEST(TaskPool, RunsTasksOffTheCallersThreadAndReusesIdleWorkers) {
  TaskPool pool;
  std::set<std::thread::id> workers;
  for (int round = 0; round < 20; ++round) {
    std::promise<std::thread::id> ran;
    auto future = ran.get_future();
    pool.spawn([&ran] { ran.set_value(std::this_thread::get_id()); });
    ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
    const auto id = future.get();
    EXPECT_NE(id, std::this_thread::get_id());
    workers.insert(id);
    // Let the worker go idle again before the next task.
    std::this_thread::sleep_for(5ms);
  }
  // Fewer than 20 distinct threads over 20 rounds means some worker was reused.
  EXPECT_LT(workers.size(), 20u);
}

TEST(TaskPool, ThePoolMayGoWhileATaskStillRuns) {
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  std::promise<void> finished;
  auto finished_future = finished.get_future();
  {
    TaskPool pool;
    pool.spawn([released, &finished] {
      released.wait();
      finished.set_value();
    });
  }
  // This line is reached only because the pool's destruction returned while its task was still
  // blocked.
  release->set_value();
  EXPECT_EQ(finished_future.wait_for(20s), std::future_status::ready);
}

}  // namespace
}  // namespace penvale::app
