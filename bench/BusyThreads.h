// Load for the timing benchmarks: threads that keep processors busy for as long as they live, at
// ordinary priority, competing with whatever is measured.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace velkon::bench {

class TBusyThreads {
 public:
  explicit TBusyThreads(int count) {
    for (int i = 0; i < count; ++i)
      threads_.emplace_back([this] {
        volatile uint64_t sink = 0;
        while (!stop_.load(std::memory_order_relaxed)) sink = sink + 1;
      });
  }
  ~TBusyThreads() {
    stop_ = true;
    for (auto& t : threads_) t.join();
  }
  TBusyThreads(const TBusyThreads&) = delete;
  TBusyThreads& operator=(const TBusyThreads&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace velkon::bench
