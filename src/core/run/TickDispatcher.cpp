#include "core/run/TickDispatcher.h"

#include <utility>

namespace velkon {

void TEventLoop::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

bool TEventLoop::RunOne(const Clock::time_point* deadline, bool* quit) {
  std::function<void()> task;
  {
    std::unique_lock lock(mutex_);
    const auto ready = [this] { return quit_ || !tasks_.empty(); };
    if (deadline) {
      // A steady stream of tasks must not keep RunUntil going past its deadline.
      if (Clock::now() >= *deadline) return false;
      if (!wake_.wait_until(lock, *deadline, ready)) return false;
    } else {
      wake_.wait(lock, ready);
    }
    if (quit_) {
      quit_ = false;
      *quit = true;
      return false;
    }
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
  // Destroyed here, outside the lock, before the next wait: a tick's token is released at once.
  task();
  return true;
}

void TEventLoop::Run() {
  bool quit = false;
  while (!quit) RunOne(nullptr, &quit);
}

bool TEventLoop::RunUntil(Clock::time_point deadline) {
  bool quit = false;
  while (RunOne(&deadline, &quit)) {
  }
  return !quit;
}

size_t TEventLoop::ProcessPending() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(tasks_);
  }
  for (auto& task : batch) {
    task();
    task = nullptr;
  }
  return batch.size();
}

void TEventLoop::Quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
}

}  // namespace velkon
