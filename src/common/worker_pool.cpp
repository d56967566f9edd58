/*
 * Runs queued tasks on a fixed set of threads, in queue order but possibly overlapping. mu_ guards
 * the queue and the stop flag.
 */
#include "worker_pool.h"

#include <exception>

#include "log.h"

namespace velmora {

WorkerPool::WorkerPool(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { loop(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mu_);
    tasks_.push_back(std::move(task));
  }
  cv_.notify_one();
}

void WorkerPool::loop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
      // Empty here means stopping, so tasks already queued still run before the destructor's joins
      // return.
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    try {
      task();
    } catch (const std::exception& e) {
      log::error("background task failed: %s", e.what());
    } catch (...) {
      log::error("background task failed");
    }
  }
}

WorkerPool& WorkerPool::shared() {
  // Between 2 and 8 threads: an unknown core count of 0 gives 2, and 16 cores give 8.
  static WorkerPool pool(std::max(2u, std::min(8u, std::thread::hardware_concurrency())));
  return pool;
}

}  // namespace velmora
