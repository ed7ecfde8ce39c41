#include "pkg/util/runtime.h"

#include <algorithm>
#include <asio/execution/context.hpp>
#include <asio/query.hpp>
#include <asio/steady_timer.hpp>
#include <cstdlib>

namespace util {

Runtime::Runtime(unsigned threads) {
  if (const char* forced = std::getenv("STRELL_THREADS"); threads == 0 && forced) threads = std::atoi(forced);
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
  sessions_ = std::make_unique<std::atomic<int>[]>(threads);
  for (unsigned i = 0; i < threads; ++i) {
    // One thread per loop: the hint spares Asio the wake-ups of other threads.
    loops_.push_back(std::make_unique<asio::io_context>(1));
    // A loop opens its reactor's descriptors (epoll, eventfd, timerfd) with its first timer or
    // socket. Opened later, when a session first lands on the loop, they may find the descriptors
    // used up, and the loop's thread would end the process. Open them now, while there are some.
    asio::steady_timer opensTheReactor(*loops_.back());
    work_.push_back(asio::make_work_guard(*loops_.back()));
  }
  for (auto& loop : loops_) threads_.emplace_back([io = loop.get()] { io->run(); });
}

Runtime::~Runtime() { Stop(); }

asio::io_context& Runtime::NextContext() {
  return *loops_[next_.fetch_add(1, std::memory_order_relaxed) % loops_.size()];
}

std::shared_ptr<Runtime::Seat> Runtime::SeatArrived(const asio::any_io_executor& accepting) {
  const asio::execution_context* here = &asio::query(accepting, asio::execution::context);
  size_t pick = 0;
  for (size_t i = 0; i < loops_.size(); ++i) {
    if (loops_[i].get() == here) {
      pick = i;
      break;
    }
  }
  for (size_t i = 0; i < loops_.size(); ++i) {
    if (sessions_[i].load(std::memory_order_relaxed) < sessions_[pick].load(std::memory_order_relaxed)) pick = i;
  }
  return std::make_shared<Seat>(*loops_[pick], sessions_[pick]);
}

std::shared_ptr<Runtime::Seat> Runtime::SeatInTurn() {
  const size_t i = next_.fetch_add(1, std::memory_order_relaxed) % loops_.size();
  return std::make_shared<Seat>(*loops_[i], sessions_[i]);
}

void Runtime::Stop() {
  for (auto& w : work_) w.reset();
  for (auto& loop : loops_) loop->stop();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
  threads_.clear();
}

}  // namespace util
